// The limits on the process's CPUs on POSIX systems: the online CPUs, the
// affinity mask and (on Linux) the cgroup's CPU quota.
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "os/cgroup_cpu_quota.hpp"
#include "os/cpu_limits.hpp"

namespace casework::os {
namespace {

#if defined(__linux__)
// The CPUs of the calling thread's affinity mask (before any case starts, the
// process's): the mask grows until it holds every CPU the kernel knows of.
std::optional<std::size_t> affinity_cpus() {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus),
                                                               [](cpu_set_t* s) { CPU_FREE(s); });
    if (!set) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set.get());
    if (sched_getaffinity(0, size, set.get()) == 0) {
      const int count = CPU_COUNT_S(size, set.get());
      if (count <= 0) return std::nullopt;
      return static_cast<std::size_t>(count);
    }
    if (errno != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}
#endif

std::optional<std::size_t> online_cpus() {
  if (const long online = sysconf(_SC_NPROCESSORS_ONLN); online > 0) {
    return static_cast<std::size_t>(online);
  }
  return std::nullopt;
}

}  // namespace

CpuLimits cpu_limits() {
  CpuLimits limits;
  limits.online = online_cpus();
#if defined(__linux__)
  limits.affinity = affinity_cpus();
  limits.quota = cgroup_cpu_quota("/");
#endif
  return limits;
}

std::size_t available_parallelism() {
  CpuLimits limits;
#if defined(__linux__)
  // The kernel's affinity mask holds only active CPUs, so it is never more
  // than the CPUs online; and a quota of at most one CPU leaves one.
  limits.affinity = affinity_cpus();
  if (limits.affinity && *limits.affinity <= 1) return *limits.affinity;
  if (!limits.affinity) limits.online = online_cpus();
  limits.quota = cgroup_cpu_quota("/");
#else
  limits.online = online_cpus();
#endif
  return available_parallelism(limits);
}

}  // namespace casework::os
