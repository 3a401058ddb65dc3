// The executor through a recording reporter: event order, capture, outcomes, fail-fast, warnings.
#include "exec/executor.hpp"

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

#include "casework/casework.hpp"
#include "checks/failure_report.hpp"
#include "executor_rig.hpp"
#include "fake_threads.hpp"
#include "os/stack_size.hpp"
#include "os/thread.hpp"
#include "recording_reporter.hpp"
#include "support/child_program.hpp"
#include "support/host_path.hpp"

namespace executor {
namespace {

using namespace casework;
using namespace casework::exec;
using namespace std::chrono_literals;
using testing::Event;
using testing::ExecutorRig;
using testing::fact_line;
using testing::fail_body;
using testing::g_fail_at;
using testing::hint;
using testing::make;
using testing::pass_body;
using testing::RecordingReporter;

// The executor's child program, for the runs that write to the process's own
// console or stray output: a case of this program cannot watch those, which it
// shares with the harness running it and with every case running beside it.
// Runs it with `words` (the scenario and its arguments).
testing::ProgramRun run_console_child(std::vector<std::string> words) {
  // The child's path comes from the build through a macro and is resolved next to this program, so
  // the two have to be built into places that beside_this_program can relate to each other.
  testing::ProgramRun run = testing::run_program(
      testing::beside_this_program(CASEWORK_EXEC_EXECUTOR_CONSOLE_CHILD), words);
  // A fatal check: a run with a problem ends the calling case here, and callers compare status,
  // out and err only when there was none.
  casework::eq(run.problem, std::string());
  return run;
}

// The cases of this file take turns: their case bodies share the globals below
// (and one run's stray output could be taken by another's end).
std::mutex g_one_at_a_time;

// Shared with the case bodies, which take no arguments.
RecordingReporter* g_recorder = nullptr;
// Points into the Executor that holds the turn, as g_recorder does. Both are set again by the next
// Executor, so a body may use them only while the run that started it has its Executor alive.
FakeClock* g_clock = nullptr;
// How far advance_body moves the fake clock. The Executor constructor does not reset it, so a case
// that uses advance_body sets it before its run.
std::chrono::nanoseconds g_advance{0};
// How many counting bodies are inside their body at this moment. counted_body and alone_body both
// raise and lower it.
std::atomic<int> g_running{0};
// The highest value of g_running that a counted_body saw. alone_body leaves it untouched, so in a
// run that mixes the two it speaks for the counted bodies.
std::atomic<int> g_most_running{0};
// A real-time deadline, not one of the fake clock. The constructor does not reset it, so a case
// with counted_body in its table sets it just before the run; with a deadline already past,
// counted_body does not wait for company at all.
std::chrono::steady_clock::time_point g_company_until;
// Written by record_thread_body on whichever thread runs it, and read by the case after execute()
// has returned.
std::thread::id g_body_thread;

// A run of the executor on fakes, its turn taken.
struct Executor : ExecutorRig {
  // The lock member `turn` is initialised before this body runs, so the globals are written with
  // the mutex already held. Moving these assignments ahead of the lock would let one case redirect
  // the globals while another case's bodies still use them.
  Executor() {
    g_recorder = &recorder;
    g_clock = &clock;
    g_running = 0;
    g_most_running = 0;
  }

  // A stopped run is noted as a soft failure and gives an empty Tally, so the calling case still
  // goes on to its comparisons and shows what the recorder saw. Cases that expect a stop, or need
  // other services, call execute() directly.
  Tally run(std::span<const Case> table) {
    auto tally = execute(table);
    casework::soft::check(tally.has_value(), "the run stopped");
    return tally ? *tally : Tally{};
  }

  // Held for the whole life of the Executor. The mutex is not recursive, so a case makes one
  // Executor and does not lock g_one_at_a_time itself as well.
  std::lock_guard<std::mutex> turn{g_one_at_a_time};
};

// Two soft failures and a passing soft check: the body runs to its end.
void soft_body() {
  // The order carries meaning for the tables below: the first failure supplies the message of the
  // failure record, while the text "needle" stands only in the second, which is also the end of
  // the output.
  casework::soft::eq(1, 2);
  casework::soft::eq(3, 3);
  casework::soft::check(false, "a needle");
}
// A fatal failure inside an independent section ends that section only.
void independent_section_body() {
  // Ends its section at the failed eq, and the body goes on to the next section, whose exception
  // is held back in the same way.
  casework::section("first", casework::independent, [] { casework::eq(1, 2); });
  casework::section("second", casework::independent,
                    [] { throw std::runtime_error("in the second"); });
  // Reached although both sections failed. It is the third report of the body, which is why the
  // record of this body counts "and 2 more failures".
  casework::check(false, "after the sections");
}
void needle_body() { casework::check(false, "a needle in the message"); }
void throw_body() { throw std::runtime_error("boom"); }
void throw_int_body() { throw 42; }
void record_thread_body() { g_body_thread = std::this_thread::get_id(); }
// Nothing else moves the fake clock during such a case, so the time the executor measures for it
// is exactly g_advance, whatever the machine's speed.
void advance_body() { g_clock->advance(g_advance); }

// Counts the cases running at once. Until two have run at once, and at most until
// g_company_until, each waits for another to start: short cases that merely happen to run one
// after the other do not make a run that keeps several going look like a serial one.
void counted_body() {
  // Counts this case in and keeps the count it saw. With three running, the third to arrive gets 3
  // here even if another leaves straight after.
  const int now = ++g_running;
  int most = g_most_running.load();
  // Raises the maximum without a lock. A failed exchange loads the current value into `most`: with
  // now = 3 and most = 1, another thread storing 2 makes the loop try again and store 3, while
  // another storing 4 ends it with nothing to write.
  while (now > most && !g_most_running.compare_exchange_weak(most, now)) {
  }
  // The maximum is compared, not g_running, so a case that starts after two have already met goes
  // straight on instead of waiting for company again.
  while (g_most_running.load() < 2 && std::chrono::steady_clock::now() < g_company_until) {
    std::this_thread::sleep_for(1ms);
  }
  // Stays counted a little longer, so that cases beyond the allowed number, if the executor
  // started them, would have time to overlap and show in the maximum.
  std::this_thread::sleep_for(2ms);
  --g_running;
}

// Finishes only after the case "fast" has been reported.
void slow_body() { casework::check(g_recorder->wait_for("result fast ok"), "fast never ended"); }

// Runs three table cases with an ignored one among them and checks the same run from three sides:
// the order of events, the facts given at the run's start, and the tally, both as returned and as
// handed to the reporter.
TC(serial_run_reports_each_case_between_its_start_and_the_next_start) {
  Executor x;
  static constexpr std::array table{make("alpha", pass_body), make("beta", fail_body),
                                    make("gamma", pass_body)};
  // Static because the selection holds a pointer to the case, not a copy. The lambda sets `ignore`
  // at compile time, as make() has no parameter for it.
  static constexpr Case skipped = [] {
    Case c = make("delta", pass_body);
    c.ignore = true;
    return c;
  }();
  std::vector<SelectedCase> selected = x.select(table);
  // Third place, between beta and gamma, so that the sequence shows an ignored case getting its
  // start and result in its own position and not in a group at either end.
  selected.insert(selected.begin() + 2, SelectedCase{&skipped, true});
  x.config.shuffle_seed = 99;
  x.config.filtered_out = 3;
  const auto tally = execute(selected, x.config, x.services(), x.recorder);
  // Fatal, since everything below reads through `tally`.
  casework::check(tally.has_value(), "the run stopped");
  casework::soft::eq(
      x.recorder.sequence(),
      std::vector<std::string>{"run start", "start alpha", "result alpha ok", "start beta",
                               "result beta failed", "start delta", "result delta ignored",
                               "start gamma", "result gamma ok", "run finish"});
  casework::check(x.recorder.start().has_value(), "no run start");
  // Three cases from the table and the ignored one. The 3 filtered out are not part of the
  // selection and are counted apart.
  casework::soft::eq(x.recorder.start()->selected, 4u);
  casework::soft::eq(x.recorder.start()->shuffle_seed, 99u);
  casework::soft::eq(tally->total, 4u);
  casework::soft::eq(tally->passed, 2u);
  casework::soft::eq(tally->failed, 1u);
  casework::soft::eq(tally->ignored, 1u);
  casework::soft::eq(tally->filtered_out, 3u);
  // Fatal, so that the index on the next line is in range. The same holds for passing_outputs,
  // which lists alpha and then gamma: passing cases are kept there even when they wrote nothing.
  casework::eq(tally->failures.size(), 1u);
  casework::soft::eq(tally->failures[0].desc->name, "beta");
  casework::eq(tally->passing_outputs.size(), 2u);
  casework::soft::eq(tally->passing_outputs[1].desc->name, "gamma");
  casework::check(x.recorder.tally().has_value(), "no run finish");
  casework::soft::eq(x.recorder.tally()->failed, 1u);
}

TC(every_serial_case_runs_on_a_thread_of_its_own) {
  Executor x;
  static constexpr std::array table{make("on_thread", record_thread_body)};
  // Starts from the calling thread's own id. A body that never ran and a body that ran on this
  // thread would then both leave the two ids equal and fail the check.
  g_body_thread = std::this_thread::get_id();
  x.run(table);
  casework::soft::ne(g_body_thread, std::this_thread::get_id());
}

// A case that runs a while has the next case's thread started during it, and
// that thread waits for its case; the cases and their threads stay as
// without it.
std::vector<std::string> g_os_names;
// Together with g_os_names and g_bodies_on_thread this gets one entry for each call of
// note_thread, in the order of the calls. The cases clear all three before a run, as they outlive
// it.
std::vector<std::thread::id> g_threads;
std::vector<int> g_bodies_on_thread;
// Starts at 0 on each new thread, so the first body on a thread notes 1. A 2 in g_bodies_on_thread
// would mean that a thread had been used for a second case.
thread_local int t_bodies = 0;

// Guards the three vectors, because in a parallel run two bodies can note their threads at the
// same time.
std::mutex g_noting;

// Records which thread runs the body and then writes a failure report. The report makes the case
// fail, so cases with a noting body are expected as "failed" in the sequences below.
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
  checks::report_failure("noted", {testing::here_file, 1, 1});
}
// The real pause gives the executor time to start the next case's thread while this one still
// runs. Without it the situation of a thread started ahead might not come up.
void slow_noting_body() {
  std::this_thread::sleep_for(5ms);
  note_thread();
}
void fast_noting_body() { note_thread(); }
// Leaves time for the next thread to be started ahead and then fails, which puts the fail-fast
// stop at a moment when that thread may already be waiting.
void slow_failing_body() {
  std::this_thread::sleep_for(5ms);
  casework::check(false, "slow and failing");
}

// Slow and fast cases alternate so that some threads have time to be started ahead. Names, numbers
// and the one-body-per-thread rule must come out the same for both kinds.
TC(each_serial_case_has_a_fresh_named_numbered_thread_also_when_started_ahead) {
  Executor x;
  static constexpr std::array table{make("slow_a", slow_noting_body), make("skipped_b", pass_body),
                                    make("fast_c", fast_noting_body),
                                    make("slow_d", slow_noting_body),
                                    make("fast_e", fast_noting_body)};
  auto selected = x.select(table);
  // Set on the selected entry, while the Case itself keeps ignore = false: the executor goes by
  // the selection.
  selected[1].ignore = true;
  g_os_names.clear();
  g_threads.clear();
  g_bodies_on_thread.clear();
  casework::check(execute(selected, x.config, x.services(), x.recorder).has_value(),
                  "the run stopped");
  casework::soft::eq(
      x.recorder.sequence(),
      std::vector<std::string>{"run start", "start slow_a", "result slow_a failed",
                               "start skipped_b", "result skipped_b ignored", "start fast_c",
                               "result fast_c failed", "start slow_d", "result slow_d failed",
                               "start fast_e", "result fast_e failed", "run finish"});
#if defined(__linux__)
  casework::soft::eq(g_os_names, std::vector<std::string>{"slow_a", "fast_c", "slow_d", "fast_e"});
#endif
  // Four entries for five cases, since the ignored one has no body run. Each 1 means the first
  // body on its thread.
  casework::soft::eq(g_bodies_on_thread, std::vector<int>{1, 1, 1, 1});
  for (const std::thread::id id : g_threads) casework::soft::ne(id, std::this_thread::get_id());
  // Numbered in the order the cases start, one after the other.
  const auto number_of = [&](std::string_view name) {
    // A context line is attached to failures inside its scope, which tells apart the four calls of
    // this lambda.
    const casework::context of("the case ", name);
    const auto result = x.recorder.result_of(name);
    casework::soft::check(result.has_value(), "no result");
    const std::string output = result ? result->output : std::string();
    const casework::context written("its output: ", output);
    const std::string head = "\nthread '" + std::string(name) + "' (";
    casework::soft::eq(output.substr(0, head.size()), head);
    // The digits follow the opening bracket and stoull stops at the closing one: "\nthread
    // 'slow_a' (2) failed at" gives 2.
    return std::stoull(output.substr(head.size()));
  };
  const auto first = number_of("slow_a");
  // The ignored case stands between these two in the table and takes no number, so fast_c is
  // exactly one after slow_a.
  casework::soft::eq(number_of("fast_c"), first + 1);
  casework::soft::eq(number_of("slow_d"), first + 2);
  casework::soft::eq(number_of("fast_e"), first + 3);
}

// The same rules with two workers. Results can come in different orders here, so the names are
// taken from the start events and the numbers are compared in that order.
TC(each_parallel_case_has_a_fresh_thread_numbered_as_it_starts) {
  Executor x;
  static constexpr std::array table{
      make("p_slow_a", slow_noting_body), make("p_slow_b", slow_noting_body),
      make("p_fast_c", fast_noting_body), make("p_slow_d", slow_noting_body),
      make("p_fast_e", fast_noting_body)};
  x.config.workers = 2;
  g_os_names.clear();
  g_threads.clear();
  g_bodies_on_thread.clear();
  const Tally tally = x.run(table);
  // The noting bodies contain no failing check; the report each of them writes is enough to fail
  // its case.
  casework::soft::eq(tally.failed, 5u);  // each wrote its "noted" report
  casework::soft::eq(g_bodies_on_thread, std::vector<int>(5, 1));
  for (const std::thread::id id : g_threads) casework::soft::ne(id, std::this_thread::get_id());
  // Cases start in table order and take their numbers as they start.
  std::vector<std::string> starts;
  for (const std::string& event : x.recorder.sequence()) {
    // Cuts the six characters of "start " from the front. The event "run start" does not begin
    // with them and is passed over.
    if (event.starts_with("start ")) starts.push_back(event.substr(6));
  }
  casework::eq(starts.size(), 5u);
  std::vector<std::uint64_t> thread_numbers;
  for (const std::string& name : starts) {
    const casework::context of("the case ", name);
    const auto result = x.recorder.result_of(name);
    casework::check(result.has_value(), "no result");
    const casework::context written("its output: ", result->output);
    const std::string head = "\nthread '" + name + "' (";
    // Fatal, because the next line reads a number directly behind this head.
    casework::eq(result->output.substr(0, head.size()), head);
    thread_numbers.push_back(std::stoull(result->output.substr(head.size())));
  }
  // Compares each number with the first one plus its position, so 2, 3, 4, 5, 6 passes while a
  // gap, a repeat or a swap does not. The first number itself is left open.
  for (std::size_t i = 1; i < thread_numbers.size(); ++i) {
    casework::soft::eq(thread_numbers[i], thread_numbers[0] + i);
  }
}

// Numbers given in the configuration go to the first cases in table order. Cases beyond the list
// draw from the run's own numbering.
TC(cases_that_run_again_keep_the_thread_numbers_they_had) {
  Executor x;
  static constexpr std::array table{make("again_a", fast_noting_body),
                                    make("again_b", fast_noting_body),
                                    make("first_c", fast_noting_body)};
  x.config.workers = 2;
  // Two numbers for three cases. They are out of order and differ from what the numbering would
  // hand out, so a case that drew a fresh number would be seen.
  x.config.thread_numbers = {7, 5};
  (void)x.run(table);
  // first_c gets 2: the main thread is 1, and the two given numbers used up nothing of the
  // numbering.
  const std::pair<const char*, const char*> expected[] = {
      {"again_a", "7"}, {"again_b", "5"}, {"first_c", "2"}};
  for (const auto& [name, number] : expected) {
    const casework::context of("the case ", name);
    const auto result = x.recorder.result_of(name);
    casework::check(result.has_value(), "no result");
    // The closing bracket belongs to the compared head, so that an expected 7 cannot match a 70.
    const std::string head = "\nthread '" + std::string(name) + "' (" + number + ")";
    casework::soft::eq(result->output.substr(0, head.size()), head);
  }
}

// Whether a case to run alone had company: the most cases it saw running.
std::array<std::atomic<int>, 2> g_alone_saw{};

// Case bodies take no arguments, so the template parameter tells each instance which slot of
// g_alone_saw is its own.
template <int I>
void alone_body() {
  int most = ++g_running;
  std::this_thread::sleep_for(20ms);  // time for a case beside it to start
  // Looks a second time after the pause. The first count catches a case that was already running,
  // this one a case that started during the pause.
  most = std::max(most, g_running.load());
  g_alone_saw[I] = most;
  --g_running;
}

// The first two cases must run by themselves even with four workers, and the rest must still run
// beside each other afterwards.
TC(cases_to_run_alone_run_with_no_other_case_beside_them) {
  Executor x;
  static constexpr std::array table{make("alone_0", alone_body<0>), make("alone_1", alone_body<1>),
                                    make("beside_2", counted_body), make("beside_3", counted_body)};
  x.config.workers = 4;
  // Counts from the front of the selection: alone_0 and alone_1 run alone, beside_2 and beside_3
  // do not.
  x.config.alone = 2;
  // Lets each counted_body wait up to five real seconds for the other. In the normal course both
  // start at once and the wait ends early.
  g_company_until = std::chrono::steady_clock::now() + 5s;
  const Tally tally = x.run(table);
  casework::soft::eq(tally.passed, 4u);
  casework::soft::eq(g_alone_saw[0].load(), 1);
  casework::soft::eq(g_alone_saw[1].load(), 1);
  casework::soft::eq(g_most_running.load(), 2);  // the two others ran beside each other
  const auto seq = x.recorder.sequence();
  // Only the first five events have a fixed order. After them the two parallel cases may finish
  // either way round.
  casework::soft::eq(std::vector<std::string>(seq.begin(), seq.begin() + 5),
                     std::vector<std::string>{"run start", "start alone_0", "result alone_0 ok",
                                              "start alone_1", "result alone_1 ok"});
}

// Two things have to hold after the failure: no event for the second case, and no trace of its
// body, even if its thread already existed.
TC(a_thread_started_ahead_never_runs_its_case_after_fail_fast_stops) {
  Executor x;
  static constexpr std::array table{make("slow_failing", slow_failing_body),
                                    make("never", fast_noting_body)};
  x.config.fail_fast = true;
  g_threads.clear();
  const Tally tally = x.run(table);
  casework::soft::eq(x.recorder.sequence(),
                     std::vector<std::string>{"run start", "start slow_failing",
                                              "result slow_failing failed", "run finish"});
  // fast_noting_body would have added its thread id. The recorder alone could not show a body that
  // ran without being reported.
  casework::soft::check(g_threads.empty(), "the case after the failure ran");
  casework::soft::eq(tally.failed, 1u);
}

// Ends only once the failure beside it is reported, however slowly the
// machine runs the two.
void pausing_body() {
  // Waits for the event as the recorder words it. When the wait ends without that event, the check
  // fails the case, so the text here has to follow the case's name in the table.
  casework::check(g_recorder->wait_for("result slow_failing failed"), "no failure beside it");
}

// In a parallel run the thread of the next case is started while the main
// thread waits for results: once fail-fast stops the run, it leaves without
// running its case.
TC(a_thread_started_ahead_in_a_parallel_run_never_runs_its_case_after_fail_fast_stops) {
  // Also points g_recorder at this run's recorder, which pausing_body relies on.
  Executor x;
  static constexpr std::array table{make("pausing", pausing_body),
                                    make("slow_failing", slow_failing_body),
                                    make("never", fast_noting_body)};
  x.config.workers = 2;
  x.config.fail_fast = true;
  g_threads.clear();
  const Tally tally = x.run(table);
  casework::soft::eq(x.recorder.sequence(),
                     std::vector<std::string>{"run start", "start pausing", "start slow_failing",
                                              "result slow_failing failed", "run finish"});
  casework::soft::check(g_threads.empty(), "the case after the failure ran");
  casework::soft::eq(tally.failed, 1u);
}

// The body of "slow" waits for the result of "fast", which forces the second case to finish first.
// Reporting in table order would leave slow_body waiting in vain.
TC(parallel_run_reports_results_in_completion_order) {
  Executor x;
  static constexpr std::array table{make("slow", slow_body), make("fast", pass_body),
                                    make("third", pass_body)};
  x.config.workers = 2;
  x.run(table);
  const auto seq = x.recorder.sequence();
  // Run start, three starts, three results and run finish. Fatal, as the slices and indexes below
  // need the entries to exist.
  casework::eq(seq.size(), 8u);
  casework::soft::eq(
      std::vector<std::string>(seq.begin(), seq.begin() + 4),
      std::vector<std::string>{"run start", "start slow", "start fast", "result fast ok"});
  // The third case starts only when a running one has ended.
  casework::soft::eq(seq[4], "start third");
  casework::soft::eq(seq.back(), "run finish");
  // Slow and third may end in either order, so their results are looked up by name and not by
  // place.
  casework::soft::check(x.recorder.result_of("slow") && x.recorder.result_of("third"),
                        "slow or third has no result");
}

TC(parallel_run_keeps_several_running_but_never_more_than_the_worker_count) {
  Executor x;
  static constexpr std::array table{
      make("c0", counted_body), make("c1", counted_body), make("c2", counted_body),
      make("c3", counted_body), make("c4", counted_body), make("c5", counted_body),
      make("c6", counted_body), make("c7", counted_body), make("c8", counted_body)};
  x.config.workers = 3;
  g_company_until = std::chrono::steady_clock::now() + 5s;
  const Tally tally = x.run(table);
  casework::soft::eq(tally.passed, 9u);
  // The upper bound is the rule under test. The lower one is 2 and not 3, because counted_body
  // stops waiting once two have met, and a third need not overlap them.
  casework::soft::le(g_most_running.load(), 3);
  casework::soft::ge(g_most_running.load(), 2);  // and it does keep more than one going
}

// Writes 450 lines over three streams, many small pieces at a time, so that output going to the
// wrong case has plenty of chances to show.
template <int I>
void printing_body() {
  for (int k = 0; k < 150; ++k) {
    std::cout << "case " << I << " out " << k << "\n";
    std::cerr << "case " << I << " err " << k << "\n";
    std::clog << "case " << I << " log " << k << '\n';
    // Gives way at k = 0, 16, 32 and so on up to 144, ten times in a body, to invite a switch to
    // another case in the middle of its output.
    if (k % 16 == 0) std::this_thread::yield();
  }
}

// Builds the text that printing_body<i> writes, in the order it writes it. One capture has to hold
// all three streams in that order, so any change to the body's lines must be made here too.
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
  // Static, so that views of the names stay valid after this function has returned the table.
  static const std::array<std::string, sizeof...(I)> names{("printer_" + std::to_string(I))...};
  // The pack expands names and bodies together, which pairs "printer_5" with printing_body<5>. The
  // case reads the index back from the name.
  return {make(names[I], &printing_body<I>)...};
}

TC(parallel_cases_never_mix_their_captured_output) {
  Executor x;
  const std::vector<Case> table = printing_table(std::make_integer_sequence<int, 32>{});
  x.config.workers = 8;
  x.run(table);
  int results = 0;
  for (const Event& e : x.recorder.events()) {
    if (e.kind != Event::Kind::case_result) continue;
    ++results;
    const casework::context of("the case ", e.name);
    // From "printer_12" this takes 12, which selects the text that case must have written.
    const int i = std::stoi(e.name.substr(std::string("printer_").size()));
    casework::soft::eq(e.outcome, Outcome::ok);
    casework::soft::eq(e.output, printed_by(i));
  }
  // Keeps the case honest: without the count, a recorder holding no results would pass the loop
  // above unnoticed.
  casework::soft::eq(results, 32);
}

// The run's main thread here is a case thread of the harness that runs this
// program, whose output that harness captures, and stray output is the
// process's: the run goes to the child program, whose console it watches.
TC(only_the_case_thread_is_captured_other_threads_write_stray_output) {
  // The scenario name is the agreement between this case and the child: the child picks its run by
  // this word and prints facts, which are compared below as one whole text.
  const testing::ProgramRun child = run_console_child({"stray_output_of_other_threads"});
  casework::soft::eq(child.status, 0);
  // fact_line escapes the newline inside a value, so the real newlines in the child's output
  // separate the facts. The helper thread's line is missing from the case's own output and appears
  // as stray output in two places, which have to agree.
  casework::soft::eq(child.out, "from main\n" + fact_line("helper output", "from the case\n") +
                                    fact_line("stray output", "from a helper thread\n") +
                                    fact_line("reported stray output", "from a helper thread\n"));
  casework::soft::eq(child.err, "");
}

// In the child program too: stray output is the process's.
TC(output_of_a_thread_left_running_is_stray_output_of_the_run_it_ended_in) {
  // In the rig, leaves_a_writer_body detaches a thread that holds its text back until
  // waits_for_the_writer_body lets it go. "late" is thus written while another case is running,
  // and must end up in neither case's output.
  const testing::ProgramRun child = run_console_child({"stray_output_of_a_thread_left_running"});
  casework::soft::eq(child.status, 0);
  // Taken by the run: the next one starts without it.
  casework::soft::eq(child.out, fact_line("stray output", "late") + fact_line("leaves output", "") +
                                    fact_line("waits output", "") +
                                    fact_line("next run's stray output", ""));
  casework::soft::eq(child.err, "");
}

// In the child program: the case writes to the process's own console.
TC(with_capture_off_the_case_writes_to_the_console) {
  const testing::ProgramRun child = run_console_child({"capture_off"});
  casework::soft::eq(child.status, 0);
  // Both lines come first and with real newlines, since they went straight to the console. The
  // three facts after them are empty: with capture off nothing is kept for the case or as stray
  // output.
  casework::soft::eq(child.out, "from the case\nfrom a helper thread\n" +
                                    fact_line("helper output", "") + fact_line("stray output", "") +
                                    fact_line("reported stray output", ""));
  casework::soft::eq(child.err, "");
}

// fail_body passes its own source location to the check and stores it in g_fail_at, which gives
// this case the exact line and column to expect without writing them down.
TC(failed_check_report_is_captured_with_thread_name_number_and_location) {
  Executor x;
  static constexpr std::array table{make("first", fail_body), make("second", fail_body),
                                    make("third", pass_body), make("fourth", fail_body)};
  x.run(table);
  // Read after the run, because g_fail_at is set by the body. All three failing cases run the same
  // body, so one location serves them all.
  const std::string line = std::to_string(g_fail_at.line());
  const std::string column = std::to_string(g_fail_at.column());
  const std::string location = testing::host(g_fail_at.file_name()) + ":" + line + ":" + column;
  const std::string message = "assertion `left == right` failed\n  left: 1\n right: 2\n";
  // The main thread is 1, so the first case is 2. The hint follows the first failure report of a
  // run and is left out of later ones.
  casework::soft::eq(x.recorder.result_of("first")->output,
                     "\nthread 'first' (2) failed at " + location + ":\n" + message + hint);
  casework::soft::eq(x.recorder.result_of("second")->output,
                     "\nthread 'second' (3) failed at " + location + ":\n" + message);
  // The passing case writes nothing but still takes number 4, which is why the fourth case below
  // is number 5.
  casework::soft::eq(x.recorder.result_of("third")->output, "");
  casework::soft::eq(x.recorder.result_of("fourth")->output,
                     "\nthread 'fourth' (5) failed at " + location + ":\n" + message);
}

void throws_other_body() {
  // std::runtime_error is not a kind of std::invalid_argument, so the check fails and reports the
  // type and text it met instead.
  casework::throws<std::invalid_argument>([] { throw std::runtime_error("boom"); });
}
void fail_here_body() {
  // Ends the body. If it did not, the line printed after it would follow the message in the
  // captured output and break the comparison of the tail.
  casework::fail("stopped here");
  std::cout << "after fail\n";
}
void ne_body() { casework::ne(std::string("a"), "a"); }

// Checks that fail through different functions must each leave one report, with the check's own
// message and nothing added about an escaping exception.
TC(checks_fail_the_case_with_their_own_message_and_one_report) {
  Executor x;
  static constexpr std::array table{make("throws_other", throws_other_body),
                                    make("fail_here", fail_here_body), make("ne_fails", ne_body)};
  const Tally tally = x.run(table);
  casework::soft::eq(tally.failed, 3u);
  // Kept in table order, as the serial run makes throws_other the first to fail and so the one
  // whose report carries the hint.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"throws_other",
       "assertion `throws<std::invalid_argument>(callable)` failed\n  thrown: "
       "std::runtime_error\n    what: \"boom\"\n" +
           std::string(hint)},
      {"fail_here", "stopped here\n"},
      {"ne_fails", "assertion `left != right` failed\n  left: \"a\"\n right: \"a\"\n"}};
  for (const auto& [name, tail] : expected) {
    const casework::context of("the case ", name);
    const auto result = x.recorder.result_of(name);
    casework::check(result.has_value(), "no result");
    casework::soft::eq(result->outcome, Outcome::failed);
    const casework::context written("its output: ", result->output);
    const std::string head = "\nthread '" + name + "' (";
    casework::soft::eq(result->output.substr(0, head.size()), head);
    // The report's location line ends with ":\n"; the message follows it.
    const std::size_t message_at = result->output.find(":\n") + 2;
    // Compares everything from the message to the end of the output, so an extra line or a second
    // report would show as a difference.
    casework::soft::eq(result->output.substr(message_at), tail);
    // The first and the last place of the phrase are the same when it occurs once. A second report
    // would move the last one.
    casework::soft::eq(result->output.find("failed at"), result->output.rfind("failed at"));
  }
}

// Counts line starts with three spaces, the shape of a trace's frame lines. The lines of the
// check's message have one or two spaces ("  left: 1", " right: 2") and are not counted.
std::size_t frame_lines(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\n   "); at != std::string::npos;
       at = text.find("\n   ", at + 1)) {
    ++n;
  }
  return n;
}

// Runs one failing case under the given backtrace setting and returns its output. It makes its own
// fakes and no Executor, so the caller has to hold the turn: fail_body writes the shared
// g_fail_at.
std::string traced_output(const char* setting) {
  static constexpr std::array table{make("traced", fail_body)};
  FakeEnvironment env;
  // Set before the FailureReports object is built on this environment, so that the setting is
  // there whenever the object reads it.
  env.set("CASEWORK_BACKTRACE", setting);
  checks::FailureReports reports(env);
  checks::ThreadNumbering numbers;
  ExecServices s;
  s.environment = &env;
  s.reports = &reports;
  s.numbers = &numbers;
  RecordingReporter recorder;
  std::vector<SelectedCase> selected{{&table[0], false}};
  casework::soft::check(execute(selected, ExecConfig{}, s, recorder).has_value(),
                        "the run stopped");
  return recorder.result_of("traced")->output;
}

TC(backtrace_with_the_setting_the_report_carries_a_stack_trace_instead_of_the_hint) {
  // No Executor is made in this case, so it takes the lock itself and keeps it over both runs.
  const std::lock_guard turn(g_one_at_a_time);
  const std::string message = "assertion `left == right` failed\n  left: 1\n right: 2\n";
  const std::string short_trace = traced_output("1");
  const std::string head = "\nthread 'traced' (2) failed at ";
  casework::eq(short_trace.substr(0, head.size()), head);
  {
    const casework::context trace("the short trace: ", short_trace);
    // The trace follows the message directly, at the place where the hint stands when the setting
    // is absent.
    casework::contains(short_trace, message + "stack backtrace:\n");
    casework::soft::eq(short_trace.find("note: run with"), std::string::npos);
    // The short trace tells the reader how to get the full one. The full trace must not, as is
    // checked further down.
    casework::soft::contains(short_trace, "CASEWORK_BACKTRACE=full");
    // The short trace keeps the frames of the body and its check, the full one every frame.
    casework::soft::ge(frame_lines(short_trace), 1u);
  }
  const std::string full_trace = traced_output("full");
  const casework::context trace("the full trace: ", full_trace);
  casework::soft::eq(full_trace.find("CASEWORK_BACKTRACE=full"), std::string::npos);
  // More than two frames of difference are asked for, and no exact number, because the depth of
  // the stack depends on the platform and the build.
  casework::soft::gt(frame_lines(full_trace), frame_lines(short_trace) + 2);
}

TC(check_location_is_the_call_site_by_default) {
  Executor x;
  static constexpr auto body = [] { casework::check(false, "stop"); };
  // Has to stay on the line directly below the lambda: the location expected is that of the check
  // inside it, one line up.
  static const int line = __LINE__ - 1;
  // The plus sign turns the lambda, which captures nothing, into a plain function pointer.
  static constexpr std::array table{make("located", +body)};
  x.run(table);
  // Stops after the line number and its colon. The column is left open, so the check does not
  // depend on how the lambda's line is laid out.
  const std::string prefix = "\nthread 'located' (2) failed at " +
                             testing::host(std::source_location::current().file_name()) + ":" +
                             std::to_string(line) + ":";
  casework::soft::starts_with(x.recorder.result_of("located")->output, prefix);
}

TC(exception_escaping_the_body_fails_the_case_with_its_text) {
  Executor x;
  static constexpr std::array table{make("thrower", throw_body),
                                    make("int_thrower", throw_int_body)};
  const Tally tally = x.run(table);
  casework::soft::eq(tally.failed, 2u);
  // The message names the exception's type before its what().
  casework::soft::eq(x.recorder.result_of("thrower")->output,
                     "\nthread 'thrower' (2) failed at " +
                         testing::host("tests/unit/exec/executor_test.cpp") +
                         ":10:4:\nthe case threw std::runtime_error: boom\n" + std::string(hint));
  // A thrown int has no what() to quote, so the type stands alone with a note. There is no hint,
  // as the report of the first case already had it.
  casework::soft::eq(x.recorder.result_of("int_thrower")->output,
                     "\nthread 'int_thrower' (3) failed at " +
                         testing::host("tests/unit/exec/executor_test.cpp") +
                         ":10:4:\n"
                         "the case threw int (not a std::exception)\n");
}

// An exception whose what() gives no text at all.
struct NullWhat : std::exception {
  // A null pointer cannot be read as text, so the executor has to recognise it before using it.
  // The case below expects a wording of its own for this.
  [[nodiscard]] const char* what() const noexcept override { return nullptr; }
};

TC(exception_whose_what_is_null_says_so) {
  Executor x;
  static constexpr auto body = [] { throw NullWhat(); };
  static constexpr std::array table{make("null_what", +body)};
  const Tally tally = x.run(table);
  casework::soft::eq(tally.failed, 1u);
  // The type is named in full, with its namespaces, so moving or renaming NullWhat changes this
  // text.
  casework::soft::eq(x.recorder.result_of("null_what")->output,
                     "\nthread 'null_what' (2) failed at " +
                         testing::host("tests/unit/exec/executor_test.cpp") +
                         ":10:4:\nthe case threw executor::(anonymous namespace)::NullWhat, a "
                         "std::exception whose what() is a null pointer\n" +
                         std::string(hint));
}

// One row of the expected-failure table. An empty `required` accepts any failure; otherwise the
// failure text has to contain it.
struct ExpectedFailureCase {
  const char* label;
  CaseBody body;
  std::optional<std::string_view> required;
  Outcome outcome;
  std::string output_tail;  // what the captured output ends with
};

// A case that fails as expected is reported ok but keeps its original report in the output. When
// the verdict is itself a failure, it comes as a further report: after needle_body it is the
// second and has no hint, after pass_body it is the first and has one. "boo" matching "boom" shows
// that a part of the text is enough.
const ExpectedFailureCase kExpectedFailures[] = {
    {"any_failure", needle_body, std::nullopt, Outcome::ok,
     "a needle in the message\n" + std::string(hint)},
    {"text_found", needle_body, "needle", Outcome::ok,
     "a needle in the message\n" + std::string(hint)},
    {"exception_text_found", throw_body, "boo", Outcome::ok, "boom\n" + std::string(hint)},
    // Soft failures alone fail the case; any one of them may hold the text.
    {"soft_failures", soft_body, std::nullopt, Outcome::ok, "a needle\n"},
    {"text_in_a_later_soft_failure", soft_body, "needle", Outcome::ok, "a needle\n"},
    {"text_missing", needle_body, "haystack", Outcome::failed,
     "\nthread 'should_fail_case' (2) failed at " +
         testing::host("tests/unit/exec/executor_test.cpp") +
         ":10:4:\n"
         "test failed, but its failure message did not contain the expected text\n"
         "  failure message: \"a needle in the message\"\n"
         "    expected text: \"haystack\"\n"},
    {"no_failure", pass_body, std::nullopt, Outcome::failed,
     "\nthread 'should_fail_case' (2) failed at " +
         testing::host("tests/unit/exec/executor_test.cpp") +
         ":10:4:\n"
         "test did not fail as expected\n" +
         std::string(hint)},
};

TC(expected_failures_pass_only_by_failing_the_right_way, casework::rows(kExpectedFailures)) {
  const ExpectedFailureCase& row = casework::row(kExpectedFailures);
  Executor x;
  // Built anew for each row and kept local. The selection points at it, so it has to live until
  // execute() has returned.
  Case c = make("should_fail_case", row.body);
  c.expected_failure = ExpectedFailure{true, row.required};
  const std::vector<SelectedCase> selected{{&c, false}};
  casework::check(execute(selected, x.config, x.services(), x.recorder).has_value(),
                  "the run stopped");
  const auto result = x.recorder.result_of("should_fail_case");
  casework::check(result.has_value(), "no result");
  casework::soft::eq(result->outcome, row.outcome);
  // Only the end is compared, because what stands before it, such as the location of the failing
  // check, varies from row to row.
  casework::soft::ends_with(result->output, row.output_tail);
}

void skip_body() {
  // A live local with a destructor, so that leaving through skip() has something to clean up on
  // the way.
  const std::string built = "released on the way out";
  casework::skip("no network here");
}

// Being skipped takes precedence over the expected failure. Otherwise the second case, which does
// not fail, would be reported as "test did not fail as expected".
TC(a_skipped_case_is_ignored_with_its_reason_even_when_it_should_fail) {
  Executor x;
  static Case should_fail = make("skip_should_fail", skip_body);
  // Has to come before the table is built, since the array holds a copy of the case.
  should_fail.expected_failure = ExpectedFailure{true, std::nullopt};
  static const std::array table{make("skip_plain", skip_body), should_fail};
  const Tally tally = x.run(table);
  for (const char* name : {"skip_plain", "skip_should_fail"}) {
    const casework::context of("the case ", name);
    const auto result = x.recorder.result_of(name);
    casework::check(result.has_value(), "no result");
    casework::soft::eq(result->outcome, Outcome::ignored);
    casework::soft::eq(result->message, "no network here");
    casework::soft::eq(result->output, "");
  }
  casework::soft::eq(tally.ignored, 2u);
  // One sum for both counts: neither is negative, so 0 means that each of them is 0.
  casework::soft::eq(tally.failed + tally.passed, 0u);
}

TC(fail_fast_in_a_serial_run_starts_nothing_after_the_first_failure) {
  Executor x;
  static constexpr std::array table{make("one", pass_body), make("two", fail_body),
                                    make("three", pass_body)};
  x.config.fail_fast = true;
  const Tally tally = x.run(table);
  casework::soft::eq(x.recorder.sequence(),
                     std::vector<std::string>{"run start", "start one", "result one ok",
                                              "start two", "result two failed", "run finish"});
  // The total counts the selected cases, including the one that never started; passed and failed
  // together count just the two that ran.
  casework::soft::eq(tally.total, 3u);
  casework::soft::eq(tally.passed + tally.failed, 2u);
}

TC(fail_fast_in_a_parallel_run_finishes_without_waiting_for_running_cases) {
  using testing::g_release;
  using testing::g_released_done;
  Executor x;
  static constexpr std::array table{make("held", testing::held_body), make("failing", fail_body),
                                    make("never", pass_body)};
  x.config.workers = 2;
  x.config.fail_fast = true;
  // Both flags outlive a run, so they are cleared first. A g_release left true would let held_body
  // end at once, and the case would show nothing.
  g_release = false;
  g_released_done = false;
  // Returns while held_body is still looping. If the run waited for it, this call would not come
  // back, because the flag that frees the body is set further down.
  const Tally tally = x.run(table);
  casework::soft::eq(x.recorder.sequence(),
                     std::vector<std::string>{"run start", "start held", "start failing",
                                              "result failing failed", "run finish"});
  casework::soft::eq(tally.failed, 1u);
  casework::soft::eq(tally.passed, 0u);
  // Confirms that the held case was really still running when the run had finished, and had not
  // merely gone unreported.
  casework::soft::eq(g_released_done.load(), false);
  // The case left running ends on its own; nobody waits for its result.
  g_release = true;
  while (!g_released_done.load()) std::this_thread::sleep_for(1ms);
}

// In the child program: stray output is the process's.
TC(a_case_thread_left_running_writes_stray_output_once_its_case_is_reported) {
  const testing::ProgramRun child =
      run_console_child({"stray_output_of_a_case_thread_left_running"});
  casework::soft::eq(child.status, 0);
  // The run that left the case behind has no stray output. The text arrives after that case was
  // given up, so it counts as stray output of the next run and not as the output of any case.
  casework::soft::eq(child.out,
                     fact_line("stray output", "") +
                         fact_line("next run's stray output", "after its case was left running\n"));
  casework::soft::eq(child.err, "");
}

void long_case_body() {
  // Waits for the quick case first, which fixes its result ahead of the warning in the sequence.
  casework::check(g_recorder->wait_for("result quick ok"), "quick never ended");
  // Passes the sixty-second mark on the fake clock at once, with no real waiting.
  g_clock->advance(61s);
  casework::check(g_recorder->wait_for("long running long_case"), "no warning");
  // A further 200 seconds would bring more warnings if they were repeated. The short real sleep
  // after it gives the executor time to send one, which would then appear in the sequence.
  g_clock->advance(200s);
  std::this_thread::sleep_for(20ms);
}

TC(parallel_case_gets_the_long_running_warning_once_after_sixty_seconds) {
  Executor x;
  static constexpr std::array table{make("long_case", long_case_body), make("quick", pass_body)};
  // The warning belongs to parallel runs: with a second worker there is a main thread waiting for
  // results that can notice the time.
  x.config.workers = 2;
  x.run(table);
  casework::soft::eq(
      x.recorder.sequence(),
      std::vector<std::string>{"run start", "start long_case", "start quick", "result quick ok",
                               "long running long_case", "result long_case ok", "run finish"});
}

void serial_long_body() {
  // The same 61 seconds that bring the warning in a parallel run. The real sleep leaves time for a
  // wrong warning to show.
  g_clock->advance(61s);
  std::this_thread::sleep_for(20ms);
}

TC(serial_run_has_no_long_running_warning) {
  Executor x;
  static constexpr std::array table{make("serial_long", serial_long_body)};
  x.run(table);
  casework::soft::eq(x.recorder.sequence(),
                     std::vector<std::string>{"run start", "start serial_long",
                                              "result serial_long ok", "run finish"});
}

// One row of the time-limit table: how long the case takes on the fake clock, its kind, and
// whether going over the limit is an error.
struct TimingCase {
  const char* label;
  std::chrono::nanoseconds takes;
  CaseKind kind;
  bool ensure;
  Outcome outcome;
};

// The critical time itself already counts as too long: 1000ms fails an integration case and 999ms
// passes. The limit depends on the kind, so 100ms fails a unit case while 600ms is fine for an
// example. With `ensure` off, even 5000ms is only reported.
const TimingCase kThresholds[] = {
    {"integration_at_critical", 1000ms, CaseKind::integration, true, Outcome::time_limit_failure},
    {"integration_below", 999ms, CaseKind::integration, true, Outcome::ok},
    {"unit_at_critical", 100ms, CaseKind::unit, true, Outcome::time_limit_failure},
    {"example_below", 600ms, CaseKind::example, true, Outcome::ok},
    {"report_only", 5000ms, CaseKind::integration, false, Outcome::ok},
};

TC(execution_time_and_the_critical_time_of_the_kind, casework::rows(kThresholds)) {
  const TimingCase& row = casework::row(kThresholds);
  Executor x;
  const Case c = make("timed", advance_body, row.kind);
  g_advance = row.takes;
  TimeOptions time;
  // Decides whether excess time changes the outcome. Setting time_options at all is what makes the
  // executor give an execution time.
  time.error_on_excess = row.ensure;
  x.config.time_options = time;
  const std::vector<SelectedCase> selected{{&c, false}};
  casework::check(execute(selected, x.config, x.services(), x.recorder).has_value(),
                  "the run stopped");
  const auto result = x.recorder.result_of("timed");
  casework::soft::eq(result->outcome, row.outcome);
  // Exact equality is possible because the fake clock moves by nothing but the row's duration.
  casework::soft::eq(result->exec_time, row.takes);
}

TC(without_time_options_no_case_has_an_execution_time) {
  Executor x;
  static constexpr std::array table{make("untimed", pass_body)};
  x.run(table);
  // An absent value, not a zero duration, so that a reporter can tell "not asked for" from "took
  // no time".
  casework::soft::eq(x.recorder.result_of("untimed")->exec_time, std::nullopt);
}

// Two times are kept apart: `elapsed` is measured for any case that runs, while `exec_time` stays
// empty unless time options are set.
TC(every_case_that_runs_has_its_real_time_with_or_without_time_options) {
  Executor x;
  static constexpr std::array table{make("advancing", advance_body), make("skipped", pass_body)};
  Case ignored = table[1];
  ignored.ignore = true;
  g_advance = 250ms;
  const std::vector<SelectedCase> selected{{&table[0], false}, {&ignored, true}};
  casework::check(execute(selected, x.config, x.services(), x.recorder).has_value(),
                  "the run stopped");
  casework::soft::eq(x.recorder.completed_of("advancing")->elapsed, 250ms);
  casework::soft::eq(x.recorder.result_of("advancing")->exec_time, std::nullopt);
  // The ignored case has no body run, so its elapsed time is zero.
  casework::soft::eq(x.recorder.completed_of("skipped")->elapsed, 0ns);
}

// One row of the failure-record table. The rows with capture off are the ones that name a
// child_body.
struct RecordCase {
  const char* label;
  CaseBody body;
  bool should_fail;
  bool capture;
  std::string message;
  // For a row run with capture off: the body's name in the child program,
  // where the reports reach the console that the row watches.
  const char* child_body = nullptr;
};

// With several reports the message is the first one's, followed by the number of the others.
// soft_body writes two reports and gives "and 1 more failure", independent_section_body writes
// three and gives "and 2 more failures".
const RecordCase kRecords[] = {
    {"check", fail_body, false, true, "assertion `left == right` failed\n  left: 1\n right: 2"},
    {"check_uncaptured", fail_body, false, false,
     "assertion `left == right` failed\n  left: 1\n right: 2", "fail"},
    {"exception", throw_body, false, true, "the case threw std::runtime_error: boom"},
    {"passing", pass_body, false, true, ""},
    // Several reports: the first one's message, and how many followed.
    {"soft", soft_body, false, true,
     "assertion `left == right` failed\n  left: 1\n right: 2\n(and 1 more failure)"},
    {"soft_then_fatal", testing::soft_then_fatal_body, false, false,
     "assertion `left < right` failed\n  left: 2\n right: 1\n(and 1 more failure)",
     "soft_then_fatal"},
    {"independent_sections", independent_section_body, false, true,
     "assertion `left == right` failed\n  left: 1\n right: 2\n(and 2 more failures)"},
    // The harness's verdict is the last report: it follows the check's own.
    {"did_not_fail", pass_body, true, true, "test did not fail as expected"},
};

// The record holds exactly the reports the case's thread wrote, whether or
// not they were captured, and the case's one message.
TC(failure_records_keep_the_reports_of_the_case_thread_and_the_case_message,
   casework::rows(kRecords)) {
  const RecordCase& row = casework::row(kRecords);
  // The table has no outcome column: a row with a message is a failing one, and the one row
  // without a message passes.
  const Outcome outcome = row.message.empty() ? Outcome::ok : Outcome::failed;
  if (row.child_body != nullptr) {
    // Uncaptured reports reach the process's standard error, which this
    // program shares with the harness running it: the child program's is watched.
    const testing::ProgramRun child =
        run_console_child({"uncaptured_failure_record", row.child_body});
    casework::soft::eq(child.status, 0);
    // Built only to have describe() word the outcome, so that the expected fact uses the same
    // wording as the recorder.
    const testing::Event outcome_event{Event::Kind::case_result, "recorded", outcome, {}, {}};
    // The child prints the reports kept in the record, and they must equal what arrived on its
    // standard error. This compares the record with the console without spelling the reports out
    // here.
    casework::soft::eq(child.out, fact_line("message", row.message) +
                                      fact_line("outcome", testing::describe(outcome_event)) +
                                      fact_line("reports", child.err));
    // The comparison above would also hold if both sides were empty, so this makes sure that a
    // report was written.
    casework::soft::contains(child.err, "thread 'recorded' (2) failed at ");
    return;
  }
  Executor x;
  Case c = make("recorded", row.body);
  // Sets the flag and leaves the required text as make() left it, so any failure would satisfy the
  // row.
  c.expected_failure.expected = row.should_fail;
  x.config.capture = row.capture;
  const std::vector<SelectedCase> selected{{&c, false}};
  casework::check(execute(selected, x.config, x.services(), x.recorder).has_value(),
                  "the run stopped");
  const auto result = x.recorder.completed_of("recorded");
  casework::check(result.has_value(), "no result");
  casework::soft::eq(result->failure.message, row.message);
  casework::soft::eq(result->outcome, outcome);
  const std::string& written = result->output;
  // Holds for the passing row too, where both are empty.
  casework::soft::eq(result->failure.reports, written);
  if (!row.message.empty()) {
    casework::soft::contains(written, "thread 'recorded' (2) failed at ");
  }
}

// Each report names the section it stands in; an independent section's fatal
// failure or exception ends only that section, and the body goes on.
TC(independent_sections_end_alone_and_their_reports_name_them) {
  Executor x;
  static constexpr std::array table{make("sections", independent_section_body)};
  const Tally tally = x.run(table);
  casework::soft::eq(tally.failed, 1u);
  const std::string output = x.recorder.result_of("sections")->output;
  // The start that all reports of this case share, up to the colon before the line number.
  // Searching for it splits the output into reports.
  const std::string at = "\nthread 'sections' (2) failed at " +
                         testing::host(std::source_location::current().file_name()) + ":";
  // The section's name follows the message, and the last report, made outside any section, has no
  // such line. The hint comes once, with the first report.
  const std::vector<std::string> expected_pieces{
      "assertion `left == right` failed\n  left: 1\n right: 2\nsection: first\n" +
          std::string(hint),
      "the section threw std::runtime_error: in the second\nsection: second\n",
      "after the sections\n"};
  const casework::context all("the output: ", output);
  // Walks through the output report by report: find the next head, skip to the end of its location
  // line, and take the text up to the following head or the end.
  std::size_t from = 0;
  for (const std::string& piece : expected_pieces) {
    const std::size_t head = output.find(at, from);
    // Fatal, because a missing report would make the offsets computed below meaningless.
    casework::ne(head, std::string::npos);
    const std::size_t body = output.find(":\n", head + at.size()) + 2;
    const std::size_t next = output.find(at, body);
    casework::soft::eq(
        output.substr(body, next == std::string::npos ? std::string::npos : next - body), piece);
    // Continues behind the head just handled, so the next search finds the following report and
    // not the same one again.
    from = body;
  }
}

// The test case has a failing body and is not marked as ignored. "ignored" in the sequence
// therefore shows that run_tests = false kept it from running.
TC(bench_without_test_reports_every_test_ignored_but_runs_benchmarks) {
  Executor x;
  static constexpr std::array tests{make("a_test", fail_body)};
  static constexpr Case bench = [] {
    Case c = make("a_bench", pass_body);
    c.bench = true;
    return c;
  }();
  std::vector<SelectedCase> selected = x.select(tests);
  // Its own selection entry is not ignored, and `bench` on the Case is what sets it apart from the
  // test.
  selected.push_back({&bench, false});
  x.config.run_tests = false;
  casework::check(execute(selected, x.config, x.services(), x.recorder).has_value(),
                  "the run stopped");
  casework::soft::eq(x.recorder.sequence(),
                     std::vector<std::string>{"run start", "start a_test", "result a_test ignored",
                                              "start a_bench", "result a_bench ok", "run finish"});
}

// The run's main thread is the thread that calls execute(): here this case's.
TC(at_the_thread_limit_the_case_runs_on_the_main_thread) {
  Executor x;
  static constexpr std::array table{make("on_main", record_thread_body),
                                    make("fails_on_main", fail_body)};
  // Refuses each request for a thread. The flag `true` stands for a refusal for lack of threads,
  // which the executor gets round by running the case itself; the cases below that pass `false`
  // see the run stop.
  testing::RefusingThreads threads(true, "Resource temporarily unavailable");
  ExecServices s = x.services();
  s.threads = &threads;
  const auto selected = x.select(table);
  const auto tally = execute(selected, x.config, s, x.recorder);
  casework::check(tally.has_value(), "the run stopped");
  casework::soft::eq(g_body_thread, std::this_thread::get_id());
  casework::soft::eq(tally->passed, 1u);
  casework::soft::eq(tally->failed, 1u);
  // One refusal for each case: after the first one the executor still asks again for the second.
  casework::soft::eq(threads.refused, 2);
  const std::string output = x.recorder.result_of("fails_on_main")->output;
  // The number is 1, that of the main thread, as no thread was made for the case. The compared
  // head is 34 characters long, newline included.
  casework::soft::eq(output.substr(0, 34), "\nthread 'fails_on_main' (1) failed");
}

TC(in_a_parallel_run_a_case_on_the_main_thread_is_reported_before_the_next_starts) {
  // Under a supervising parent a crash of the next case on the main thread
  // ends the process: every case before it must have shown its result.
  Executor x;
  static constexpr std::array table{make("one", pass_body), make("two", fail_body),
                                    make("three", pass_body)};
  testing::RefusingThreads threads(true, "Resource temporarily unavailable");
  ExecServices s = x.services();
  s.threads = &threads;
  // More workers than cases. With threads available all three could start before any result; here
  // each start must be followed by its own result.
  x.config.workers = 4;
  const auto selected = x.select(table);
  casework::check(execute(selected, x.config, s, x.recorder).has_value(), "the run stopped");
  casework::soft::eq(x.recorder.sequence(),
                     std::vector<std::string>{"run start", "start one", "result one ok",
                                              "start two", "result two failed", "start three",
                                              "result three ok", "run finish"});
}

TC(any_other_thread_refusal_stops_the_run) {
  Executor x;
  static constexpr std::array table{make("refused", pass_body), make("later", pass_body)};
  testing::RefusingThreads threads(false, "Invalid argument");
  ExecServices s = x.services();
  s.threads = &threads;
  const auto selected = x.select(table);
  const auto tally = execute(selected, x.config, s, x.recorder);
  casework::check(!tally.has_value(), "the run went on");
  // A fixed text of the executor followed by the reason that the refusing fake was given.
  casework::soft::eq(tally.error().message, "failed to spawn thread to run test: Invalid argument");
  // The case had already been announced when its thread was refused. No result follows, the second
  // case does not start, and there is no "run finish" either.
  casework::soft::eq(x.recorder.sequence(), std::vector<std::string>{"run start", "start refused"});
}

TC(a_stopped_run_hands_back_the_tally_so_far) {
  Executor x;
  static constexpr Case skipped = [] {
    Case c = make("skipped", pass_body);
    c.ignore = true;
    return c;
  }();
  static constexpr Case refused = make("refused", pass_body);
  testing::RefusingThreads threads(false, "Invalid argument");
  ExecServices s = x.services();
  s.threads = &threads;
  // The ignored case comes first, so the tally already holds something when the second case's
  // thread is refused.
  const std::vector<SelectedCase> selected{{&skipped, true}, {&refused, false}};
  x.config.filtered_out = 4;
  const auto tally = execute(selected, x.config, s, x.recorder);
  casework::check(!tally.has_value(), "the run went on");
  // Both selected cases count, although one of them never ran. The number filtered out is carried
  // over from the configuration.
  casework::soft::eq(tally.error().tally.total, 2u);
  casework::soft::eq(tally.error().tally.ignored, 1u);
  casework::soft::eq(tally.error().tally.filtered_out, 4u);
}

// Where each case stood: its start on the executor's clock, counted like the
// suite time, and its worker slot.
TC(serial_cases_start_one_after_the_other_in_the_first_slot) {
  Executor x;
  static constexpr std::array table{make("first", advance_body), make("second", advance_body),
                                    make("third", advance_body)};
  g_advance = 250ms;
  // Moves the clock away from zero before the run, so that start times counted from the run's
  // beginning would differ from the ones expected.
  x.clock.advance(1s);
  x.config.suite_start = 400ms;
  x.run(table);
  // The run starts at the configured suite start, 400ms, and not at the clock's reading when
  // execute() is called.
  casework::soft::eq(x.recorder.start()->at, 400ms);
  for (const auto& [name, started] :
       {std::pair{"first", 1000ms}, std::pair{"second", 1250ms}, std::pair{"third", 1500ms}}) {
    const casework::context of("the case ", name);
    // The clock stands at 1000ms when the first case starts, and each body moves it by 250ms,
    // which gives 1000, 1250 and 1500.
    const CompletedCase c = *x.recorder.completed_of(name);
    casework::soft::eq(c.started, started);
    casework::soft::eq(c.elapsed, 250ms);
    // A serial run has one slot, so all three cases stand in slot 0.
    casework::soft::eq(c.lane, 0u);
    casework::soft::eq(c.halt, Halt::none);
  }
}

// Returns once `g_barrier` cases run at the same time (or after a long wait).
std::atomic<int> g_at_barrier{0};
// The size of a round. barrier_body divides by it, so it has to be set to at least 1 before a run
// that uses that body.
int g_barrier = 0;
void barrier_body() {
  const int arrived = ++g_at_barrier;
  // Rounds the arrival number up to a full round. With g_barrier = 3, arrivals 1 to 3 wait for 3
  // and arrivals 4 to 6 wait for 6, so the counter need not be reset between rounds.
  const int round_end = ((arrived - 1) / g_barrier + 1) * g_barrier;
  // A limit in real time. A run that keeps too few cases going then ends and fails on its slots
  // instead of hanging.
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (g_at_barrier.load() < round_end && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
}

TC(cases_running_at_once_hold_different_slots_below_the_worker_count) {
  Executor x;
  static constexpr std::array table{make("a", barrier_body), make("b", barrier_body),
                                    make("c", barrier_body), make("d", barrier_body),
                                    make("e", barrier_body), make("f", barrier_body)};
  // Reset here because the counter is kept from run to run; a leftover count would shift the
  // rounds.
  g_at_barrier = 0;
  g_barrier = 3;
  x.config.workers = 3;
  x.run(table);
  // a, b and c run together, then d, e and f: each three fill the three slots.
  for (const auto& round : {std::array{"a", "b", "c"}, std::array{"d", "e", "f"}}) {
    const casework::context of("the round of ", round[0]);
    std::vector<std::size_t> lanes;
    for (const char* name : round) lanes.push_back(x.recorder.completed_of(name)->lane);
    // Which case gets which slot is left open. Sorted, the three must be exactly 0, 1 and 2, which
    // rules out a shared slot as well as one at or above the worker count.
    std::ranges::sort(lanes);
    casework::soft::eq(lanes, std::vector<std::size_t>{0, 1, 2});
  }
}

// Answers the case stack setting with a given value and any other name with nothing, counting the
// lookups of that one setting.
class CountingEnvironment final : public Environment {
 public:
  explicit CountingEnvironment(std::optional<std::string> stack) : stack_(std::move(stack)) {}
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    if (name == os::kCaseStackSetting) ++reads;
    return name == os::kCaseStackSetting ? stack_ : std::nullopt;
  }
  // Mutable because get() is const in the interface yet has to count.
  mutable int reads = 0;

 private:
  std::optional<std::string> stack_;
};

TC(case_stack_setting_is_read_once_when_the_first_case_thread_starts) {
  Executor x;
  static constexpr std::array table{make("s1", pass_body), make("s2", pass_body),
                                    make("s3", pass_body)};
  CountingEnvironment counting("4194304");
  ExecServices s = x.services();
  // Replaces the environment for the executor only. The failure reports were built on the rig's
  // own environment and keep it, so their lookups are not counted here.
  s.environment = &counting;
  auto selected = x.select(table);
  casework::check(execute(selected, x.config, s, x.recorder).has_value(), "the run stopped");
  // Three cases each run on a new thread, yet there is one lookup: the value is kept after the
  // first.
  casework::soft::eq(counting.reads, 1);

  CountingEnvironment untouched("4194304");
  s.environment = &untouched;
  // With all cases ignored no thread is started, so the setting must not be looked up at all.
  for (SelectedCase& c : selected) c.ignore = true;
  // A recorder of its own for the second run, so that its events do not join those of the first.
  RecordingReporter other;
  casework::check(execute(selected, x.config, s, other).has_value(), "the run stopped");
  casework::soft::eq(untouched.reads, 0);
}

TC(broken_output_ends_the_run_like_fail_fast) {
  Executor x;
  static constexpr std::array table{make("first", pass_body), make("second", pass_body)};
  ExecServices s = x.services();
  int events = 0;
  // The counter goes up before the comparison, so the first two calls answer true and the third
  // and later ones false. `events` is captured by reference and has to outlive the run.
  s.output_ok = [&events] { return ++events < 3; };  // run start, case start, then broken
  const auto selected = x.select(table);
  casework::check(execute(selected, x.config, s, x.recorder).has_value(), "the run stopped");
  // The case that was under way is still finished and reported, and the run ends in the regular
  // way with "run finish". Only the second case is left out, and execute() returns a tally, not a
  // SpawnFailure.
  casework::soft::eq(
      x.recorder.sequence(),
      std::vector<std::string>{"run start", "start first", "result first ok", "run finish"});
}

TC(suite_time_runs_from_the_given_start_to_the_last_result) {
  Executor x;
  static constexpr std::array table{make("advancing", advance_body)};
  g_advance = 250ms;
  x.clock.advance(1s);
  x.config.suite_start = 900ms;
  const Tally tally = x.run(table);
  // The clock stands at 1000ms when the run begins and at 1250ms after the case; less the given
  // start of 900ms, that leaves 350ms. The 100ms before the run therefore count too.
  casework::soft::eq(tally.suite_time, 350ms);
}

}  // namespace
}  // namespace executor
