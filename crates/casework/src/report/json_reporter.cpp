// The JSON event stream: one object per event, one line each.
#include <memory>
#include <ostream>

#include "report/json_text.hpp"
#include "report/reporters.hpp"

namespace casework::report {
namespace {

// Turns each event of a run into one JSON object on a line of its own and flushes it at once.
// Nothing is kept between events, so the closing suite line takes its counts from the tally it is
// given, not from the results that passed through. Members that depend on the outcome or on an
// optional value are left out when they don't apply, instead of being written empty.
class JsonReporter final : public Reporter {
 public:
  JsonReporter(const ReportConfig& config, std::ostream& out)
      : show_output_(config.show_output), out_(out) {}

  void run_start(const RunStart& start) override {
    JsonObject line;
    line.text("type", "suite").text("event", "started").number("test_count", start.selected);
    if (start.shuffle_seed) line.number("shuffle_seed", *start.shuffle_seed);
    write(line);
  }

  void case_start(const Case& c) override {
    // The temporary object lives until the end of the full expression, so the reference that the
    // chained calls return is still valid inside write().
    write(JsonObject().text("type", "test").text("event", "started").text("name", c.name));
  }

  void long_running(const Case& c) override {
    write(JsonObject().text("type", "test").text("event", "timeout").text("name", c.name));
  }

  void case_result(const CompletedCase& result) override {
    JsonObject line;
    line.text("type", "test").text("name", result.desc->name).text("event", event_of(result));
    if (result.exec_time) line.raw("exec_time", json_seconds(*result.exec_time));
    // Output of a passing case needs show_output_; any other outcome shows it whenever there is
    // some. So a case that printed "hi" and passed has no "stdout" member by default, but has one
    // if it failed.
    if (!result.output.empty() && (show_output_ || result.outcome != Outcome::ok)) {
      line.text("stdout", result.output);
    }
    if (result.outcome == Outcome::failed_with_message || is_skip(result)) {
      line.text("message", result.message);
    }
    if (result.outcome == Outcome::not_run) line.text("message", not_run_message(result));
    // A time limit failure has the event "failed" like the other failures; this member tells it
    // apart.
    if (result.outcome == Outcome::time_limit_failure) line.text("reason", "time limit exceeded");
    write(line);
  }

  void run_finish(const Tally& tally) override {
    JsonObject line;
    line.text("type", "suite")
        .text("event", run_failed(tally) ? "failed" : "ok")
        .number("passed", tally.passed)
        .number("failed", tally.failed)
        .number("ignored", tally.ignored)
        .number("measured", tally.measured)
        .number("filtered_out", tally.filtered_out);
    // Present only when some case was not run, so a complete run's line has no such member.
    if (tally.not_run != 0) line.number("not_run", tally.not_run);
    line.raw("exec_time", json_seconds(tally.suite_time));
    if (!tally.stray_output.empty()) line.text("stray_output", tally.stray_output);
    write(line);
  }

 private:
  static std::string_view event_of(const CompletedCase& result) {
    switch (result.outcome) {
      case Outcome::ok:
        return "ok";
      case Outcome::ignored:
        return "ignored";
      case Outcome::not_run:
        return "not_run";
      case Outcome::failed:
      case Outcome::failed_with_message:
      case Outcome::time_limit_failure:
        return "failed";
    }
    // Reached only by a value outside the enumerators; it counts as a failure rather than passing
    // unnoticed.
    return "failed";
  }

  void write(const JsonObject& line) {
    // The flush lets a reader follow the run as it goes, and leaves no finished line in the
    // stream's buffer should the process end abruptly.
    out_ << line.str() << '\n';
    out_.flush();
  }

  bool show_output_;
  // Not owned: the stream must outlive the reporter.
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<Reporter> make_json_reporter(const ReportConfig& config, std::ostream& out) {
  return std::make_unique<JsonReporter>(config, out);
}

}  // namespace casework::report
