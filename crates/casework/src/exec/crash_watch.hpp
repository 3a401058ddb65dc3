// CrashWatch: after a case crashed, decides when the cases still running are given up.
#pragma once

#include <chrono>
#include <optional>

namespace casework::exec {

// A crashed case can leave locks held for good, and cases that wait for them
// never end. Once a case has crashed, the run is stalled when no case has
// ended (crashed or not) for `grace`.
class CrashWatch {
 public:
  explicit CrashWatch(std::chrono::nanoseconds grace) : grace_(grace) {}

  // A case crashed at `now`.
  void crashed(std::chrono::nanoseconds now) {
    crashed_ = true;
    last_end_ = now;
  }

  // A case ended at `now`.
  void ended(std::chrono::nanoseconds now) {
    if (crashed_) last_end_ = now;
  }

  [[nodiscard]] bool any_crash() const { return crashed_; }

  // When the cases still running are given up unless one ends before; absent
  // while no case has crashed.
  [[nodiscard]] std::optional<std::chrono::nanoseconds> deadline() const {
    if (!crashed_) return std::nullopt;
    return last_end_ + grace_;
  }

  [[nodiscard]] bool stalled(std::chrono::nanoseconds now) const {
    return crashed_ && now >= last_end_ + grace_;
  }

 private:
  std::chrono::nanoseconds grace_;
  bool crashed_ = false;
  std::chrono::nanoseconds last_end_{0};
};

}  // namespace casework::exec
