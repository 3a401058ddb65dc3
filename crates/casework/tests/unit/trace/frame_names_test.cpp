// Frame names come out whole when the failing thread has a small stack.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "casework/casework.hpp"
#include "os/thread.hpp"
#include "trace/backtrace.hpp"

namespace frame_names {
namespace {

using namespace casework::trace;

constexpr int kArguments = 160;

// A function whose mangled name is nearly a thousand characters long, about
// the longest the demangler takes on: demangling it needs some 60 KiB of stack.
template <int... N>
[[gnu::noipa]] std::vector<void*> long_named_probe(std::integer_sequence<int, N...>) {
  std::vector<void*> frames = capture_stack();
  asm volatile("" ::: "memory");  // the call above is not a tail call
  return frames;
}

struct Traced {
  std::vector<void*> frames;
  std::vector<std::string> names;
};

// Captures and names the stack on a thread of `stack_size` bytes.
Traced trace_on_a_thread(std::size_t stack_size) {
  Traced traced;
  auto thread = casework::os::platform_threads().spawn(stack_size, [&traced] {
    traced.frames = long_named_probe(std::make_integer_sequence<int, kArguments>{});
    traced.names = describe_frames(traced.frames);
  });
  casework::soft::check(thread.has_value(), "the thread did not start");
  if (thread) (*thread)->join();
  return traced;
}

TC(are_the_names_of_each_frame) {
  const Traced traced = trace_on_a_thread(std::size_t{2} << 20);
  casework::check(!traced.frames.empty(), "the trace has no frames");
  casework::eq(traced.names.size(), traced.frames.size());
  for (std::size_t i = 0; i < traced.frames.size(); ++i) {
    const casework::context frame("frame ", i);
    casework::soft::eq(traced.names[i], describe_frame(traced.frames[i]));
  }
}

TC(a_long_name_is_demangled_on_a_small_stack) {
  const Traced traced = trace_on_a_thread(32 * 1024);
  casework::check(!traced.frames.empty(), "the trace has no frames");
  casework::eq(traced.names.size(), traced.frames.size());
  const std::string& probe = traced.names[0];
  casework::soft::eq(probe, describe_frame(traced.frames[0]));
  casework::soft::contains(probe, "long_named_probe<0, 1, 2, 3, ");
  casework::soft::contains(probe, ", 158, 159>");
}

TC(no_frames_no_names) { casework::soft::size_is(describe_frames({}), 0); }

}  // namespace
}  // namespace frame_names
