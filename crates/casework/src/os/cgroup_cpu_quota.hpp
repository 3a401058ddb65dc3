// The CPU quota of the process's Linux control group (cgroup v2 or v1), read from files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace casework::os {

// The smallest CPU quota, in CPUs rounded up, of the process's cgroup and of
// each of its parents up to the top of the hierarchy: cgroup v2's cpu.max and
// cgroup v1's cpu.cfs_quota_us over cpu.cfs_period_us. The process's cgroups
// come from <root>/proc/self/cgroup (v2: the line "0::PATH"; v1: the line
// whose controllers include cpu), their mounts from
// <root>/proc/self/mountinfo (else the usual places under
// <root>/sys/fs/cgroup). Absent when no quota is set or none can be read: a
// file that is missing, unreadable or not as the kernel writes it counts as
// no quota.
[[nodiscard]] std::optional<std::size_t> cgroup_cpu_quota(const std::filesystem::path& root = "/");

// The quota of a cpu.max file ("QUOTA PERIOD" in microseconds, or "max
// PERIOD"): absent for "max" and for anything else that is not a quota.
[[nodiscard]] std::optional<std::size_t> parse_cpu_max(std::string_view text);

// The quota of cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us files:
// absent for a quota of -1 (none) and for anything that is not a quota.
[[nodiscard]] std::optional<std::size_t> parse_cfs_quota(std::string_view quota,
                                                         std::string_view period);

}  // namespace casework::os
