// StartCpu: where the case threads of a run start, on the main thread's CPU or wherever the
// system puts them.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "os/thread.hpp"

namespace casework::exec {

// While the main thread holds its CPU, case threads start on it: a short case
// ends there and wakes the main thread on it. A serial run holds it
// throughout. A parallel run holds it while a case starts with no other
// running, until two such cases took longer than a thread's start on another
// CPU would: from then on its cases start wherever the system puts them, so
// that they spread from the start.
class StartCpu {
 public:
  // A case of a parallel run that ends this soon after its thread first ran
  // (its thread's end included) costs less on the main thread's CPU than
  // starting it on another, idle one does.
  static constexpr std::chrono::nanoseconds kShortCase = std::chrono::microseconds(25);

  void hold() {
    if (!hold_) hold_.emplace();
  }
  void release() { hold_.reset(); }
  [[nodiscard]] bool held() const { return hold_.has_value(); }

  // In a parallel run, as a case starts: whether it starts alone, on the
  // main thread's CPU (held for it) or, beside cases that run or once the run
  // spread, wherever the system puts it (the CPU released).
  [[nodiscard]] bool start_alone(bool others_running) {
    const bool alone = !others_running && !spread_;
    if (alone) {
      hold();
    } else {
      release();
    }
    return alone;
  }

  // A case that started alone: whether its thread had `ended` when the main
  // thread, which yielded to it at `yielded`, looked at once.
  void started_alone(bool ended, std::chrono::steady_clock::time_point yielded) {
    // The first thread of a run starts slower than the others.
    if ((!ended || std::chrono::steady_clock::now() - yielded > kShortCase) &&
        ++longer_cases_ == 2) {
      spread_ = true;
    }
  }

 private:
  std::optional<os::CpuHold> hold_;
  // Cases that started alone and did not end at once.
  std::size_t longer_cases_ = 0;
  bool spread_ = false;
};

}  // namespace casework::exec
