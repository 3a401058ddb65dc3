// What the limits on the process's CPUs leave: the smallest of them, and the
// roundings of time quotas to whole CPUs.
#include "os/cpu_limits.hpp"

namespace casework::os {

std::size_t available_parallelism(const CpuLimits& limits) {
  std::size_t smallest = 0;
  for (const auto& limit : {limits.online, limits.affinity, limits.quota}) {
    if (!limit || *limit == 0) continue;
    if (smallest == 0 || *limit < smallest) smallest = *limit;
  }
  return smallest;
}

std::optional<std::size_t> cpus_of_quota(std::uint64_t quota, std::uint64_t period) {
  if (period == 0) return std::nullopt;
  const std::uint64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
  if (cpus == 0) return 1;
  return static_cast<std::size_t>(cpus);
}

std::optional<std::size_t> cpus_of_rate(std::uint32_t rate, std::size_t cpus) {
  if (cpus == 0) return std::nullopt;
  // A rate is at most 10000 and a machine has far fewer than 2^48 CPUs: the
  // product fits.
  return cpus_of_quota(static_cast<std::uint64_t>(rate) * cpus, 10000);
}

}  // namespace casework::os
