// Stack traces name the functions of the test program itself, with their offsets.
#include "trace/backtrace.hpp"

#include <string>
#include <vector>

#include "casework/casework.hpp"

namespace stack_trace {
namespace {

using namespace casework::trace;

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

// `frame` is "name+0x…", the offset in hexadecimal.
void names_with_offset(const std::string& frame, const std::string& name) {
  const casework::context shown("frame ", frame);
  casework::soft::check(starts_with_name(frame, name), "the frame is not " + name + "+0x<offset>");
}

TC(a_frame_inside_a_known_function_names_it_with_its_offset) {
  const std::vector<void*> frames = traced_probe();
  casework::check(!frames.empty(), "the trace has no frames");
  names_with_offset(describe_frame(frames[0]),
                    "stack_trace::(anonymous namespace)::traced_probe()");
}

// The case body is the function that TC() defines for it.
TC(the_caller_of_the_probe_is_named_too) {
  const std::vector<void*> frames = traced_probe();
  casework::ge(frames.size(), 2u);
  casework::soft::contains(describe_frame(frames[1]),
                           "stack_trace::(anonymous "
                           "namespace)::the_caller_of_the_probe_is_named_too_case_body<void>()+0x");
}

TC(a_call_that_never_returns_is_named_after_the_function_that_made_it) {
  std::vector<void*> frames;
  try {
    ends_in_a_call();
  } catch (const Thrown& thrown) {
    frames = thrown.frames;
  }
  casework::ge(frames.size(), 2u);
  names_with_offset(describe_frame(frames[0]), "stack_trace::(anonymous namespace)::throw_trace()");
  names_with_offset(describe_frame(frames[1]),
                    "stack_trace::(anonymous namespace)::ends_in_a_call()");
}

TC(an_address_outside_every_module_is_shown_bare) {
  casework::soft::eq(describe_frame(reinterpret_cast<void*>(0x10)), "0x10");
  casework::soft::eq(describe_frame(nullptr), "0x0");
}

}  // namespace
}  // namespace stack_trace
