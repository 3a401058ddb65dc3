// Output capture: std::cout, std::cerr and std::clog of a case thread go into that case's buffer.
#pragma once

#include <atomic>
#include <string>

namespace casework::exec {

// Routes std::cout, std::cerr and std::clog through a dispatcher, once per
// process: a thread with an active capture buffer writes into it, every other
// thread reaches the original console buffers. C stdio and writes to file
// descriptors are not seen.
//
// A case that crashes inside C stdio keeps the runtime's lock of that stream
// for good. So console writes take the lock without waiting; while another
// thread has it they wait, and once a crash has been recorded and the lock
// stays taken for two seconds, this and every later write of the stream goes
// straight to its descriptor (what the runtime had buffered for it is lost).
void install_capture();

// The captured bytes of one case. `writing` is set while a write into `text`
// is under way: a reader that finds the case thread stopped for good (after a
// crash) may read `text` without a lock only when it is clear.
struct CaptureSink {
  std::string text;
  std::atomic<bool> writing{false};
};

// While alive, the calling thread's standard stream output goes into
// `sink` (null: to the console). Needs install_capture() to take effect.
class ScopedCapture {
 public:
  explicit ScopedCapture(CaptureSink* sink);
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  // Whether output was dropped since the scope began because memory ran out.
  [[nodiscard]] bool lost() const;

 private:
  CaptureSink* previous_;
  bool lost_before_;
};

}  // namespace casework::exec
