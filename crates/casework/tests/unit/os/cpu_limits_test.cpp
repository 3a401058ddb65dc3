// The parallelism the CPU limits leave: the smallest limit, and time quotas and job rates in CPUs.
#include "os/cpu_limits.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "casework/casework.hpp"

namespace cpu_limits {
namespace {

using casework::os::available_parallelism;
using casework::os::CpuLimits;
using casework::os::cpus_of_quota;
using casework::os::cpus_of_rate;
using Cpus = std::optional<std::size_t>;
// Checks the arithmetic behind the worker count with plain numbers, without asking the system.
// cpus_of_quota() and cpus_of_rate() turn a time quota or a job rate into whole CPUs, and
// available_parallelism() takes the smallest of the limits it is given.
constexpr Cpus kNone = std::nullopt;

TC(the_smallest_limit_counts) {
  struct Row {
    CpuLimits limits;
    std::size_t parallelism;
  };
  // A limit that is absent or 0 is left out rather than taken as the smallest: {16, 0, 5} gives 5.
  // When no limit remains the result is 0.
  for (const Row& row : {
           Row{{}, 0},
           Row{{15, kNone, kNone}, 15},
           Row{{64, 4, kNone}, 4},
           Row{{64, kNone, 2}, 2},
           Row{{64, 4, 2}, 2},
           Row{{64, 2, 4}, 2},
           Row{{3, 64, 64}, 3},
           Row{{kNone, 8, kNone}, 8},
           Row{{kNone, kNone, 5}, 5},
           Row{{0, 0, 0}, 0},
           Row{{16, 0, 5}, 5},
           Row{{0, 6, kNone}, 6},
       }) {
    const casework::context limits("online ", row.limits.online, ", affinity ", row.limits.affinity,
                                   ", quota ", row.limits.quota);
    casework::soft::eq(available_parallelism(row.limits), row.parallelism);
  }
}

TC(quotas_round_up_to_at_least_one_cpu) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  struct Row {
    std::uint64_t quota;
    std::uint64_t period;
    Cpus cpus;
  };
  // The last row guards the rounding against overflow: adding period - 1 to the largest quota
  // before dividing by 2 would wrap around to 0.
  for (const Row& row : {
           Row{200000, 100000, 2},
           Row{200001, 100000, 3},
           Row{199999, 100000, 2},
           Row{150000, 100000, 2},
           Row{1000, 100000, 1},
           Row{1, 1, 1},
           Row{0, 100000, 1},
           Row{100000, 0, kNone},
           Row{kMost, 1, kMost},
           Row{kMost, kMost, 1},
           Row{kMost, 2, kMost / 2 + 1},
       }) {
    const casework::context quota("quota ", row.quota, ", period ", row.period);
    casework::soft::eq(cpus_of_quota(row.quota, row.period), row.cpus);
  }
}

TC(job_rates_are_shares_of_every_cpu) {
  struct Row {
    std::uint32_t rate;
    std::size_t cpus;
    Cpus capped;
  };
  // The rate counts in ten-thousandths of all CPUs, rounded up to at least one: 3125 of 64 CPUs is
  // exactly 20, while 3126 is 20.0064 and gives 21. With no CPUs to share there is no result.
  for (const Row& row : {
           Row{10000, 64, 64},
           Row{5000, 64, 32},
           Row{3125, 64, 20},
           Row{3126, 64, 21},
           Row{312, 64, 2},
           Row{1, 64, 1},
           Row{2500, 2, 1},
           Row{2500, 8, 2},
           Row{0, 8, 1},
           Row{5000, 0, kNone},
       }) {
    const casework::context rate("rate ", row.rate, ", CPUs ", row.cpus);
    casework::soft::eq(cpus_of_rate(row.rate, row.cpus), row.capped);
  }
}

}  // namespace
}  // namespace cpu_limits
