// The bodies of the real-work benchmarks, shared by the casework, GoogleTest and floor programs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace real_work {

// "sleep": sleeps 1 ms; "compute": keeps its CPU busy for 0.1 ms; "alloc": makes 2,000
// allocations of 16 B to 4 KiB, writes them and frees them; "large": fills and copies buffers
// of 192 KiB to 1 MiB; "mixed": compute, sleep and alloc cases by turns.
enum class Work { sleep, compute, alloc, large, mixed };

inline bool parse(std::string_view word, Work& work) {
  constexpr struct {
    std::string_view word;
    Work work;
  } kWords[] = {{"sleep", Work::sleep},
                {"compute", Work::compute},
                {"alloc", Work::alloc},
                {"large", Work::large},
                {"mixed", Work::mixed}};
  for (const auto& entry : kWords) {
    if (word == entry.word) {
      work = entry.work;
      return true;
    }
  }
  return false;
}

// How many cases the set of that kind has.
inline std::size_t case_count(Work work) {
  switch (work) {
    case Work::alloc:
    case Work::large:
      return 80;
    case Work::mixed:
      return 400;
    case Work::sleep:
    case Work::compute:
      break;
  }
  return 1'000;
}

// The work of the case at `index` of a set of that kind.
inline Work case_work(Work work, std::size_t index) {
  if (work != Work::mixed) return work;
  constexpr Work kTurns[] = {Work::compute, Work::sleep, Work::alloc};
  return kTurns[index % 3];
}

// Keeps what the bodies compute from being optimised away.
inline volatile unsigned char g_sink = 0;

// The next of a fixed sequence of pseudo-random numbers.
inline std::uint32_t next(std::uint32_t& state) {
  state = state * 1'664'525U + 1'013'904'223U;
  return state >> 8;
}

inline void allocate_small() {
  constexpr std::size_t kBlocks = 2'000;
  constexpr std::size_t kSmallest = 16;
  constexpr std::size_t kLargest = 4'096;
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  blocks.reserve(kBlocks);
  std::uint32_t state = 12'345;
  unsigned char sum = 0;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    const std::size_t size = kSmallest + next(state) % (kLargest - kSmallest + 1);
    auto block = std::make_unique_for_overwrite<unsigned char[]>(size);
    std::memset(block.get(), static_cast<int>(i), size);
    sum = static_cast<unsigned char>(sum + block[size / 2]);
    blocks.push_back(std::move(block));
  }
  g_sink = sum;
}

inline void allocate_large() {
  constexpr std::size_t kRounds = 8;
  constexpr std::size_t kKiB = 1'024;
  constexpr std::size_t kSizes[] = {192 * kKiB, 256 * kKiB, 384 * kKiB, 512 * kKiB, 1'024 * kKiB};
  std::uint32_t state = 54'321;
  unsigned char sum = 0;
  for (std::size_t round = 0; round < kRounds; ++round) {
    const std::size_t size = kSizes[next(state) % std::size(kSizes)];
    std::vector<unsigned char> input(size, static_cast<unsigned char>(round));
    std::vector<unsigned char> output(input);
    for (std::size_t i = 0; i < size; i += 64) output[i] = static_cast<unsigned char>(i);
    sum = static_cast<unsigned char>(sum + output[size / 3] + input[size / 2]);
  }
  g_sink = sum;
}

inline void run(Work work) {
  switch (work) {
    case Work::sleep:
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    case Work::compute: {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
      while (std::chrono::steady_clock::now() < until) {
      }
      return;
    }
    case Work::alloc:
      allocate_small();
      return;
    case Work::large:
      allocate_large();
      return;
    case Work::mixed:
      break;
  }
}

}  // namespace real_work
