// Stack traces name the functions of the test program itself, with their offsets.
#include "trace/backtrace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace casework::trace {
namespace {

// A function of the program's own that no tool exports: only its symbol
// table knows its name.
[[gnu::noipa]] std::vector<void*> traced_probe() {
  std::vector<void*> frames = capture_stack();
  asm volatile("" ::: "memory");  // the call above is not a tail call
  return frames;
}

struct Thrown {
  std::vector<void*> frames;
};

[[gnu::noipa, noreturn]] void throw_trace() { throw Thrown{capture_stack()}; }

// Ends in a call that never returns: its return address lies just past the
// function's last byte, where the next function may begin.
[[gnu::noipa, noreturn]] void ends_in_a_call() { throw_trace(); }

bool starts_with_name(const std::string& frame, const std::string& name) {
  if (frame.rfind(name + "+0x", 0) != 0) return false;
  const std::string offset = frame.substr(name.size() + 3);
  return !offset.empty() && offset.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Backtrace, AFrameInsideAKnownFunctionNamesItWithItsOffset) {
  const std::vector<void*> frames = traced_probe();
  ASSERT_FALSE(frames.empty());
  const std::string frame = describe_frame(frames[0]);
  EXPECT_TRUE(starts_with_name(frame, "casework::trace::(anonymous namespace)::traced_probe()"))
      << frame;
}

TEST(Backtrace, TheCallerOfTheProbeIsNamedToo) {
  const std::vector<void*> frames = traced_probe();
  ASSERT_GE(frames.size(), 2u);
  const std::string frame = describe_frame(frames[1]);
  EXPECT_NE(frame.find("Backtrace_TheCallerOfTheProbeIsNamedToo_Test::TestBody()+0x"),
            std::string::npos)
      << frame;
}

TEST(Backtrace, ACallThatNeverReturnsIsNamedAfterTheFunctionThatMadeIt) {
  std::vector<void*> frames;
  try {
    ends_in_a_call();
  } catch (const Thrown& thrown) {
    frames = thrown.frames;
  }
  ASSERT_GE(frames.size(), 2u);
  EXPECT_TRUE(starts_with_name(describe_frame(frames[0]),
                               "casework::trace::(anonymous namespace)::throw_trace()"))
      << describe_frame(frames[0]);
  EXPECT_TRUE(starts_with_name(describe_frame(frames[1]),
                               "casework::trace::(anonymous namespace)::ends_in_a_call()"))
      << describe_frame(frames[1]);
}

TEST(Backtrace, AnAddressOutsideEveryModuleIsShownBare) {
  EXPECT_EQ(describe_frame(reinterpret_cast<void*>(0x10)), "0x10");
  EXPECT_EQ(describe_frame(nullptr), "0x0");
}

}  // namespace
}  // namespace casework::trace
