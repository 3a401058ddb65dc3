// The supervising parent over scripted children: what it reports of a child that ends at each
// point, which signals it sends, and what a new child gets.
#include "parent/parent.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "casework/casework.hpp"
#include "casework/detail/clock.hpp"
#include "casework/detail/environment.hpp"
#include "checks/failure_report.hpp"
#include "checks/thread_context.hpp"
#include "exec/run_record.hpp"
#include "unit/parent/fake_children.hpp"

namespace parent_run {
namespace {

using namespace casework;
using namespace casework::testing;
using namespace std::chrono_literals;
using casework::parent::ChildDone;
using casework::parent::ChildPart;
using casework::parent::ParentEnd;

// The cases differ only in name and line; the path and column are the same for the three.
Case case_at(std::string_view name, std::size_t line) {
  Case c;
  c.name = name;
  c.source_path = "t.cpp";
  c.start_line = line;
  c.start_col = 4;
  return c;
}

// Selected cases and results point into this array, so it has to outlive every rig. Its order is
// the order in which the cases are selected.
const Case kCases[] = {case_at("a", 1), case_at("b", 2), case_at("c", 3)};

// The beginning of the hint is enough: the cases search for it inside a longer report.
const std::string kHint = "note: run with `CASEWORK_BACKTRACE=1`";

// What the parent's reports show: the events it hands on while they are not
// muted (those muted, the child's reports showed already).
class Page final : public Reporter {
 public:
  void run_start(const RunStart&) override { add("run start"); }
  void case_start(const Case& c) override { add("start " + std::string(c.name)); }
  void long_running(const Case& c) override { add("long running " + std::string(c.name)); }
  void case_result(const CompletedCase& result) override {
    // The outcome's number picks the word, so this list has to keep the order of the Outcome
    // values. An outcome past the sixth makes at() throw instead of reading beyond the array.
    static constexpr std::array<const char*, 6> words = {
        "ok", "failed", "failed with message", "ignored", "time limit", "not run"};
    std::string line = "result " + std::string(result.desc->name) + " " +
                       words.at(static_cast<std::size_t>(result.outcome));
    if (result.crashed) line += " (crashed)";
    // The failure's own message comes first, and the result's message is used only when that one
    // is empty.
    const std::string& message =
        result.failure.message.empty() ? result.message : result.failure.message;
    if (!message.empty()) line += ": " + message;
    // A muted result is not kept, so result_of finds only what the parent itself reported and not
    // what the child had already shown.
    if (!muted) results.push_back(result);
    add(line);
  }
  void run_finish(const Tally& tally) override {
    add("finish: " + std::to_string(tally.passed) + " passed, " + std::to_string(tally.failed) +
        " failed, " + std::to_string(tally.not_run) + " not run");
  }

  // Gives a copy of the first result with that name, or nothing if there was none or it came while
  // muted. Callers check for a value before they look inside.
  [[nodiscard]] std::optional<CompletedCase> result_of(std::string_view name) const {
    for (const CompletedCase& r : results) {
      if (r.desc->name == name) return r;
    }
    return std::nullopt;
  }

  // Set through the run's mute callback, see Rig. It affects what is recorded from then on; lines
  // already kept stay.
  bool muted = false;
  std::vector<std::string> lines;
  std::vector<CompletedCase> results;

 private:
  void add(std::string line) {
    if (!muted) lines.push_back(std::move(line));
  }
};

// A run of the three cases under a parent whose children are `scripts` (see
// FakeChildren for `restarts`).
struct Rig {
  // The run is given pointers to members of this rig, and the mute callback captures it, so a rig
  // must stay where it was built and not be copied or moved. The selection is filled before the
  // run takes it, so that it holds the three cases.
  explicit Rig(std::vector<ScriptedChild> scripts, bool fail_fast = false, bool restarts = false)
      : children(std::move(scripts), restarts) {
    for (const Case& c : kCases) selected.push_back(SelectedCase{&c, false});
    run.cases = selected;
    run.reporter = &page;
    run.mute = [this](bool muted) { page.muted = muted; };
    run.flush = [] {};
    run.fail_fast = fail_fast;
    run.clock = &clock;
    run.reports = &reports;
    run.numbers = &numbers;
  }

  // The role that comes back tells how the parent left: with a part for a new child, with an end
  // status of its own, or done along with its child.
  parent::ParentRole go() { return parent::run_parent(run, children); }

  // Members are built in the order they are declared, and the reports are built from this
  // environment, so it has to stay above them.
  FakeEnvironment env;
  checks::FailureReports reports{env};
  checks::ThreadNumbering numbers;
  // This is not the clock that the grace periods are measured on: the scripted children keep their
  // own, which only the parent's waits and pauses move.
  FakeClock clock;
  Page page;
  std::vector<SelectedCase> selected;
  parent::Supervision run;
  FakeChildren children;
};

// The records a child sends for an event: the event's, and word that its
// reports show it (unless it ended first).
std::string shown(std::string record) { return record + exec::encode_shown(); }
// These helpers add the word that the child's reports show the event. A script that needs an event
// the child never got to show uses the bare record instead.
std::string run_started() { return shown(exec::encode_run_start()); }
std::string started(std::string_view name) { return shown(exec::encode_case_start(name)); }
std::string long_running_shown(std::string_view name) {
  return shown(exec::encode_long_running(name));
}

// The records in `bytes`, one text each.
std::vector<std::string> described(std::string_view bytes) {
  // The bytes are fed in one go and the records drawn until none is left. Kinds without a branch
  // here read "another record", so an unexpected one still shows in the comparison.
  exec::RecordReader reader;
  reader.feed(bytes);
  std::vector<std::string> out;
  while (std::optional<exec::RunRecord> record = reader.next()) {
    switch (record->kind) {
      case exec::RecordKind::origin:
        out.push_back("origin");
        break;
      case exec::RecordKind::run_start:
        out.push_back("run start");
        break;
      case exec::RecordKind::case_start:
        out.push_back("start " + record->name);
        break;
      case exec::RecordKind::long_running:
        out.push_back("long running " + record->name);
        break;
      case exec::RecordKind::case_result:
        // Everything but ok reads as failed here, a case that was not run included.
        out.push_back("result " + record->name +
                      (record->result.outcome == Outcome::ok ? " ok" : " failed"));
        break;
      default:
        out.push_back("another record");
    }
  }
  // Asked only once the reader gives no more records, so "damaged" stands last, after the records
  // that could still be read.
  if (reader.damaged()) out.push_back("damaged");
  return out;
}

// An unknown name falls back to the first case, so a misspelled name in a script would quietly
// stand for a.
const Case& case_named(std::string_view name) {
  for (const Case& c : kCases) {
    if (c.name == name) return c;
  }
  return kCases[0];
}

// Only a failed result carries a failure record, with the fixed message "boom"; `report` is
// ignored for any other outcome.
std::string result_record(std::string_view name, Outcome outcome, std::string report = {}) {
  CompletedCase result;
  result.desc = &case_named(name);
  result.outcome = outcome;
  result.elapsed = 5ms;
  if (outcome == Outcome::failed)
    result.failure = FailureRecord{{"boom"}, std::move(report), "boom"};
  return exec::encode_case_result(result);
}

std::string crash_notice(std::string_view name, std::string_view message) {
  // The frame is left uninitialised, and only the `size` bytes that the encoder says it wrote are
  // copied out.
  std::array<char, 512> frame;
  const std::size_t size = exec::encode_crashed(frame, name, message, {}, 0);
  return std::string(frame.data(), size);
}

// Parts of a millisecond are cut off, so 3999.9 ms counts as 3999 and still passes a check for
// less than 4000.
long long ms(std::chrono::nanoseconds time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

std::string signal_text(int signal) { return casework::os::signal_text(signal); }

const int kKill = casework::os::kill_signal();
// The number itself matters little: a scripted child ends on whatever signal it is sent, unless it
// ignores stop signals.
constexpr int kStop = 2;
const std::string kAborted = "the case aborted (SIGABRT)";

// The child's part, as one text: its cases, those run alone and those that
// run again.
std::string part_of(const parent::ParentRole& role) {
  // A parent that ended has no part to give, and the text in brackets then fails the comparison
  // readably. With b and c left, none alone and none repeated, the text is "b c | alone 0 |
  // again".
  const auto* part = std::get_if<ChildPart>(&role);
  if (part == nullptr) return "(no child part)";
  std::string text;
  for (const SelectedCase& c : part->cases) text += std::string(c.desc->name) + " ";
  text += "| alone " + std::to_string(part->alone) + " | again";
  for (const Case* c : part->restarted) text += " " + std::string(c->name);
  return text;
}

// Gives nothing when the role is a child's part or the parent ended with its child, so comparing
// with 101 also checks which way the parent ended.
std::optional<int> status_of(const parent::ParentRole& role) {
  if (const auto* end = std::get_if<ParentEnd>(&role)) return end->status;
  return std::nullopt;
}

// The script runs out after the crash notice, so the child lives on and sends nothing while the
// parent's waits move the fake clock. The second child has no steps and returns on the child's
// side, which is how the case gets to see the part a new child is given.
TC(a_child_silent_after_a_crash_is_killed_as_stuck_once_the_grace_has_passed) {
  Rig rig({{{records(run_started() + started("a")), last(crash_notice("a", kAborted))}},
           {{}, false, true}});
  const parent::ParentRole role = rig.go();
  casework::eq(rig.children.signals(), std::vector<int>{kKill});
  // The two bounds put the grace at 3 seconds or a little more; the slack is for the waits that
  // pick up the script's steps, as they move the clock too.
  casework::soft::ge(ms(rig.children.now()), 3000);
  casework::soft::lt(ms(rig.children.now()), 4000);
  casework::soft::eq(rig.page.lines,
                     std::vector<std::string>{"result a failed (crashed): " + kAborted});
  casework::soft::eq(part_of(role), "b c | alone 0 | again");
}

// Here a's result follows its crash notice, so the process is known to have gone on. The 4 seconds
// of quiet in b are longer than the grace in the case above and still must not bring a signal.
TC(a_case_that_takes_long_after_a_reported_crash_is_not_stuck) {
  Rig rig({{{records(run_started() + started("a")), last(crash_notice("a", kAborted)),
             records(shown(result_record("a", Outcome::failed))), records(started("b")), quiet(4s),
             records(shown(result_record("b", Outcome::ok)) + started("c") +
                     shown(result_record("c", Outcome::ok))),
             last(exec::encode_final(101)), exits(0)}}});
  const parent::ParentRole role = rig.go();
  casework::soft::eq(rig.children.signals(), std::vector<int>{});
  // The child sent word that its reports show these events, so the parent has nothing of its own
  // to add.
  casework::soft::eq(rig.page.lines, std::vector<std::string>{});
  casework::soft::check(std::holds_alternative<ChildDone>(role), "the parent ended with its child");
  // The status is the 101 of the child's final record, not the 0 it exits with, and there is no
  // note.
  casework::soft::eq(rig.children.ended_with(),
                     std::optional(std::pair<int, std::string>(101, "")));
}

// A second child is scripted although none should start: if the parent did split again, it would
// come back with a child's part, and both the split count and the status would show it.
TC(with_fail_fast_no_new_child_runs_after_a_case_ended_the_process) {
  Rig rig({{{records(run_started() + started("a")), last(exec::encode_exiting("a")), exits(3)}},
           {{}, false, true}},
          true);
  const parent::ParentRole role = rig.go();
  casework::soft::eq(rig.children.splits(), std::size_t{1});
  casework::soft::eq(status_of(role), std::optional(101));
  // b and c are missing from the tally as well: failing fast, they are not counted as not run.
  casework::soft::eq(
      rig.page.lines,
      std::vector<std::string>{"result a failed: the case ended the process with exit status 3",
                               "finish: 0 passed, 1 failed, 0 not run"});
}

// Without fail-fast the parent reports b and c itself, a start and a not-run result for each, so
// the tally adds up to three. With fail-fast they are left out, and only a is counted.
TC(a_stop_signal_is_passed_on_and_the_cases_left_are_not_run_unless_failing_fast) {
  struct Row {
    bool fail_fast;
    std::vector<std::string> page;
  };
  const std::string stopped = "result a failed: the run was stopped by signal " +
                              signal_text(kStop) + " while this case ran";
  const std::string unrun =
      ": the run was stopped by signal " + signal_text(kStop) + " before it started";
  const Row rows[] = {
      {false,
       {stopped, "start b", "result b not run" + unrun, "start c", "result c not run" + unrun,
        "finish: 0 passed, 1 failed, 2 not run"}},
      {true, {stopped, "finish: 0 passed, 1 failed, 0 not run"}},
  };
  for (const Row& row : rows) {
    const casework::context at(row.fail_fast ? "--fail-fast" : "no --fail-fast");
    Rig rig({{{records(run_started() + started("a")), stop(kStop)}}, {{}, false, true}},
            row.fail_fast);
    const parent::ParentRole role = rig.go();
    // The signal is passed on once, and no kill signal follows, because this child ends on the
    // stop signal.
    casework::soft::eq(rig.children.signals(), std::vector<int>{kStop});
    casework::soft::eq(rig.children.splits(), std::size_t{1});
    casework::soft::eq(status_of(role), std::optional(101));
    casework::soft::eq(rig.page.lines, row.page);
  }
}

// The fake child records the stop signal but lives on, and only the kill signal ends it. No second
// child is scripted, as a stopped run starts none.
TC(a_child_that_ignores_the_stop_signal_gets_the_kill_signal_once_the_grace_has_passed) {
  Rig rig({{{records(run_started() + started("a")), stop(kStop)}, true}});
  const parent::ParentRole role = rig.go();
  casework::eq(rig.children.signals(), std::vector<int>{kStop, kKill});
  // The clock starts at zero, so these bounds cover the whole run: the kill comes after at least
  // one second and before two.
  casework::soft::ge(ms(rig.children.now()), 1000);
  casework::soft::lt(ms(rig.children.now()), 2000);
  casework::soft::eq(status_of(role), std::optional(101));
}

TC(a_damaged_record_gets_its_child_killed_and_its_case_failed) {
  // The length has to be given: without it the string would end at the first zero byte and hold
  // one byte instead of five.
  const std::string damaged("\x63\x00\x00\x00\x00", 5);  // a kind no record has
  Rig rig({{{records(run_started() + started("a")), records(damaged)}}, {{}, false, true}});
  const parent::ParentRole role = rig.go();
  casework::eq(rig.children.signals(), std::vector<int>{kKill});
  casework::soft::eq(
      rig.page.lines,
      std::vector<std::string>{
          "result a failed: the process running this case sent a damaged record and was killed"});
  // A damaged record costs only the case that was running; b and c had not started, so a new child
  // gets them as an ordinary part.
  casework::soft::eq(part_of(role), "b c | alone 0 | again");
}

// This child dies by itself right after the notice, so there is no grace to wait out. The notice
// is what makes the failure count as crashed and not merely as a process that was killed.
TC(a_case_whose_crash_was_noticed_fails_as_crashed) {
  Rig rig(
      {{{records(run_started() + started("a")), last(crash_notice("a", kAborted)), killed_by(6)}},
       {{}, false, true}});
  const parent::ParentRole role = rig.go();
  const std::optional<CompletedCase> a = rig.page.result_of("a");
  casework::check(a.has_value(), "a has a result");
  casework::soft::eq(a->crashed, true);
  casework::soft::eq(a->outcome, Outcome::failed);
  casework::soft::eq(part_of(role), "b c | alone 0 | again");
}

TC(a_failure_report_the_parent_writes_for_its_child_counts_as_the_first) {
  // a's failed result came, but not word that the child's reports show it:
  // the parent writes it, then b's failure, which has no hint of its own.
  Rig rig({{{records(run_started() + started("a") + started("b") +
                     result_record("a", Outcome::failed, "a's report\n")),
             killed_by(9)}},
           {{}, false, true}});
  (void)rig.go();
  // With a's result in, b is the only case still running when the process dies, so the end is
  // charged to b and not left open.
  casework::soft::eq(rig.page.lines,
                     std::vector<std::string>{"result a failed: boom",
                                              "result b failed: the process was killed by signal " +
                                                  signal_text(9) + " while this case ran"});
  const std::optional<CompletedCase> b = rig.page.result_of("b");
  casework::check(b.has_value(), "b has a result");
  casework::soft::eq(b->failure.reports.find(kHint), std::string::npos);
}

// The counterpart of the case above: no failure was reported before this one, so the parent's own
// report for a has to carry the hint.
TC(the_first_failure_report_the_parent_writes_has_the_hint) {
  Rig rig({{{records(run_started() + started("a")), killed_by(9)}}, {{}, false, true}});
  (void)rig.go();
  const std::optional<CompletedCase> a = rig.page.result_of("a");
  casework::check(a.has_value(), "a has a result");
  casework::soft::contains(a->failure.reports, kHint);
}

TC(a_case_that_fails_for_its_child_keeps_its_worker_slot_and_the_others_run_again) {
  // a and b run side by side; a ends and c takes its slot (0); c crashes.
  Rig rig({{{records(run_started() + started("a") + started("b") +
                     shown(result_record("a", Outcome::ok)) + started("c")),
             last(crash_notice("c", kAborted)), killed_by(6)}},
           {{}, false, true}});
  const parent::ParentRole role = rig.go();
  const std::optional<CompletedCase> c = rig.page.result_of("c");
  casework::check(c.has_value(), "c has a result");
  // a had slot 0 and b slot 1. The parent has to follow the records to know that a's end freed
  // slot 0 for c, since the crash notice built here names the case but not its slot.
  casework::soft::eq(c->lane, std::size_t{0});
  casework::soft::eq(c->crashed, true);
  // The notice names c, so b is not to blame. It runs again because it was cut off, but it need
  // not run alone.
  casework::soft::eq(part_of(role), "b | alone 0 | again b");
}

// Two cases were running and no notice names either, so the parent can't tell which one to blame.
// It reports nothing yet and gives both to a new child to run alone, where a second death would
// have a single suspect. c had not started, so it is neither alone nor repeated.
TC(cases_beside_an_end_nobody_caused_run_again_alone) {
  Rig rig(
      {{{records(run_started() + started("a") + started("b")), killed_by(9)}}, {{}, false, true}});
  const parent::ParentRole role = rig.go();
  casework::soft::eq(rig.page.lines, std::vector<std::string>{});
  casework::soft::eq(part_of(role), "a b c | alone 2 | again a b");
}

// With no record at all there is no case to blame, and the parent does not try again: a second
// split would show in the count. It has to report the run's start itself, and the status is 101
// although the tally has no failure.
TC(a_child_that_ends_before_its_first_record_leaves_every_case_not_run) {
  Rig rig({{{exits(3)}}, {{}, false, true}});
  const parent::ParentRole role = rig.go();
  const std::string why = ": the process running the cases ended before it started (exit status 3)";
  casework::soft::eq(rig.children.splits(), std::size_t{1});
  casework::soft::eq(status_of(role), std::optional(101));
  casework::soft::eq(
      rig.page.lines,
      std::vector<std::string>{"run start", "start a", "result a not run" + why, "start b",
                               "result b not run" + why, "start c", "result c not run" + why,
                               "finish: 0 passed, 0 failed, 3 not run"});
}

// The child's final record already said 0, but the signal came before the process had ended. The
// parent passes it on and turns the status into 101, with a note, as the finished reports say
// nothing of the stop.
TC(a_stop_signal_during_the_child_s_teardown_is_passed_on_and_said) {
  Rig rig({{{records(run_started()), last(exec::encode_final(0)), stop(kStop)}}});
  const parent::ParentRole role = rig.go();
  casework::soft::eq(rig.children.signals(), std::vector<int>{kStop});
  casework::soft::check(std::holds_alternative<ChildDone>(role), "the parent ended with its child");
  casework::soft::eq(rig.children.ended_with(), std::optional(std::pair<int, std::string>(
                                                    101, "the run was stopped by signal " +
                                                             signal_text(kStop) + " as it ended")));
}

// The second child is not on the child's side: with restarts the new program reads its share from
// the history, so the parent goes on supervising it.
TC(where_a_split_restarts_the_program_each_new_child_is_sent_the_run_so_far) {
  Rig rig({{{records(run_started() + started("a") + shown(result_record("a", Outcome::ok)) +
                     started("b") + long_running_shown("b")),
             last(exec::encode_exiting("b")), exits(3)}},
           {{exits(0)}}},
          false, true);
  (void)rig.go();
  // The number of histories is checked first because the lines below index both.
  casework::eq(rig.children.histories().size(), std::size_t{2});
  casework::soft::eq(described(rig.children.histories()[0]), std::vector<std::string>{"origin"});
  // The last record is the parent's own finding: the first child sent no result for b, only word
  // that b was ending the process. Without it the new child would not know that b is settled.
  casework::soft::eq(described(rig.children.histories()[1]),
                     std::vector<std::string>{"origin", "run start", "start a", "result a ok",
                                              "start b", "long running b", "result b failed"});
}

}  // namespace
}  // namespace parent_run
