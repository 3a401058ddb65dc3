// capturing(): whether the calling thread's output goes into a capture buffer, scope by scope.
#include <iostream>

#include "casework/casework.hpp"
#include "exec/capture.hpp"

namespace capture_state {
namespace {

using namespace casework::exec;

TC(follows_the_capture_buffer_of_each_scope) {
  // The case's own output: captured unless the run says --no-capture.
  if (!capturing()) casework::skip("the run does not capture output (--no-capture)");
  {
    const ScopedCapture to_console(nullptr);
    casework::soft::eq(capturing(), false);
  }
  CaptureSink sink;
  {
    const ScopedCapture into(&sink);
    casework::soft::eq(capturing(), true);
    std::cout << "kept";
  }
  casework::soft::eq(sink.text, "kept");
  // A buffer whose case has been reported takes no more output.
  sink.ended.store(true);
  {
    const ScopedCapture into(&sink);
    casework::soft::eq(capturing(), false);
  }
  casework::soft::eq(capturing(), true);
}

}  // namespace
}  // namespace capture_state
