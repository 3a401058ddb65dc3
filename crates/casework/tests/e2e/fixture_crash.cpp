// casework_fixture_crash: cases that crash the process in every way the harness survives,
// between passing and failing neighbours.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#ifdef __GLIBC__
#include <link.h>
#endif

#include "casework/casework.hpp"
#include "fixture_clock.hpp"

// Under the undefined-behaviour sanitizer (FIXTURE_UB_SANITIZER, from the
// build), the cases whose crash is undefined behaviour that it diagnoses (a
// store through a null pointer, a division by zero) are left out: its own
// check ends the process first.
#ifndef FIXTURE_UB_SANITIZER
#define FIXTURE_UB_SANITIZER 0
#endif

namespace {

#if !FIXTURE_UB_SANITIZER
volatile int g_zero = 0;
volatile int g_seven = 7;
int* volatile g_null = nullptr;
#endif

#if !FIXTURE_UB_SANITIZER
// Where segfaults crashes: a traced crash report names it.
[[gnu::noinline]] void write_through_null() { *g_null = 1; }
#endif

volatile bool g_go_deeper = true;

// Each call takes a new frame with a page of its own; the result is used so
// that the recursion is no tail call. It ends only at the end of the stack.
[[gnu::noinline]] int recurse(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  if (!g_go_deeper) return page[0];
  return recurse(depth + 1) + page[0];
}

[[gnu::noinline]] void throw_runtime_error() { throw std::runtime_error("escaped \"noexcept\""); }

[[gnu::noinline]] void throw_int() { throw 42; }

[[gnu::noinline]] void throw_runtime_error_through_noexcept() noexcept { throw_runtime_error(); }

[[gnu::noinline]] void throw_int_through_noexcept() noexcept { throw_int(); }

std::mutex g_held_for_good;

#ifdef __GLIBC__
// Called for the first object of the loader's walk, inside the loader's lock.
[[gnu::noinline]] int abort_in_the_walk(dl_phdr_info*, std::size_t, void*) { std::abort(); }
#endif

// Ends the process from a thread-local destructor, when its thread ends.
struct AbortsAtThreadEnd {
  AbortsAtThreadEnd() = default;
  AbortsAtThreadEnd(const AbortsAtThreadEnd&) = delete;
  AbortsAtThreadEnd& operator=(const AbortsAtThreadEnd&) = delete;
  ~AbortsAtThreadEnd() { std::abort(); }
};

}  // namespace

TC(aborts) {
  std::cout << "about to abort\n";
  std::abort();
}

#if !FIXTURE_UB_SANITIZER
TC(divides_by_zero) {
  std::cout << "about to divide by zero\n";
  std::cout << g_seven / g_zero << "\n";
}
#endif

TC(fails_a_check) {
  std::cout << "a failing neighbour\n";
  casework::eq(1, 2);  // NEIGHBOUR_CHECK
}

TC(overflows_stack) {
  std::cerr << "about to overflow the stack\n";
  std::cout << recurse(0) << "\n";
}

TC(passes) { std::cout << "a passing neighbour\n"; }

#if !FIXTURE_UB_SANITIZER
TC(segfaults) {
  std::cout << "about to write through a null pointer\n";
  std::cerr << "on stderr too\n";
  write_through_null();
  std::cout << "not reached\n";  // the call stays a call, so the body keeps its frame
}
#endif

TC(terminates_in_noexcept) { throw_runtime_error_through_noexcept(); }

TC(terminates_with_no_exception) { std::terminate(); }

TC(terminates_with_int) { throw_int_through_noexcept(); }

TC(traps) { __builtin_trap(); }

TC(zz_passes_last) {}

// Run only when asked for: a case that dies holding a lock, one that waits
// for that lock for good, one that dies holding the lock of the C runtime's
// standard output, one whose thread dies after the body returned, and a case
// whose own thread crashes; one that aborts inside a section and a context,
// and one that crashes without a stack (below).
TC(held_lock_crashes, casework::ignore) {
  g_held_for_good.lock();
  std::abort();
}

TC(held_lock_waits, casework::ignore) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::cout << "waiting for the lock\n";
  const std::lock_guard guard(g_held_for_good);
}

TC(stdout_lock_crashes, casework::ignore) {
#ifndef _WIN32
  flockfile(stdout);
#endif
  std::abort();
}

TC(aborts_after_returning, casework::ignore) {
  thread_local AbortsAtThreadEnd at_thread_end;
  (void)&at_thread_end;
  std::cout << "returns normally\n";
}

TC(own_thread_crashes, casework::ignore) {
  std::thread([] { std::abort(); }).join();
}

// Aborts inside the loader's walk of the loaded objects (glibc), whose lock its
// thread then holds for good: a lookup of a function's name in another
// thread waits for that lock (elsewhere it only aborts).
TC(aborts_holding_the_loader_lock, casework::ignore) {
#ifdef __GLIBC__
  (void)dl_iterate_phdr(abort_in_the_walk, nullptr);
#endif
  std::abort();
}

// Its crash report names the section and the context it crashed in.
TC(aborts_in_a_section, casework::ignore) {
  casework::section("load", [] {
    const casework::context note("row ", 7, " of ", std::string("a b"));
    std::abort();
  });
}

// Crashes with its stack pointer pointing nowhere, so that the walk of its
// stack faults in turn (elsewhere it only aborts).
TC(crashes_without_a_stack, casework::ignore) {
#if defined(__linux__) && defined(__x86_64__)
  asm volatile("mov $0x10, %%rsp\n\tud2" ::: "memory");
#else
  std::abort();
#endif
}

namespace {

constexpr std::array kCases {
  aborts, aborts_after_returning, aborts_holding_the_loader_lock, aborts_in_a_section,
      crashes_without_a_stack,
#if !FIXTURE_UB_SANITIZER
      divides_by_zero,
#endif
      fails_a_check, held_lock_crashes, held_lock_waits, overflows_stack, own_thread_crashes,
      passes,
#if !FIXTURE_UB_SANITIZER
      segfaults,
#endif
      stdout_lock_crashes, terminates_in_noexcept, terminates_with_int,
      terminates_with_no_exception, traps, zz_passes_last,
};

}  // namespace

int main(int argc, char** argv) {
  // FIXTURE_CRASH_GRACE_MS: how long the run waits after a crash for a case to end.
  casework::RunHooks hooks;
  if (const char* grace = std::getenv("FIXTURE_CRASH_GRACE_MS")) {
    hooks.give_up_after_crash = std::chrono::milliseconds(std::atoi(grace));
  }
  // FIXTURE_NO_THREADS=1: the system refuses every case thread at its limit,
  // so that each case runs on the main thread.
  if (const char* none = std::getenv("FIXTURE_NO_THREADS"); none != nullptr && *none == '1') {
    hooks.refuse_thread = [] { return true; };
  }
  return fixture::run_with_fixture_clock(argc, argv, kCases, hooks);
}
