// describe_frames(): frame names worked out off the calling thread's stack.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "os/thread.hpp"
#include "trace/backtrace.hpp"

namespace casework::trace {
namespace {

// Enough for the demangler on names hundreds of kilobytes long.
constexpr std::size_t naming_stack = std::size_t{8} << 20;

std::string bare(void* address) {
  char buffer[2 + 2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(buffer, sizeof buffer, "0x%jx",
                static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(address)));
  return buffer;
}

}  // namespace

std::vector<std::string> describe_frames(std::span<void* const> frames) {
  std::vector<std::string> names(frames.size());
  std::size_t named = 0;
  auto thread = os::platform_threads().spawn(naming_stack, [frames, &names, &named] {
    try {
      for (; named < frames.size(); ++named) names[named] = describe_frame(frames[named]);
    } catch (const std::exception&) {
      // Out of memory: the frames not named yet stay bare.
    }
  });
  if (thread) (*thread)->join();
  for (std::size_t i = named; i < frames.size(); ++i) names[i] = bare(frames[i]);
  return names;
}

}  // namespace casework::trace
