// The limits on the process's CPUs on Windows: the active processors, the
// process affinity mask and the hard CPU rate cap of the process's job object.
#include <windows.h>

#include <bit>

#include "os/cpu_limits.hpp"

namespace casework::os {
namespace {

// Windows 10's cap between a least and a greatest rate; older headers lack it.
constexpr DWORD kRateMinMax = 0x10;

// The greatest share of all processors that the process's (innermost) job
// object lets it use, in 1/100 of a percent; absent without a job or a cap.
std::optional<DWORD> job_cpu_rate() {
  JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
  if (!QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate,
                                 nullptr)) {
    return std::nullopt;
  }
  if ((rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) == 0) return std::nullopt;
  if ((rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP) != 0) return rate.CpuRate;
  // MinRate and MaxRate share the rate's place, the greatest rate in the high half.
  if ((rate.ControlFlags & kRateMinMax) != 0) return HIWORD(rate.CpuRate);
  return std::nullopt;  // weights share the processors, they cap nothing
}

}  // namespace

CpuLimits cpu_limits() {
  CpuLimits limits;
  const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (all > 0) limits.online = all;
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // A process with threads in several processor groups gets empty masks.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    limits.affinity = static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  if (const auto rate = job_cpu_rate(); rate && *rate > 0) {
    limits.quota = cpus_of_rate(*rate, all);
  }
  return limits;
}

std::size_t available_parallelism() { return available_parallelism(cpu_limits()); }

}  // namespace casework::os
