// casework_fixture_ends: cases that end the whole process (every kind of exit, a kill), a case
// that never returns, cases that reach past the harness's streams, cases that write much before
// one that ends the process, a row of short steps to stop a run in the middle of, and a static
// destructor that takes its time.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "casework/checks.hpp"
#include "casework/define.hpp"
#include "casework/shared.hpp"
#include "fixture_clock.hpp"

namespace {

// FIXTURE_STEP_MS: how long each step takes (default 0).
void take_a_step() {
  static const int ms = [] {
    const char* text = std::getenv("FIXTURE_STEP_MS");
    return text == nullptr ? 0 : std::atoi(text);
  }();
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int setting_or(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text == nullptr ? fallback : std::atoi(text);
}

// FIXTURE_TEARDOWN_FILE: as the process ends, a static destructor waits
// FIXTURE_TEARDOWN_MS (default 10) milliseconds, then adds a line to that
// file, as a coverage build writes its data files.
struct WritesAtTeardown {
  WritesAtTeardown() = default;
  WritesAtTeardown(const WritesAtTeardown&) = delete;
  WritesAtTeardown& operator=(const WritesAtTeardown&) = delete;
  ~WritesAtTeardown() {
    const char* path = std::getenv("FIXTURE_TEARDOWN_FILE");
    if (path == nullptr) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(setting_or("FIXTURE_TEARDOWN_MS", 10)));
    if (std::FILE* file = std::fopen(path, "ab")) {
      std::fputs("written at teardown\n", file);
      std::fclose(file);
    }
  }
};
WritesAtTeardown g_writes_at_teardown;

// Cases that end the process while others run beside them first let those start.
void let_the_others_start() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

}  // namespace

TC(a_passes) { std::cout << "a passing neighbour\n"; }

TC(exits_with_0) {
  std::cout << "about to exit\n";
  std::exit(0);
}

TC(exits_with_101) { std::exit(101); }

TC(fails_a_check) {
  std::cout << "a failing neighbour\n";
  casework::eq(1, 2);  // ENDS_CHECK
}

#ifndef _WIN32
// A process forked by a case: its abort ends it (it gets the default
// disposition back), and its exit() writes nothing of the report again. Not
// under the sanitizers, whose own locks a fork in a process with threads can
// leave taken in the child.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TC(forks_a_child_that_aborts) {
  const pid_t pid = fork();
  if (pid == 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  casework::eq(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, true);
}

TC(forks_a_child_that_exits) {
  const pid_t pid = fork();
  if (pid == 0) {
    // What exit() writes out, without the sanitizers' checks at exit.
    std::fflush(nullptr);
    std::_Exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  casework::eq(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3);
}
#endif

TC(is_killed) { raise(SIGKILL); }

namespace {

// A thread of its own writes to standard output until it is full (nobody reads
// it yet).
void fill_standard_output() {
  std::thread([] {
    constexpr char line[] = "filler line\n";
    while (write(STDOUT_FILENO, line, sizeof line - 1) > 0) {
    }
  }).detach();
}

}  // namespace

// Run only when asked for: standard output fills up and the case crashes, so
// that the harness blocks as it reports the crash.
TC(crashes_with_standard_output_full, casework::ignore) {
  fill_standard_output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::abort();
}

// Run only when asked for: standard output fills up and the case never
// returns, so that the harness blocks as it reports the case stopped at its
// timeout.
TC(stalls_with_standard_output_full, casework::ignore) {
  fill_standard_output();
  while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Run only when asked for: a case whose thread blocks every signal it can and
// never returns, so that nothing stops it where it is.
TC(sleeps_with_signals_blocked, casework::ignore) {
  std::cout << "sleeps with signals blocked\n";
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}
#endif

// Run only when asked for. FIXTURE_READY_FILE: a file it creates once it runs,
// for a test to wait for.
TC(never_returns, casework::ignore) {
  std::cout << "never returns\n";
  if (const char* ready = std::getenv("FIXTURE_READY_FILE")) std::ofstream(ready) << "running\n";
  while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Run only when asked for: a case whose shared fixture takes FIXTURE_TEARDOWN_MS
// milliseconds to tear down (default 0), which the run does as it ends, after
// the report and its files are written: a test can stop a run there.
namespace {
struct SlowTeardown {
  SlowTeardown() = default;
  SlowTeardown(const SlowTeardown&) = delete;
  SlowTeardown& operator=(const SlowTeardown&) = delete;
  ~SlowTeardown() {
    const char* text = std::getenv("FIXTURE_TEARDOWN_MS");
    const int ms = text == nullptr ? 0 : std::atoi(text);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};
const casework::Shared<SlowTeardown> kSlowTeardown;
}  // namespace

TC(tears_down_slowly, casework::ignore) { (void)kSlowTeardown.get(); }

// Run only when asked for: cases that change std::cout for the rest of the
// process, none of which reaches the report.
namespace {
struct Grouping : std::numpunct<char> {
  char do_thousands_sep() const override { return '\''; }
  std::string do_grouping() const override { return "\1"; }
};
}  // namespace

TC(tampers_with_cout_buffer, casework::ignore) {
  static std::stringstream elsewhere;
  std::cout.rdbuf(elsewhere.rdbuf());
}

TC(tampers_with_cout_format, casework::ignore) {
  std::cout << std::hex << std::showbase << std::uppercase;
  std::cout.imbue(std::locale(std::locale::classic(), new Grouping));
}

TC(tampers_with_cout_state, casework::ignore) { std::cout.setstate(std::ios::badbit); }

// Run only when asked for: a case that leaves a thread running, which writes
// once while its case runs and again after it ended, and a case that waits
// until that thread is done (so that a run of both holds all of its output).
namespace {
std::atomic<bool> g_left_thread_done{false};
}  // namespace

TC(leaves_a_thread_writing, casework::ignore) {
  std::atomic<bool> written{false};
  std::thread([&written] {
    std::cout << "<left thread 0> while its case runs\n";
    written.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::cout << "<left thread 1> after its case ended\n";
    std::cerr << "<left thread 2> on standard error";
    std::clog << "; <left thread 3> on the log stream\n" << std::flush;
    g_left_thread_done.store(true);
  }).detach();
  while (!written.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::cout << "the case's own output\n";
}

TC(waits_for_the_thread_left_writing, casework::ignore) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!g_left_thread_done.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  casework::eq(g_left_thread_done.load(), true);
}

// Run only when asked for: output that no capture sees, written past std::cout (C stdio, the
// standard output descriptor, a program the case starts), and std::cout's own output last. The
// last printf stays in the C library's buffer until the harness flushes it.
TC(writes_past_the_streams, casework::ignore) {
  std::printf("<printf>\n");
  std::fprintf(stdout, "<fprintf to stdout>\n");
  std::fflush(stdout);
  constexpr char line[] = "<write to descriptor 1>\n";
#ifdef _WIN32
  casework::eq(_write(1, line, sizeof line - 1), static_cast<int>(sizeof line - 1));
#else
  casework::eq(write(STDOUT_FILENO, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
#endif
  casework::eq(std::system("echo child-process"), 0);
  std::cout << "<std::cout>\n";
  std::printf("<printf left in the buffer>");
}

#ifndef _WIN32
// Run only when asked for: starts a process that runs on after the run has ended, with its
// standard streams on the null device (its process id in the file FIXTURE_PID_FILE names). It
// holds only what the harness let it inherit.
TC(leaves_a_process_running, casework::ignore) {
  const char* pid_file = std::getenv("FIXTURE_PID_FILE");
  casework::eq(pid_file != nullptr, true);
  const std::string command =
      "sleep 60 </dev/null >/dev/null 2>&1 & echo $! >'" + std::string(pid_file) + "'";
  casework::eq(std::system(command.c_str()), 0);
}
#endif

TC(quick_exits_with_0) {
#ifdef _WIN32
  std::_Exit(0);  // MinGW's C++ library has no std::quick_exit
#else
  std::quick_exit(0);
#endif
}

// Run only when asked for: cases that write much through std::cout (more
// than a child's records hold at a time, loud_0 more than they hold at all),
// odd ones failing, and after them one that ends the process as
// FIXTURE_LOUD_END says: "exit" (the default), "kill" or "wait" (until the run
// is stopped).
namespace {
void write_loudly(const char* name, int lines, bool fail) {
  std::string text;
  for (int line = 0; line < lines; ++line) {
    std::array<char, 64> numbered{};
    std::snprintf(numbered.data(), numbered.size(), "%s writes line %06d of %06d\n", name, line,
                  lines);
    text += numbered.data();
  }
  std::cout << text;
  casework::eq(fail, false);  // LOUD_CHECK
}
}  // namespace

TC(loud_0, casework::ignore) { write_loudly("loud_0", 48'000, false); }
TC(loud_1, casework::ignore) { write_loudly("loud_1", 8'000, true); }
TC(loud_2, casework::ignore) { write_loudly("loud_2", 8'000, false); }
TC(loud_3, casework::ignore) { write_loudly("loud_3", 8'000, true); }
TC(loud_4, casework::ignore) { write_loudly("loud_4", 8'000, false); }
TC(loud_5, casework::ignore) { write_loudly("loud_5", 8'000, true); }

TC(loud_6_ends_the_process, casework::ignore) {
  const char* how = std::getenv("FIXTURE_LOUD_END");
  const std::string_view end = how == nullptr ? "exit" : how;
#ifndef _WIN32
  if (end == "kill") raise(SIGKILL);
#endif
  while (end == "wait") std::this_thread::sleep_for(std::chrono::seconds(1));
  std::exit(0);
}

// Steps: even ones pass, odd ones fail.
#define FIXTURE_STEP(n, pass) \
  TC(step_##n) {              \
    take_a_step();            \
    casework::eq(pass, true); \
  }
FIXTURE_STEP(00, true)
FIXTURE_STEP(01, false)
FIXTURE_STEP(02, true)
FIXTURE_STEP(03, false)
FIXTURE_STEP(04, true)
FIXTURE_STEP(05, false)
FIXTURE_STEP(06, true)
FIXTURE_STEP(07, false)
FIXTURE_STEP(08, true)
FIXTURE_STEP(09, false)
FIXTURE_STEP(10, true)
FIXTURE_STEP(11, false)
FIXTURE_STEP(12, true)
FIXTURE_STEP(13, false)
FIXTURE_STEP(14, true)
FIXTURE_STEP(15, false)
FIXTURE_STEP(16, true)
FIXTURE_STEP(17, false)
FIXTURE_STEP(18, true)
FIXTURE_STEP(19, false)
#undef FIXTURE_STEP

TC(underscore_exits_with_0) { std::_Exit(0); }

// Run only when asked for: cases that end the process while others run.
TC(waits_then_exits_with_1, casework::ignore) {
  let_the_others_start();
  std::exit(1);
}

TC(waits_then_underscore_exits_with_3, casework::ignore) {
  let_the_others_start();
  std::_Exit(3);
}

#ifndef _WIN32
TC(waits_then_quick_exits_with_0, casework::ignore) {
  let_the_others_start();
  std::quick_exit(0);
}

TC(waits_then_is_killed, casework::ignore) {
  let_the_others_start();
  raise(SIGKILL);
}
#endif

TC(z_passes) {}

int main(int argc, char** argv) {
  // FIXTURE_AT_EXIT: an exit handler that prints, in whichever process ends the run.
  if (std::getenv("FIXTURE_AT_EXIT") != nullptr) std::atexit([] { std::printf("<at exit>\n"); });
  return fixture::with_fixture_clock(
      [&](const casework::RunHooks& hooks) { return casework::run_registered(argc, argv, hooks); });
}
