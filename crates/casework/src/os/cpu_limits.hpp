// The limits on the CPUs this process may use, and the parallelism they leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace casework::os {

// Each limit the system tells of, in CPUs; absent where it tells nothing or
// cannot be read.
struct CpuLimits {
  std::optional<std::size_t> online;    // the CPUs online
  std::optional<std::size_t> affinity;  // the CPUs of the process's affinity mask
  std::optional<std::size_t> quota;     // a cap on CPU time, in CPUs rounded up
};

// The limits of the running process. POSIX: the online CPUs, the affinity
// mask (sched_getaffinity) and the quota of its cgroup (cgroup_cpu_quota()).
// Windows: the active processors, the process affinity mask and the hard CPU
// rate cap of the job object it runs in.
[[nodiscard]] CpuLimits cpu_limits();

// The smallest of the limits given (a limit of 0 counts as not given); 0 when
// none is given.
[[nodiscard]] std::size_t available_parallelism(const CpuLimits& limits);

// The same for the running process: the number of workers it can keep busy.
// Always available_parallelism(cpu_limits()), but only the limits that can
// decide it are read (on Linux the affinity mask holds only CPUs online, and
// a quota cannot go below one CPU).
[[nodiscard]] std::size_t available_parallelism();

// The CPUs that `quota` of every `period` of CPU time amount to: rounded up,
// at least 1; absent when `period` is 0.
[[nodiscard]] std::optional<std::size_t> cpus_of_quota(std::uint64_t quota, std::uint64_t period);

// The CPUs that a job object's CPU rate (in 1/100 of a percent of all `cpus`
// of the machine) amounts to: rate * cpus / 10000 rounded up, at least 1;
// absent when `cpus` is 0.
[[nodiscard]] std::optional<std::size_t> cpus_of_rate(std::uint32_t rate, std::size_t cpus);

}  // namespace casework::os
