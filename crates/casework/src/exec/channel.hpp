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

  // The next value when one is there, without waiting.
  [[nodiscard]] std::optional<T> try_receive() {
    std::lock_guard guard(lock_);
    if (queue_.empty()) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    return value;
  }

  // The next value; waits for one until `deadline` on `clock` passes (without
  // a deadline, as long as it takes), and at most `longest` of real time.
  // Absent when either passed first.
  [[nodiscard]] std::optional<T> receive(
      Clock& clock, std::optional<std::chrono::nanoseconds> deadline,
      std::chrono::nanoseconds longest = std::chrono::nanoseconds::max()) {
    const bool bounded = longest != std::chrono::nanoseconds::max();
    const auto give_up = bounded ? std::chrono::steady_clock::now() + longest
                                 : std::chrono::steady_clock::time_point::max();
    std::unique_lock guard(lock_);
    while (queue_.empty()) {
      if (!deadline && !bounded) {
        ready_.wait(guard);
        continue;
      }
      auto wait = std::chrono::nanoseconds::max();
      if (deadline) {
        const auto now = clock.monotonic();
        if (now >= *deadline) return std::nullopt;
        wait = std::min(*deadline - now, clock.poll_interval());
      }
      if (bounded) {
        const auto real_now = std::chrono::steady_clock::now();
        if (real_now >= give_up) return std::nullopt;
        wait = std::min<std::chrono::nanoseconds>(wait, give_up - real_now);
      }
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
