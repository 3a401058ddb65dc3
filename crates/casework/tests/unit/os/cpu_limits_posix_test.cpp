// The CPU limits of the running process on POSIX systems, and a thread held to fewer CPUs.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "casework/casework.hpp"
#include "os/cgroup_cpu_quota.hpp"
#include "os/cpu_limits.hpp"

namespace cpu_limits_posix {
namespace {

using casework::os::available_parallelism;
using casework::os::cpu_limits;
using casework::os::CpuLimits;

// The CPUs of the calling thread's affinity mask, as the system lists them.
std::vector<int> own_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  casework::check(sched_getaffinity(0, sizeof set, &set) == 0, "sched_getaffinity failed");
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

TC(the_system_s_own_counts) {
  const CpuLimits limits = cpu_limits();
  casework::soft::eq(limits.online, std::optional<std::size_t>(
                                        static_cast<std::size_t>(sysconf(_SC_NPROCESSORS_ONLN))));
  casework::soft::eq(limits.affinity, std::optional<std::size_t>(own_cpus().size()));
  casework::soft::eq(limits.quota, casework::os::cgroup_cpu_quota("/"));
  casework::soft::eq(available_parallelism(), available_parallelism(limits));
  casework::soft::check(available_parallelism() >= 1);
  casework::soft::check(available_parallelism() <= own_cpus().size());
}

// A thread whose affinity mask holds only the first `count` of this thread's
// CPUs sees that many (the worker count is resolved on the main thread, whose
// mask is the process's).
TC(a_narrower_affinity_mask_counts) {
  const std::vector<int> cpus = own_cpus();
  for (std::size_t count : {std::size_t{1}, std::size_t{2}}) {
    if (count > cpus.size()) continue;
    const casework::context held("held to ", count, " CPUs");
    std::optional<std::size_t> affinity;
    std::size_t parallelism = 0;
    bool held_ok = false;
    std::thread([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t i = 0; i < count; ++i) CPU_SET(static_cast<unsigned>(cpus[i]), &set);
      held_ok = pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
      affinity = cpu_limits().affinity;
      parallelism = available_parallelism();
    }).join();
    casework::check(held_ok, "pthread_setaffinity_np failed");
    casework::soft::eq(affinity, std::optional<std::size_t>(count));
    casework::soft::check(parallelism >= 1 && parallelism <= count);
  }
}

}  // namespace
}  // namespace cpu_limits_posix
