// Output capture: std::cout, std::cerr and std::clog of a case thread go into that case's buffer.
#pragma once

#include <atomic>
#include <string>

namespace casework::exec {

// Routes std::cout, std::cerr and std::clog through a dispatcher, once per
// process: a thread with an active capture buffer writes into it; the thread
// that installed the capture (the one that writes the report) reaches the
// original console buffers; every other thread (a thread that a case started,
// a case thread whose case has ended) writes stray output, kept for the end
// of the run (see take_stray_output()), so that it never stands between
// report lines. C stdio and writes to file descriptors are not seen.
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
// `ended` is set once the case has been reported while its thread may run on
// (a run that ends early, a case given up): that thread's output is stray
// output from then on.
struct CaptureSink {
  std::string text;
  std::atomic<bool> writing{false};
  std::atomic<bool> ended{false};
};

// Whether output that no case captures is kept as stray output (a run with
// capture on) or reaches the console (capture off). Set by each run; threads
// left running by one run go on as it said.
void keep_stray_output(bool keep);

// The stray output written since the last call (standard output and error
// in the order written), taken out. Empty unless install_capture() ran.
[[nodiscard]] std::string take_stray_output();

// Whether the calling thread's standard stream output goes into a capture
// buffer now (a case of a run with capture on, inside its ScopedCapture).
[[nodiscard]] bool capturing();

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
