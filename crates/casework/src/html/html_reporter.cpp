/*
 * Collects the results of a run as they arrive and turns them into one page at the end. The
 * constructor gives every selected case a slot, run start fixes the time from which starts are
 * counted, and each result is converted at once and stored in its slot. Finishing and stopping
 * early both end in write(), which joins the records with the tally and the facts and passes them
 * to write_html_report(). Run start must therefore come before the first result.
 */
#include "html/html_reporter.hpp"

#include <sstream>
#include <unordered_map>
#include <utility>

#include "console/console_text.hpp"
#include "terminal/styler.hpp"

namespace casework::report {
namespace {

// A case past its timeout is timed out; one past its time limit
// (--ensure-time) failed, as every other report says.
HtmlOutcome html_outcome(const CompletedCase& result) {
  // How the case was halted is asked before its outcome, so a timeout or a crash is not shown as a
  // plain failure.
  if (timed_out(result.halt)) return HtmlOutcome::timed_out;
  if (result.halt == Halt::crashed) return HtmlOutcome::crashed;
  switch (result.outcome) {
    case Outcome::ok:
      return HtmlOutcome::passed;
    case Outcome::failed:
    case Outcome::failed_with_message:
    case Outcome::time_limit_failure:
      return HtmlOutcome::failed;
    case Outcome::ignored:
      return HtmlOutcome::ignored;
    case Outcome::not_run:
      return HtmlOutcome::not_run;
  }
  return HtmlOutcome::failed;
}

// The console's result line, without the line breaks around it.
std::string summary_line(const Tally& tally) {
  std::ostringstream text;
  write_summary(text, tally, *plain_styler());
  std::string line = text.str();
  // Only line breaks at the two ends are cut. A text without anything else gives an empty string.
  const auto first = line.find_first_not_of('\n');
  const auto last = line.find_last_not_of('\n');
  return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

}  // namespace

HtmlCase html_case(const CompletedCase& result, std::chrono::nanoseconds suite_start) {
  HtmlCase c;
  c.name = std::string(result.desc->name);
  c.outcome = html_outcome(result);
  // Chosen by the result's own outcome, not the page's, so a halted case keeps the message it came
  // with.
  switch (result.outcome) {
    case Outcome::failed:
      c.message = result.failure.message;
      break;
    case Outcome::failed_with_message:
      c.message = result.message;
      break;
    case Outcome::time_limit_failure:
      c.message = "time limit exceeded";
      break;
    case Outcome::not_run:
      c.message = not_run_message(result);
      break;
    case Outcome::ok:
    case Outcome::ignored:
      break;
  }
  c.failure_reports = result.failure.reports;
  c.output = result.output;
  if (c.outcome != HtmlOutcome::ignored && c.outcome != HtmlOutcome::not_run) {
    c.start = result.started - suite_start;
    c.time = result.elapsed;
    c.lane = result.lane;
  }
  return c;
}

HtmlReporter::HtmlReporter(std::span<const SelectedCase> selection, HtmlRunFacts facts,
                           Clock& clock, std::ostream& out)
    : selection_(selection),
      facts_(std::move(facts)),
      clock_(clock),
      out_(out),
      results_(selection.size()) {
  // Keyed by the case's address, so two cases with the same name stay apart.
  for (std::size_t i = 0; i < selection_.size(); ++i) slots_.emplace(selection_[i].desc, i);
}

void HtmlReporter::run_start(const RunStart& start) {
  start_ = start;
  started_at_ = clock_.unix_nanos();
}

void HtmlReporter::case_start(const Case& /*c*/) {}

void HtmlReporter::long_running(const Case& /*c*/) {}

void HtmlReporter::case_result(const CompletedCase& result) {
  // Results may come in any order and still land in run order; one for a case outside the
  // selection is dropped.
  if (const auto it = slots_.find(result.desc); it != slots_.end()) {
    results_[it->second] = html_case(result, start_.at);
  }
}

void HtmlReporter::run_finish(const Tally& tally) { write(tally, ""); }

void HtmlReporter::run_stopped(const Tally& tally, const std::string& reason) {
  write(tally, reason);
}

void HtmlReporter::write(const Tally& tally, const std::string& reason) {
  HtmlRun run;
  run.summary = summary_line(tally);
  run.passed = !run_failed(tally);
  run.program = facts_.program;
  run.command_line = facts_.command_line;
  run.shuffle_seed = start_.shuffle_seed;
  run.workers = facts_.workers;
  run.host = facts_.host;
  run.started_at = started_at_;
  run.wall = tally.suite_time;
  run.stopped = reason;
  run.cases.reserve(selection_.size());
  for (std::size_t i = 0; i < selection_.size(); ++i) {
    if (results_[i]) {
      // Moves the records out, so the page can be written only once per reporter.
      run.cases.push_back(std::move(*results_[i]));
    } else {
      // A case without a result still gets its row, so the page lists the whole selection after an
      // early stop.
      HtmlCase not_run;
      not_run.name = std::string(selection_[i].desc->name);
      not_run.outcome = HtmlOutcome::not_run;
      run.cases.push_back(std::move(not_run));
    }
  }
  write_html_report(out_, run);
  out_.flush();
}

}  // namespace casework::report
