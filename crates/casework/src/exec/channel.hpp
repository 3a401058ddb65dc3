// Channel: case threads send their results, the main thread receives them in arrival order.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "casework/clock.hpp"

namespace casework::exec {

template <class T>
class Channel {
 public:
  void send(T value) {
    {
      std::lock_guard guard(lock_);
      queue_.push_back(std::move(value));
    }
    ready_.notify_one();
  }

  // The next value; waits for one until `deadline` on `clock` passes (without
  // a deadline, as long as it takes). Absent when the deadline passed first.
  [[nodiscard]] std::optional<T> receive(Clock& clock,
                                         std::optional<std::chrono::nanoseconds> deadline) {
    std::unique_lock guard(lock_);
    while (queue_.empty()) {
      if (!deadline) {
        ready_.wait(guard);
        continue;
      }
      const auto now = clock.monotonic();
      if (now >= *deadline) return std::nullopt;
      const auto wait = std::min(*deadline - now, clock.poll_interval());
      ready_.wait_for(guard, wait);
    }
    T value = std::move(queue_.front());
    queue_.pop_front();
    return value;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<T> queue_;
};

}  // namespace casework::exec
