// Frame names come out whole when the failing thread has a small stack.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "os/thread.hpp"
#include "trace/backtrace.hpp"

namespace casework::trace {
namespace {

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
  auto thread = os::platform_threads().spawn(stack_size, [&traced] {
    traced.frames = long_named_probe(std::make_integer_sequence<int, kArguments>{});
    traced.names = describe_frames(traced.frames);
  });
  EXPECT_TRUE(thread.has_value());
  if (thread) (*thread)->join();
  return traced;
}

TEST(FrameNames, AreTheNamesOfEachFrame) {
  const Traced traced = trace_on_a_thread(std::size_t{2} << 20);
  ASSERT_FALSE(traced.frames.empty());
  ASSERT_EQ(traced.names.size(), traced.frames.size());
  for (std::size_t i = 0; i < traced.frames.size(); ++i) {
    EXPECT_EQ(traced.names[i], describe_frame(traced.frames[i])) << i;
  }
}

TEST(FrameNames, ALongNameIsDemangledOnASmallStack) {
  const Traced traced = trace_on_a_thread(32 * 1024);
  ASSERT_FALSE(traced.frames.empty());
  ASSERT_EQ(traced.names.size(), traced.frames.size());
  const std::string& probe = traced.names[0];
  EXPECT_EQ(probe, describe_frame(traced.frames[0]));
  EXPECT_NE(probe.find("long_named_probe<0, 1, 2, 3, "), std::string::npos) << probe.substr(0, 200);
  EXPECT_NE(probe.find(", 158, 159>"), std::string::npos);
}

TEST(FrameNames, NoFramesNoNames) { EXPECT_TRUE(describe_frames({}).empty()); }

}  // namespace
}  // namespace casework::trace
