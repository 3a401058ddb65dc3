// Channel: case threads send their results, the main thread receives them in arrival order.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "casework/detail/clock.hpp"

namespace casework::exec {

// Values wait in a ring that grows when full: with room reserved for as many
// as can wait at once, sending never allocates, so a case thread can still
// send its result when memory has run out.
template <class T>
class Channel {
 public:
  // Makes room for `n` waiting values.
  void reserve(std::size_t n) {
    std::lock_guard guard(lock_);
    if (n > ring_.size()) regrow(n);
  }

  void send(T value) {
    {
      std::lock_guard guard(lock_);
      if (count_ == ring_.size()) regrow(ring_.empty() ? 8 : 2 * ring_.size());
      ring_[(head_ + count_) % ring_.size()].emplace(std::move(value));
      ++count_;
    }
    ready_.notify_one();
  }

  // The next value when one is there, without waiting.
  [[nodiscard]] std::optional<T> try_receive() {
    std::lock_guard guard(lock_);
    if (count_ == 0) return std::nullopt;
    return take();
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
    while (count_ == 0) {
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
    return take();
  }

 private:
  // The oldest value; called with the lock held and a value waiting.
  T take() {
    std::optional<T>& front = ring_[head_];
    T value = std::move(*front);
    front.reset();
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return value;
  }

  // Called with the lock held.
  void regrow(std::size_t size) {
    std::vector<std::optional<T>> grown(size);
    for (std::size_t i = 0; i < count_; ++i)
      grown[i] = std::move(ring_[(head_ + i) % ring_.size()]);
    ring_ = std::move(grown);
    head_ = 0;
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::vector<std::optional<T>> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace casework::exec
