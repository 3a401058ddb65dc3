// Whether the harness may tune the allocator for case threads: the malloc setting and the user's
// own allocator settings in the environment.
#include "os/case_heaps.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace casework::os {
namespace {

// glibc's tunables, and the variables that set its allocator besides them.
constexpr std::string_view kTunablesSetting = "GLIBC_TUNABLES";
constexpr std::string_view kMallocTunables = "glibc.malloc.";
constexpr std::array<std::string_view, 8> kAllocatorVariables = {
    "MALLOC_ARENA_MAX",       "MALLOC_ARENA_TEST", "MALLOC_CHECK_",   "MALLOC_MMAP_MAX_",
    "MALLOC_MMAP_THRESHOLD_", "MALLOC_PERTURB_",   "MALLOC_TOP_PAD_", "MALLOC_TRIM_THRESHOLD_"};

}  // namespace

bool case_heaps_wanted(const Environment& env) {
  if (env.get(kMallocSetting) == "0") return false;
  if (const auto tunables = env.get(kTunablesSetting)) {
    if (tunables->find(kMallocTunables) != std::string::npos) return false;
  }
  for (const std::string_view variable : kAllocatorVariables) {
    const auto value = env.get(variable);
    if (value && !value->empty()) return false;
  }
  return true;
}

}  // namespace casework::os
