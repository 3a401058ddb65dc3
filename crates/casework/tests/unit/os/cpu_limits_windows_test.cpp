// The CPU limits of the running process on Windows, and a process held to one CPU.
#include <windows.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "casework/casework.hpp"
#include "os/cpu_limits.hpp"

namespace cpu_limits_windows {
namespace {

using casework::os::available_parallelism;
using casework::os::cpu_limits;
using casework::os::CpuLimits;

std::size_t cpus_of(DWORD_PTR mask) {
  return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(mask)));
}

// One case: holding the process to one CPU would change what another case
// running at once sees.
TC(the_system_s_own_counts_and_a_narrower_process_mask) {
  const CpuLimits limits = cpu_limits();
  casework::soft::eq(limits.online,
                     std::optional<std::size_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  casework::check(GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0,
                  "GetProcessAffinityMask failed");
  casework::check(process != 0, "the process spans processor groups");
  casework::soft::eq(limits.affinity, std::optional<std::size_t>(cpus_of(process)));
  casework::soft::eq(available_parallelism(), available_parallelism(limits));
  casework::soft::check(available_parallelism() >= 1);
  casework::soft::check(available_parallelism() <= cpus_of(process));

  const DWORD_PTR lowest = process & (~process + 1);
  casework::check(SetProcessAffinityMask(GetCurrentProcess(), lowest) != 0,
                  "SetProcessAffinityMask failed");
  const CpuLimits held = cpu_limits();
  const std::size_t parallelism = available_parallelism();
  SetProcessAffinityMask(GetCurrentProcess(), process);
  casework::soft::eq(held.affinity, std::optional<std::size_t>(1));
  casework::soft::eq(parallelism, 1u);
}

}  // namespace
}  // namespace cpu_limits_windows
