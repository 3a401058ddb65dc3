// describe_frames(): frame names worked out off the calling thread's stack.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/thread.hpp"
#include "trace/backtrace.hpp"

namespace casework::trace {
namespace {

// Enough for the demangler on names hundreds of kilobytes long.
constexpr std::size_t kNamingStack = std::size_t{8} << 20;

std::string bare(void* address) {
  char buffer[2 + 2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(buffer, sizeof buffer, "0x%jx",
                static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(address)));
  return buffer;
}

// A case body is a function template ("void trim_case_body<void>()+0x1c"):
// named as a plain function would be ("trim_case_body()+0x1c"), with the type
// of a case per type kept ("sizes_case_body<int>()+0x1c").
std::string tidy_case_body(std::string name) {
  constexpr std::string_view kReturns = "void ";
  constexpr std::string_view kBody = "_case_body<";
  const std::size_t at = name.find(kBody);
  if (at == std::string::npos || !name.starts_with(kReturns)) return name;
  if (name.find(' ', kReturns.size()) < at) return name;  // not a case body's own frame
  const std::size_t args = at + kBody.size() - 1;
  if (name.compare(args, 8, "<void>()") == 0) name.erase(args, 6);
  return name.substr(kReturns.size());
}

}  // namespace

std::vector<std::string> describe_frames(std::span<void* const> frames) {
  std::vector<std::string> names(frames.size());
  std::size_t named = 0;
  auto thread = os::platform_threads().spawn(kNamingStack, [frames, &names, &named] {
    try {
      for (; named < frames.size(); ++named)
        names[named] = tidy_case_body(describe_frame(frames[named]));
    } catch (const std::exception&) {
      // Out of memory: the frames not named yet stay bare.
    }
  });
  if (thread) (*thread)->join();
  for (std::size_t i = named; i < frames.size(); ++i) names[i] = bare(frames[i]);
  return names;
}

}  // namespace casework::trace
