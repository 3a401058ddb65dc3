// The executor through a recording reporter: event order, capture, outcomes, fail-fast, warnings.
#include "exec/executor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "casework/checks.hpp"
#include "casework/scope.hpp"
#include "casework/skip.hpp"
#include "checks/failure_report.hpp"
#include "os/thread.hpp"
#include "os/stack_size.hpp"
#include "fake_threads.hpp"
#include "support/host_path.hpp"
#include "recording_reporter.hpp"

namespace casework::exec {
namespace {

using namespace std::chrono_literals;
using testing::Event;
using testing::RecordingReporter;

constexpr std::string_view here_file = "tests/unit/exec/executor_test.cpp";
constexpr const char* hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";

constexpr Case make(std::string_view name, CaseBody body, CaseKind kind = CaseKind::unit) {
  Case c;
  c.name = name;
  c.source_path = here_file;
  c.start_line = 10;
  c.start_col = 4;
  c.end_line = 10;
  c.end_col = 4 + name.size();
  c.kind = kind;
  c.body = body;
  return c;
}

// Shared with the case bodies, which take no arguments.
RecordingReporter* g_recorder = nullptr;
FakeClock* g_clock = nullptr;
std::source_location g_fail_at;
std::chrono::nanoseconds g_advance{0};
std::atomic<int> g_running{0};
std::atomic<int> g_most_running{0};
std::chrono::steady_clock::time_point g_company_until;
std::atomic<bool> g_release{false};
std::atomic<bool> g_released_done{false};
std::thread::id g_body_thread;

void pass_body() {}
void fail_body() { casework::eq(1, 2, g_fail_at = std::source_location::current()); }
// Two soft failures and a passing soft check: the body runs to its end.
void soft_body() {
  casework::soft::eq(1, 2);
  casework::soft::eq(3, 3);
  casework::soft::check(false, "a needle");
}
// A soft failure, then a fatal one that ends the body.
void soft_then_fatal_body() {
  casework::soft::lt(2, 1);
  casework::gt(1, 2);
  casework::soft::eq(5, 6);  // not reached
}
// A fatal failure inside an independent section ends that section only.
void independent_section_body() {
  casework::section("first", casework::independent, [] { casework::eq(1, 2); });
  casework::section("second", casework::independent,
                    [] { throw std::runtime_error("in the second"); });
  casework::check(false, "after the sections");
}
void needle_body() { casework::check(false, "a needle in the message"); }
void throw_body() { throw std::runtime_error("boom"); }
void throw_int_body() { throw 42; }
void record_thread_body() { g_body_thread = std::this_thread::get_id(); }
void advance_body() { g_clock->advance(g_advance); }

// Counts the cases running at once. Until two have run at once, and at most until
// g_company_until, each waits for another to start: short cases that merely happen to run one
// after the other do not make a run that keeps several going look like a serial one.
void counted_body() {
  const int now = ++g_running;
  int most = g_most_running.load();
  while (now > most && !g_most_running.compare_exchange_weak(most, now)) {
  }
  while (g_most_running.load() < 2 && std::chrono::steady_clock::now() < g_company_until) {
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(2ms);
  --g_running;
}

// Finishes only after the case "fast" has been reported.
void slow_body() { casework::check(g_recorder->wait_for("result fast ok"), "fast never ended"); }

// Runs until the test lets it go.
void held_body() {
  while (!g_release.load()) std::this_thread::sleep_for(1ms);
  g_released_done = true;
}

class ExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorder = &recorder;
    g_clock = &clock;
    g_running = 0;
    g_most_running = 0;
  }

  [[nodiscard]] ExecServices services() {
    ExecServices s;
    s.clock = &clock;
    s.environment = &env;
    s.reports = &reports;
    s.numbers = &numbers;
    return s;
  }

  static std::vector<SelectedCase> select(std::span<const Case> table) {
    std::vector<SelectedCase> out;
    for (const Case& c : table) out.push_back({&c, c.ignore});
    return out;
  }

  Tally run(std::span<const Case> table) {
    const auto selected = select(table);
    auto tally = execute(selected, config, services(), recorder);
    EXPECT_TRUE(tally.has_value());
    return tally ? *tally : Tally{};
  }

  FakeEnvironment env;
  checks::FailureReports reports{env};
  checks::ThreadNumbering numbers;
  FakeClock clock;
  RecordingReporter recorder;
  ExecConfig config;
};

TEST_F(ExecutorTest, SerialRunReportsEachCaseBetweenItsStartAndTheNextStart) {
  static constexpr std::array table{make("alpha", pass_body), make("beta", fail_body),
                                    make("gamma", pass_body)};
  static constexpr Case skipped = [] {
    Case c = make("delta", pass_body);
    c.ignore = true;
    return c;
  }();
  std::vector<SelectedCase> selected = select(table);
  selected.insert(selected.begin() + 2, SelectedCase{&skipped, true});
  config.shuffle_seed = 99;
  config.filtered_out = 3;
  const auto tally = execute(selected, config, services(), recorder);
  ASSERT_TRUE(tally);
  EXPECT_EQ(recorder.sequence(),
            (std::vector<std::string>{"run start", "start alpha", "result alpha ok", "start beta",
                                      "result beta failed", "start delta", "result delta ignored",
                                      "start gamma", "result gamma ok", "run finish"}));
  ASSERT_TRUE(recorder.start());
  EXPECT_EQ(recorder.start()->selected, 4u);
  EXPECT_EQ(recorder.start()->shuffle_seed, 99u);
  EXPECT_EQ(tally->total, 4u);
  EXPECT_EQ(tally->passed, 2u);
  EXPECT_EQ(tally->failed, 1u);
  EXPECT_EQ(tally->ignored, 1u);
  EXPECT_EQ(tally->filtered_out, 3u);
  ASSERT_EQ(tally->failures.size(), 1u);
  EXPECT_EQ(tally->failures[0].desc->name, "beta");
  ASSERT_EQ(tally->passing_outputs.size(), 2u);
  EXPECT_EQ(tally->passing_outputs[1].desc->name, "gamma");
  ASSERT_TRUE(recorder.tally());
  EXPECT_EQ(recorder.tally()->failed, 1u);
}

TEST_F(ExecutorTest, EverySerialCaseRunsOnAThreadOfItsOwn) {
  static constexpr std::array table{make("on_thread", record_thread_body)};
  g_body_thread = std::this_thread::get_id();
  run(table);
  EXPECT_NE(g_body_thread, std::this_thread::get_id());
}

// A case that runs a while has the next case's thread started during it, and
// that thread waits for its case; the cases and their threads stay as
// without it.
std::vector<std::string> g_os_names;
std::vector<std::thread::id> g_threads;
std::vector<int> g_bodies_on_thread;
thread_local int t_bodies = 0;

std::mutex g_noting;

void note_thread() {
  {
    const std::lock_guard guard(g_noting);
    g_os_names.push_back(os::current_thread_os_name());
    g_threads.push_back(std::this_thread::get_id());
    // A fresh thread has run no body before.
    g_bodies_on_thread.push_back(++t_bodies);
  }
  // The failure report's line names the thread and its number (and, being a
  // failure report, fails the case).
  checks::report_failure("noted", {here_file, 1, 1});
}
void slow_noting_body() {
  std::this_thread::sleep_for(5ms);
  note_thread();
}
void fast_noting_body() { note_thread(); }
void slow_failing_body() {
  std::this_thread::sleep_for(5ms);
  casework::check(false, "slow and failing");
}

TEST_F(ExecutorTest, EachSerialCaseHasAFreshNamedNumberedThreadAlsoWhenStartedAhead) {
  static constexpr std::array table{make("slow_a", slow_noting_body),
                                    make("skipped_b", pass_body),
                                    make("fast_c", fast_noting_body),
                                    make("slow_d", slow_noting_body),
                                    make("fast_e", fast_noting_body)};
  auto selected = select(table);
  selected[1].ignore = true;
  g_os_names.clear();
  g_threads.clear();
  g_bodies_on_thread.clear();
  ASSERT_TRUE(execute(selected, config, services(), recorder));
  EXPECT_EQ(recorder.sequence(),
            (std::vector<std::string>{"run start", "start slow_a", "result slow_a failed",
                                      "start skipped_b", "result skipped_b ignored",
                                      "start fast_c", "result fast_c failed", "start slow_d",
                                      "result slow_d failed", "start fast_e",
                                      "result fast_e failed", "run finish"}));
#if defined(__linux__)
  EXPECT_EQ(g_os_names, (std::vector<std::string>{"slow_a", "fast_c", "slow_d", "fast_e"}));
#endif
  EXPECT_EQ(g_bodies_on_thread, (std::vector<int>{1, 1, 1, 1}));
  for (const std::thread::id id : g_threads) EXPECT_NE(id, std::this_thread::get_id());
  // Numbered in the order the cases start, one after the other.
  const auto number_of = [&](std::string_view name) {
    const auto result = recorder.result_of(name);
    EXPECT_TRUE(result);
    const std::string output = result ? result->output : std::string();
    const std::string head = "\nthread '" + std::string(name) + "' (";
    EXPECT_EQ(output.substr(0, head.size()), head) << output;
    return std::stoull(output.substr(head.size()));
  };
  const auto first = number_of("slow_a");
  EXPECT_EQ(number_of("fast_c"), first + 1);
  EXPECT_EQ(number_of("slow_d"), first + 2);
  EXPECT_EQ(number_of("fast_e"), first + 3);
}

TEST_F(ExecutorTest, EachParallelCaseHasAFreshThreadNumberedAsItStarts) {
  static constexpr std::array table{make("p_slow_a", slow_noting_body),
                                    make("p_slow_b", slow_noting_body),
                                    make("p_fast_c", fast_noting_body),
                                    make("p_slow_d", slow_noting_body),
                                    make("p_fast_e", fast_noting_body)};
  config.workers = 2;
  g_os_names.clear();
  g_threads.clear();
  g_bodies_on_thread.clear();
  const Tally tally = run(table);
  EXPECT_EQ(tally.failed, 5u);  // each wrote its "noted" report
  EXPECT_EQ(g_bodies_on_thread, (std::vector<int>(5, 1)));
  for (const std::thread::id id : g_threads) EXPECT_NE(id, std::this_thread::get_id());
  // Cases start in table order and take their numbers as they start.
  std::vector<std::string> starts;
  for (const std::string& event : recorder.sequence()) {
    if (event.starts_with("start ")) starts.push_back(event.substr(6));
  }
  ASSERT_EQ(starts.size(), 5u);
  std::vector<std::uint64_t> thread_numbers;
  for (const std::string& name : starts) {
    const auto result = recorder.result_of(name);
    ASSERT_TRUE(result) << name;
    const std::string head = "\nthread '" + name + "' (";
    ASSERT_EQ(result->output.substr(0, head.size()), head) << result->output;
    thread_numbers.push_back(std::stoull(result->output.substr(head.size())));
  }
  for (std::size_t i = 1; i < thread_numbers.size(); ++i) {
    EXPECT_EQ(thread_numbers[i], thread_numbers[0] + i);
  }
}

TEST_F(ExecutorTest, AThreadStartedAheadNeverRunsItsCaseAfterFailFastStops) {
  static constexpr std::array table{make("slow_failing", slow_failing_body),
                                    make("never", fast_noting_body)};
  config.fail_fast = true;
  g_threads.clear();
  const Tally tally = run(table);
  EXPECT_EQ(recorder.sequence(), (std::vector<std::string>{"run start", "start slow_failing",
                                                           "result slow_failing failed",
                                                           "run finish"}));
  EXPECT_TRUE(g_threads.empty());
  EXPECT_EQ(tally.failed, 1u);
}

TEST_F(ExecutorTest, ParallelRunReportsResultsInCompletionOrder) {
  static constexpr std::array table{make("slow", slow_body), make("fast", pass_body),
                                    make("third", pass_body)};
  config.workers = 2;
  run(table);
  const auto seq = recorder.sequence();
  ASSERT_EQ(seq.size(), 8u);
  EXPECT_EQ((std::vector<std::string>(seq.begin(), seq.begin() + 4)),
            (std::vector<std::string>{"run start", "start slow", "start fast", "result fast ok"}));
  // The third case starts only when a running one has ended.
  EXPECT_EQ(seq[4], "start third");
  EXPECT_EQ(seq.back(), "run finish");
  EXPECT_TRUE(recorder.result_of("slow") && recorder.result_of("third"));
}

TEST_F(ExecutorTest, ParallelRunKeepsSeveralRunningButNeverMoreThanTheWorkerCount) {
  static constexpr std::array table{
      make("c0", counted_body), make("c1", counted_body), make("c2", counted_body),
      make("c3", counted_body), make("c4", counted_body), make("c5", counted_body),
      make("c6", counted_body), make("c7", counted_body), make("c8", counted_body)};
  config.workers = 3;
  g_company_until = std::chrono::steady_clock::now() + 5s;
  const Tally tally = run(table);
  EXPECT_EQ(tally.passed, 9u);
  EXPECT_LE(g_most_running.load(), 3);
  EXPECT_GE(g_most_running.load(), 2);  // and it does keep more than one going
}

template <int I>
void printing_body() {
  for (int k = 0; k < 150; ++k) {
    std::cout << "case " << I << " out " << k << "\n";
    std::cerr << "case " << I << " err " << k << "\n";
    std::clog << "case " << I << " log " << k << '\n';
    if (k % 16 == 0) std::this_thread::yield();
  }
}

std::string printed_by(int i) {
  std::string out;
  for (int k = 0; k < 150; ++k) {
    for (const char* stream : {" out ", " err ", " log "}) {
      out += "case " + std::to_string(i) + stream + std::to_string(k) + "\n";
    }
  }
  return out;
}

template <int... I>
std::vector<Case> printing_table(std::integer_sequence<int, I...>) {
  static const std::array<std::string, sizeof...(I)> names{("printer_" + std::to_string(I))...};
  return {make(names[I], &printing_body<I>)...};
}

TEST_F(ExecutorTest, ParallelCasesNeverMixTheirCapturedOutput) {
  const std::vector<Case> table = printing_table(std::make_integer_sequence<int, 32>{});
  config.workers = 8;
  run(table);
  int results = 0;
  for (const Event& e : recorder.events()) {
    if (e.kind != Event::Kind::case_result) continue;
    ++results;
    const int i = std::stoi(e.name.substr(std::string("printer_").size()));
    EXPECT_EQ(e.outcome, Outcome::ok);
    EXPECT_EQ(e.output, printed_by(i)) << e.name;
  }
  EXPECT_EQ(results, 32);
}

void helper_thread_body() {
  std::cout << "from the case\n";
  std::thread([] { std::cout << "from a helper thread\n" << std::flush; }).join();
}

TEST_F(ExecutorTest, OnlyTheCaseThreadIsCapturedOtherThreadsWriteStrayOutput) {
  static constexpr std::array table{make("helper", helper_thread_body)};
  recorder.on_result = [](const CompletedCase&) { std::cout << "from main\n" << std::flush; };
  ::testing::internal::CaptureStdout();
  const Tally tally = run(table);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, "from main\n");
  ASSERT_TRUE(recorder.result_of("helper"));
  EXPECT_EQ(recorder.result_of("helper")->output, "from the case\n");
  EXPECT_EQ(tally.stray_output, "from a helper thread\n");
  ASSERT_TRUE(recorder.tally());
  EXPECT_EQ(recorder.tally()->stray_output, "from a helper thread\n");
}

std::atomic<bool> g_leftover_go{false};
std::atomic<bool> g_leftover_done{false};

void leaves_a_writer_body() {
  std::thread([] {
    while (!g_leftover_go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::cerr << "late" << std::flush;
    g_leftover_done.store(true);
  }).detach();
}

void waits_for_the_writer_body() {
  g_leftover_go.store(true);
  while (!g_leftover_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(ExecutorTest, OutputOfAThreadLeftRunningIsStrayOutputOfTheRunItEndedIn) {
  static constexpr std::array table{make("leaves", leaves_a_writer_body),
                                    make("waits", waits_for_the_writer_body)};
  const Tally tally = run(table);
  EXPECT_EQ(tally.stray_output, "late");
  EXPECT_EQ(recorder.result_of("leaves")->output, "");
  EXPECT_EQ(recorder.result_of("waits")->output, "");
  // Taken by the run: the next one starts without it.
  static constexpr std::array quiet{make("quiet", pass_body)};
  EXPECT_EQ(run(quiet).stray_output, "");
}

TEST_F(ExecutorTest, WithCaptureOffTheCaseWritesToTheConsole) {
  static constexpr std::array table{make("helper", helper_thread_body)};
  config.capture = false;
  ::testing::internal::CaptureStdout();
  run(table);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, "from the case\nfrom a helper thread\n");
  EXPECT_EQ(recorder.result_of("helper")->output, "");
  ASSERT_TRUE(recorder.tally());
  EXPECT_EQ(recorder.tally()->stray_output, "");
}

TEST_F(ExecutorTest, FailedCheckReportIsCapturedWithThreadNameNumberAndLocation) {
  static constexpr std::array table{make("first", fail_body), make("second", fail_body),
                                    make("third", pass_body), make("fourth", fail_body)};
  run(table);
  const std::string line = std::to_string(g_fail_at.line());
  const std::string column = std::to_string(g_fail_at.column());
  const std::string location = testing::host(g_fail_at.file_name()) + ":" + line + ":" + column;
  const std::string message = "assertion `left == right` failed\n  left: 1\n right: 2\n";
  EXPECT_EQ(recorder.result_of("first")->output,
            "\nthread 'first' (2) failed at " + location + ":\n" + message + hint);
  EXPECT_EQ(recorder.result_of("second")->output,
            "\nthread 'second' (3) failed at " + location + ":\n" + message);
  EXPECT_EQ(recorder.result_of("third")->output, "");
  EXPECT_EQ(recorder.result_of("fourth")->output,
            "\nthread 'fourth' (5) failed at " + location + ":\n" + message);
}

void throws_other_body() {
  casework::throws<std::invalid_argument>([] { throw std::runtime_error("boom"); });
}
void fail_here_body() {
  casework::fail("stopped here");
  std::cout << "after fail\n";
}
void ne_body() { casework::ne(std::string("a"), "a"); }

TEST_F(ExecutorTest, ChecksFailTheCaseWithTheirOwnMessageAndOneReport) {
  static constexpr std::array table{make("throws_other", throws_other_body),
                                    make("fail_here", fail_here_body), make("ne_fails", ne_body)};
  const Tally tally = run(table);
  EXPECT_EQ(tally.failed, 3u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"throws_other",
       "assertion `throws<std::invalid_argument>(callable)` failed\n  thrown: "
       "std::runtime_error\n    what: \"boom\"\n" + std::string(hint)},
      {"fail_here", "stopped here\n"},
      {"ne_fails", "assertion `left != right` failed\n  left: \"a\"\n right: \"a\"\n"}};
  for (const auto& [name, tail] : expected) {
    const auto result = recorder.result_of(name);
    ASSERT_TRUE(result) << name;
    EXPECT_EQ(result->outcome, Outcome::failed) << name;
    const std::string head = "\nthread '" + name + "' (";
    EXPECT_EQ(result->output.substr(0, head.size()), head) << result->output;
    // The report's location line ends with ":\n"; the message follows it.
    const std::size_t message_at = result->output.find(":\n") + 2;
    EXPECT_EQ(result->output.substr(message_at), tail) << result->output;
    EXPECT_EQ(result->output.find("failed at"), result->output.rfind("failed at"));
  }
}

std::size_t frame_lines(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\n   "); at != std::string::npos;
       at = text.find("\n   ", at + 1)) {
    ++n;
  }
  return n;
}

std::string traced_output(const char* setting) {
  static constexpr std::array table{make("traced", fail_body)};
  FakeEnvironment env;
  env.set("CASEWORK_BACKTRACE", setting);
  checks::FailureReports reports(env);
  checks::ThreadNumbering numbers;
  ExecServices s;
  s.environment = &env;
  s.reports = &reports;
  s.numbers = &numbers;
  RecordingReporter recorder;
  std::vector<SelectedCase> selected{{&table[0], false}};
  EXPECT_TRUE(execute(selected, ExecConfig{}, s, recorder));
  return recorder.result_of("traced")->output;
}

TEST(ExecutorBacktrace, WithTheSettingTheReportCarriesAStackTraceInsteadOfTheHint) {
  const std::string message = "assertion `left == right` failed\n  left: 1\n right: 2\n";
  const std::string short_trace = traced_output("1");
  const std::string head = "\nthread 'traced' (2) failed at ";
  ASSERT_EQ(short_trace.substr(0, head.size()), head);
  const std::size_t trace_at = short_trace.find(message + "stack backtrace:\n");
  ASSERT_NE(trace_at, std::string::npos) << short_trace;
  EXPECT_EQ(short_trace.find("note: run with"), std::string::npos);
  EXPECT_NE(short_trace.find("CASEWORK_BACKTRACE=full"), std::string::npos) << short_trace;

  const std::string full_trace = traced_output("full");
  EXPECT_EQ(full_trace.find("CASEWORK_BACKTRACE=full"), std::string::npos) << full_trace;
  // The short trace keeps the frames of the body and its check, the full one every frame.
  EXPECT_GE(frame_lines(short_trace), 1u) << short_trace;
  EXPECT_GT(frame_lines(full_trace), frame_lines(short_trace) + 2) << full_trace;
}

TEST_F(ExecutorTest, CheckLocationIsTheCallSiteByDefault) {
  static constexpr auto body = [] { casework::check(false, "stop"); };
  static const int line = __LINE__ - 1;
  static constexpr std::array table{make("located", +body)};
  run(table);
  const std::string prefix = "\nthread 'located' (2) failed at " +
                             testing::host(std::source_location::current().file_name()) + ":" +
                             std::to_string(line) + ":";
  const std::string output = recorder.result_of("located")->output;
  EXPECT_EQ(output.substr(0, prefix.size()), prefix) << output;
}

TEST_F(ExecutorTest, ExceptionEscapingTheBodyFailsTheCaseWithItsText) {
  static constexpr std::array table{make("thrower", throw_body),
                                    make("int_thrower", throw_int_body)};
  const Tally tally = run(table);
  EXPECT_EQ(tally.failed, 2u);
  // The message names the exception's type before its what().
  EXPECT_EQ(recorder.result_of("thrower")->output,
            "\nthread 'thrower' (2) failed at " + testing::host("tests/unit/exec/executor_test.cpp") +
                ":10:4:\nthe case threw std::runtime_error: boom\n" + std::string(hint));
  EXPECT_EQ(recorder.result_of("int_thrower")->output,
            "\nthread 'int_thrower' (3) failed at " + testing::host("tests/unit/exec/executor_test.cpp") +
                ":10:4:\n"
                "the case threw int (not a std::exception)\n");
}

// An exception whose what() gives no text at all.
struct NullWhat : std::exception {
  [[nodiscard]] const char* what() const noexcept override { return nullptr; }
};

TEST_F(ExecutorTest, ExceptionWhoseWhatIsNullSaysSo) {
  static constexpr auto body = [] { throw NullWhat(); };
  static constexpr std::array table{make("null_what", +body)};
  const Tally tally = run(table);
  EXPECT_EQ(tally.failed, 1u);
  EXPECT_EQ(recorder.result_of("null_what")->output,
            "\nthread 'null_what' (2) failed at " +
                testing::host("tests/unit/exec/executor_test.cpp") +
                ":10:4:\nthe case threw casework::exec::(anonymous namespace)::NullWhat, a std::exception "
                "whose what() is a null pointer\n" +
                std::string(hint));
}

struct ExpectedFailureCase {
  const char* label;
  CaseBody body;
  std::optional<std::string_view> required;
  Outcome outcome;
  std::string output_tail;  // what the captured output ends with
};

class ExpectedFailures : public ExecutorTest,
                         public ::testing::WithParamInterface<ExpectedFailureCase> {};

TEST_P(ExpectedFailures, PassOnlyByFailingTheRightWay) {
  static Case c;
  c = make("should_fail_case", GetParam().body);
  c.expected_failure = ExpectedFailure{true, GetParam().required};
  const std::vector<SelectedCase> selected{{&c, false}};
  ASSERT_TRUE(execute(selected, config, services(), recorder));
  const auto result = recorder.result_of("should_fail_case");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, GetParam().outcome);
  const std::string& tail = GetParam().output_tail;
  ASSERT_GE(result->output.size(), tail.size()) << result->output;
  EXPECT_EQ(result->output.substr(result->output.size() - tail.size()), tail);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ExpectedFailures,
    ::testing::Values(
        ExpectedFailureCase{"any_failure", needle_body, std::nullopt, Outcome::ok,
                            "a needle in the message\n" + std::string(hint)},
        ExpectedFailureCase{"text_found", needle_body, "needle", Outcome::ok,
                            "a needle in the message\n" + std::string(hint)},
        ExpectedFailureCase{"exception_text_found", throw_body, "boo", Outcome::ok,
                            "boom\n" + std::string(hint)},
        // Soft failures alone fail the case; any one of them may hold the text.
        ExpectedFailureCase{"soft_failures", soft_body, std::nullopt, Outcome::ok,
                            "a needle\n"},
        ExpectedFailureCase{"text_in_a_later_soft_failure", soft_body, "needle", Outcome::ok,
                            "a needle\n"},
        ExpectedFailureCase{
            "text_missing", needle_body, "haystack", Outcome::failed,
            "\nthread 'should_fail_case' (2) failed at " +
                testing::host("tests/unit/exec/executor_test.cpp") +
                ":10:4:\n"
                "test failed, but its failure message did not contain the expected text\n"
                "  failure message: \"a needle in the message\"\n"
                "    expected text: \"haystack\"\n"},
        ExpectedFailureCase{"no_failure", pass_body, std::nullopt, Outcome::failed,
                            "\nthread 'should_fail_case' (2) failed at " +
                                testing::host("tests/unit/exec/executor_test.cpp") +
                                ":10:4:\n"
                                "test did not fail as expected\n" +
                                std::string(hint)}),
    [](const auto& p) { return std::string(p.param.label); });

void skip_body() {
  const std::string built = "released on the way out";
  casework::skip("no network here");
}

TEST_F(ExecutorTest, ASkippedCaseIsIgnoredWithItsReasonEvenWhenItShouldFail) {
  static Case should_fail = make("skip_should_fail", skip_body);
  should_fail.expected_failure = ExpectedFailure{true, std::nullopt};
  static const std::array table{make("skip_plain", skip_body), should_fail};
  const Tally tally = run(table);
  for (const char* name : {"skip_plain", "skip_should_fail"}) {
    const auto result = recorder.result_of(name);
    ASSERT_TRUE(result) << name;
    EXPECT_EQ(result->outcome, Outcome::ignored) << name;
    EXPECT_EQ(result->message, "no network here") << name;
    EXPECT_EQ(result->output, "") << name;
  }
  EXPECT_EQ(tally.ignored, 2u);
  EXPECT_EQ(tally.failed + tally.passed, 0u);
}

TEST_F(ExecutorTest, FailFastInASerialRunStartsNothingAfterTheFirstFailure) {
  static constexpr std::array table{make("one", pass_body), make("two", fail_body),
                                    make("three", pass_body)};
  config.fail_fast = true;
  const Tally tally = run(table);
  EXPECT_EQ(recorder.sequence(),
            (std::vector<std::string>{"run start", "start one", "result one ok", "start two",
                                      "result two failed", "run finish"}));
  EXPECT_EQ(tally.total, 3u);
  EXPECT_EQ(tally.passed + tally.failed, 2u);
}

TEST_F(ExecutorTest, FailFastInAParallelRunFinishesWithoutWaitingForRunningCases) {
  static constexpr std::array table{make("held", held_body), make("failing", fail_body),
                                    make("never", pass_body)};
  config.workers = 2;
  config.fail_fast = true;
  g_release = false;
  g_released_done = false;
  const Tally tally = run(table);
  EXPECT_EQ(recorder.sequence(),
            (std::vector<std::string>{"run start", "start held", "start failing",
                                      "result failing failed", "run finish"}));
  EXPECT_EQ(tally.failed, 1u);
  EXPECT_EQ(tally.passed, 0u);
  EXPECT_FALSE(g_released_done.load());
  // The case left running ends on its own; nobody waits for its result.
  g_release = true;
  while (!g_released_done.load()) std::this_thread::sleep_for(1ms);
}

void held_writer_body() {
  while (!g_release.load()) std::this_thread::sleep_for(1ms);
  std::cout << "after its case was left running\n" << std::flush;
  g_released_done = true;
}

TEST_F(ExecutorTest, ACaseThreadLeftRunningWritesStrayOutputOnceItsCaseIsReported) {
  static constexpr std::array table{make("held", held_writer_body), make("failing", fail_body)};
  config.workers = 2;
  config.fail_fast = true;
  g_release = false;
  g_released_done = false;
  EXPECT_EQ(run(table).stray_output, "");
  g_release = true;
  while (!g_released_done.load()) std::this_thread::sleep_for(1ms);
  static constexpr std::array quiet{make("quiet", pass_body)};
  EXPECT_EQ(run(quiet).stray_output, "after its case was left running\n");
}

void long_case_body() {
  casework::check(g_recorder->wait_for("result quick ok"), "quick never ended");
  g_clock->advance(61s);
  casework::check(g_recorder->wait_for("long running long_case"), "no warning");
  g_clock->advance(200s);
  std::this_thread::sleep_for(20ms);
}

TEST_F(ExecutorTest, ParallelCaseGetsTheLongRunningWarningOnceAfterSixtySeconds) {
  static constexpr std::array table{make("long_case", long_case_body), make("quick", pass_body)};
  config.workers = 2;
  run(table);
  EXPECT_EQ(
      recorder.sequence(),
      (std::vector<std::string>{"run start", "start long_case", "start quick", "result quick ok",
                                "long running long_case", "result long_case ok", "run finish"}));
}

void serial_long_body() {
  g_clock->advance(61s);
  std::this_thread::sleep_for(20ms);
}

TEST_F(ExecutorTest, SerialRunHasNoLongRunningWarning) {
  static constexpr std::array table{make("serial_long", serial_long_body)};
  run(table);
  EXPECT_EQ(recorder.sequence(), (std::vector<std::string>{"run start", "start serial_long",
                                                           "result serial_long ok", "run finish"}));
}

struct TimingCase {
  const char* label;
  std::chrono::nanoseconds takes;
  CaseKind kind;
  bool ensure;
  Outcome outcome;
};

class Timing : public ExecutorTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(Timing, ExecutionTimeAndTheCriticalTimeOfTheKind) {
  static Case c;
  c = make("timed", advance_body, GetParam().kind);
  g_advance = GetParam().takes;
  TimeOptions time;
  time.error_on_excess = GetParam().ensure;
  config.time_options = time;
  const std::vector<SelectedCase> selected{{&c, false}};
  ASSERT_TRUE(execute(selected, config, services(), recorder));
  const auto result = recorder.result_of("timed");
  EXPECT_EQ(result->outcome, GetParam().outcome);
  EXPECT_EQ(result->exec_time, GetParam().takes);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, Timing,
    ::testing::Values(
        TimingCase{"integration_at_critical", 1000ms, CaseKind::integration, true,
                   Outcome::time_limit_failure},
        TimingCase{"integration_below", 999ms, CaseKind::integration, true, Outcome::ok},
        TimingCase{"unit_at_critical", 100ms, CaseKind::unit, true, Outcome::time_limit_failure},
        TimingCase{"example_below", 600ms, CaseKind::example, true, Outcome::ok},
        TimingCase{"report_only", 5000ms, CaseKind::integration, false, Outcome::ok}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(ExecutorTest, WithoutTimeOptionsNoCaseHasAnExecutionTime) {
  static constexpr std::array table{make("untimed", pass_body)};
  run(table);
  EXPECT_FALSE(recorder.result_of("untimed")->exec_time.has_value());
}

TEST_F(ExecutorTest, EveryCaseThatRunsHasItsRealTimeWithOrWithoutTimeOptions) {
  static constexpr std::array table{make("advancing", advance_body),
                                    make("skipped", pass_body)};
  static Case ignored;
  ignored = table[1];
  ignored.ignore = true;
  g_advance = 250ms;
  const std::vector<SelectedCase> selected{{&table[0], false}, {&ignored, true}};
  ASSERT_TRUE(execute(selected, config, services(), recorder));
  EXPECT_EQ(recorder.completed_of("advancing")->elapsed, 250ms);
  EXPECT_FALSE(recorder.result_of("advancing")->exec_time.has_value());
  EXPECT_EQ(recorder.completed_of("skipped")->elapsed, 0ns);
}

struct RecordCase {
  const char* label;
  CaseBody body;
  bool should_fail;
  bool capture;
  std::string message;
};

class FailureRecords : public ExecutorTest, public ::testing::WithParamInterface<RecordCase> {};

// The record holds exactly the reports the case's thread wrote, whether or
// not they were captured, and the case's one message.
TEST_P(FailureRecords, KeepTheReportsOfTheCaseThreadAndTheCaseMessage) {
  static Case c;
  c = make("recorded", GetParam().body);
  c.expected_failure.expected = GetParam().should_fail;
  config.capture = GetParam().capture;
  const std::vector<SelectedCase> selected{{&c, false}};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(execute(selected, config, services(), recorder));
  const std::string console = ::testing::internal::GetCapturedStderr();
  const auto result = recorder.completed_of("recorded");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->failure.message, GetParam().message);
  EXPECT_EQ(result->outcome, GetParam().message.empty() ? Outcome::ok : Outcome::failed);
  const std::string& written = GetParam().capture ? result->output : console;
  EXPECT_EQ(result->failure.reports, written);
  if (!GetParam().message.empty()) {
    EXPECT_NE(written.find("thread 'recorded' (2) failed at "), std::string::npos) << written;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FailureRecords,
    ::testing::Values(
        RecordCase{"check", fail_body, false, true,
                   "assertion `left == right` failed\n  left: 1\n right: 2"},
        RecordCase{"check_uncaptured", fail_body, false, false,
                   "assertion `left == right` failed\n  left: 1\n right: 2"},
        RecordCase{"exception", throw_body, false, true, "the case threw std::runtime_error: boom"},
        RecordCase{"passing", pass_body, false, true, ""},
        // Several reports: the first one's message, and how many followed.
        RecordCase{"soft", soft_body, false, true,
                   "assertion `left == right` failed\n  left: 1\n right: 2\n(and 1 more failure)"},
        RecordCase{"soft_then_fatal", soft_then_fatal_body, false, false,
                   "assertion `left < right` failed\n  left: 2\n right: 1\n(and 1 more failure)"},
        RecordCase{"independent_sections", independent_section_body, false, true,
                   "assertion `left == right` failed\n  left: 1\n right: 2\n(and 2 more failures)"},
        // The harness's verdict is the last report: it follows the check's own.
        RecordCase{"did_not_fail", pass_body, true, true, "test did not fail as expected"}),
    [](const auto& p) { return std::string(p.param.label); });

// Each report names the section it stands in; an independent section's fatal
// failure or exception ends only that section, and the body goes on.
TEST_F(ExecutorTest, IndependentSectionsEndAloneAndTheirReportsNameThem) {
  static constexpr std::array table{make("sections", independent_section_body)};
  const Tally tally = run(table);
  EXPECT_EQ(tally.failed, 1u);
  const std::string output = recorder.result_of("sections")->output;
  const std::string at = "\nthread 'sections' (2) failed at " +
                         testing::host(std::source_location::current().file_name()) + ":";
  const std::vector<std::string> expected_pieces{
      "assertion `left == right` failed\n  left: 1\n right: 2\nsection: first\n" +
          std::string(hint),
      "the section threw std::runtime_error: in the second\nsection: second\n",
      "after the sections\n"};
  std::size_t from = 0;
  for (const std::string& piece : expected_pieces) {
    const std::size_t head = output.find(at, from);
    ASSERT_NE(head, std::string::npos) << output;
    const std::size_t body = output.find(":\n", head + at.size()) + 2;
    const std::size_t next = output.find(at, body);
    EXPECT_EQ(output.substr(body, next == std::string::npos ? std::string::npos : next - body),
              piece);
    from = body;
  }
}

TEST_F(ExecutorTest, BenchWithoutTestReportsEveryTestIgnoredButRunsBenchmarks) {
  static constexpr std::array tests{make("a_test", fail_body)};
  static constexpr Case bench = [] {
    Case c = make("a_bench", pass_body);
    c.bench = true;
    return c;
  }();
  std::vector<SelectedCase> selected = select(tests);
  selected.push_back({&bench, false});
  config.run_tests = false;
  ASSERT_TRUE(execute(selected, config, services(), recorder));
  EXPECT_EQ(recorder.sequence(),
            (std::vector<std::string>{"run start", "start a_test", "result a_test ignored",
                                      "start a_bench", "result a_bench ok", "run finish"}));
}

TEST_F(ExecutorTest, AtTheThreadLimitTheCaseRunsOnTheMainThread) {
  static constexpr std::array table{make("on_main", record_thread_body),
                                    make("fails_on_main", fail_body)};
  testing::RefusingThreads threads(true, "Resource temporarily unavailable");
  ExecServices s = services();
  s.threads = &threads;
  const auto selected = select(table);
  const auto tally = execute(selected, config, s, recorder);
  ASSERT_TRUE(tally);
  EXPECT_EQ(g_body_thread, std::this_thread::get_id());
  EXPECT_EQ(tally->passed, 1u);
  EXPECT_EQ(tally->failed, 1u);
  EXPECT_EQ(threads.refused, 2);
  const std::string output = recorder.result_of("fails_on_main")->output;
  EXPECT_EQ(output.substr(0, 34), "\nthread 'fails_on_main' (1) failed");
}

TEST_F(ExecutorTest, InAParallelRunACaseOnTheMainThreadIsReportedBeforeTheNextStarts) {
  // Under a supervising parent a crash of the next case on the main thread
  // ends the process: every case before it must have shown its result.
  static constexpr std::array table{make("one", pass_body), make("two", fail_body),
                                    make("three", pass_body)};
  testing::RefusingThreads threads(true, "Resource temporarily unavailable");
  ExecServices s = services();
  s.threads = &threads;
  config.workers = 4;
  const auto selected = select(table);
  ASSERT_TRUE(execute(selected, config, s, recorder));
  EXPECT_EQ(recorder.sequence(),
            (std::vector<std::string>{"run start", "start one", "result one ok", "start two",
                                      "result two failed", "start three", "result three ok",
                                      "run finish"}));
}

TEST_F(ExecutorTest, AnyOtherThreadRefusalStopsTheRun) {
  static constexpr std::array table{make("refused", pass_body), make("later", pass_body)};
  testing::RefusingThreads threads(false, "Invalid argument");
  ExecServices s = services();
  s.threads = &threads;
  const auto selected = select(table);
  const auto tally = execute(selected, config, s, recorder);
  ASSERT_FALSE(tally);
  EXPECT_EQ(tally.error().message, "failed to spawn thread to run test: Invalid argument");
  EXPECT_EQ(recorder.sequence(), (std::vector<std::string>{"run start", "start refused"}));
}

TEST_F(ExecutorTest, AStoppedRunHandsBackTheTallySoFar) {
  static constexpr Case skipped = [] {
    Case c = make("skipped", pass_body);
    c.ignore = true;
    return c;
  }();
  static constexpr Case refused = make("refused", pass_body);
  testing::RefusingThreads threads(false, "Invalid argument");
  ExecServices s = services();
  s.threads = &threads;
  const std::vector<SelectedCase> selected{{&skipped, true}, {&refused, false}};
  config.filtered_out = 4;
  const auto tally = execute(selected, config, s, recorder);
  ASSERT_FALSE(tally);
  EXPECT_EQ(tally.error().tally.total, 2u);
  EXPECT_EQ(tally.error().tally.ignored, 1u);
  EXPECT_EQ(tally.error().tally.filtered_out, 4u);
}

// Where each case stood: its start on the executor's clock, counted like the
// suite time, and its worker slot.
TEST_F(ExecutorTest, SerialCasesStartOneAfterTheOtherInTheFirstSlot) {
  static constexpr std::array table{make("first", advance_body), make("second", advance_body),
                                    make("third", advance_body)};
  g_advance = 250ms;
  clock.advance(1s);
  config.suite_start = 400ms;
  run(table);
  EXPECT_EQ(recorder.start()->at, 400ms);
  for (const auto& [name, started] : {std::pair{"first", 1000ms}, std::pair{"second", 1250ms},
                                      std::pair{"third", 1500ms}}) {
    const CompletedCase c = *recorder.completed_of(name);
    EXPECT_EQ(c.started, started) << name;
    EXPECT_EQ(c.elapsed, 250ms) << name;
    EXPECT_EQ(c.lane, 0u) << name;
    EXPECT_FALSE(c.crashed) << name;
  }
}

// Returns once `g_barrier` cases run at the same time (or after a long wait).
std::atomic<int> g_at_barrier{0};
int g_barrier = 0;
void barrier_body() {
  const int arrived = ++g_at_barrier;
  const int round_end = ((arrived - 1) / g_barrier + 1) * g_barrier;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (g_at_barrier.load() < round_end && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
}

TEST_F(ExecutorTest, CasesRunningAtOnceHoldDifferentSlotsBelowTheWorkerCount) {
  static constexpr std::array table{make("a", barrier_body), make("b", barrier_body),
                                    make("c", barrier_body), make("d", barrier_body),
                                    make("e", barrier_body), make("f", barrier_body)};
  g_at_barrier = 0;
  g_barrier = 3;
  config.workers = 3;
  run(table);
  // a, b and c run together, then d, e and f: each three fill the three slots.
  for (const auto& round : {std::array{"a", "b", "c"}, std::array{"d", "e", "f"}}) {
    std::vector<std::size_t> lanes;
    for (const char* name : round) lanes.push_back(recorder.completed_of(name)->lane);
    std::ranges::sort(lanes);
    EXPECT_EQ(lanes, (std::vector<std::size_t>{0, 1, 2})) << round[0];
  }
}

class CountingEnvironment final : public Environment {
 public:
  explicit CountingEnvironment(std::optional<std::string> stack) : stack_(std::move(stack)) {}
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    if (name == os::case_stack_setting) ++reads;
    return name == os::case_stack_setting ? stack_ : std::nullopt;
  }
  mutable int reads = 0;

 private:
  std::optional<std::string> stack_;
};

TEST_F(ExecutorTest, CaseStackSettingIsReadOnceWhenTheFirstCaseThreadStarts) {
  static constexpr std::array table{make("s1", pass_body), make("s2", pass_body),
                                    make("s3", pass_body)};
  CountingEnvironment counting("4194304");
  ExecServices s = services();
  s.environment = &counting;
  auto selected = select(table);
  ASSERT_TRUE(execute(selected, config, s, recorder));
  EXPECT_EQ(counting.reads, 1);

  CountingEnvironment untouched("4194304");
  s.environment = &untouched;
  for (SelectedCase& c : selected) c.ignore = true;
  RecordingReporter other;
  ASSERT_TRUE(execute(selected, config, s, other));
  EXPECT_EQ(untouched.reads, 0);
}

TEST_F(ExecutorTest, BrokenOutputEndsTheRunLikeFailFast) {
  static constexpr std::array table{make("first", pass_body), make("second", pass_body)};
  ExecServices s = services();
  int events = 0;
  s.output_ok = [&events] { return ++events < 3; };  // run start, case start, then broken
  const auto selected = select(table);
  ASSERT_TRUE(execute(selected, config, s, recorder));
  EXPECT_EQ(recorder.sequence(), (std::vector<std::string>{"run start", "start first",
                                                           "result first ok", "run finish"}));
}

TEST_F(ExecutorTest, SuiteTimeRunsFromTheGivenStartToTheLastResult) {
  static constexpr std::array table{make("advancing", advance_body)};
  g_advance = 250ms;
  clock.advance(1s);
  config.suite_start = 900ms;
  const Tally tally = run(table);
  EXPECT_EQ(tally.suite_time, 350ms);
}

}  // namespace
}  // namespace casework::exec
