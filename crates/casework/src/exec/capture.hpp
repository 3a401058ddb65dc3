// Output capture: std::cout, std::cerr and std::clog of a case thread go into that case's buffer.
#pragma once

#include <string>

namespace casework::exec {

// Routes std::cout, std::cerr and std::clog through a dispatcher, once per
// process: a thread with an active capture buffer writes into it, every other
// thread reaches the original console buffers. C stdio and writes to file
// descriptors are not seen.
void install_capture();

// While alive, the calling thread's standard stream output goes into
// `buffer` (null: to the console). Needs install_capture() to take effect.
class ScopedCapture {
 public:
  explicit ScopedCapture(std::string* buffer);
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  // Whether output was dropped since the scope began because memory ran out.
  [[nodiscard]] bool lost() const;

 private:
  std::string* previous_;
  bool lost_before_;
};

}  // namespace casework::exec
