// The bodies of the real-work benchmarks, shared by the casework and the GoogleTest programs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <thread>

namespace real_work {

constexpr std::size_t case_count = 1'000;

// "sleep": sleeps 1 ms; "compute": keeps its CPU busy for 0.1 ms.
enum class Work { sleep, compute };

inline bool parse(std::string_view word, Work& work) {
  if (word == "sleep") {
    work = Work::sleep;
    return true;
  }
  if (word == "compute") {
    work = Work::compute;
    return true;
  }
  return false;
}

inline void run(Work work) {
  if (work == Work::sleep) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
  while (std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace real_work
