// The pretty report: one line per case, sections and the summary.
#include <memory>
#include <ostream>
#include <string>

#include "console/console_text.hpp"
#include "console/time_text.hpp"
#include "report/reporters.hpp"
#include "text/console_escape.hpp"

namespace casework::report {
namespace {

// Each case's line is built from a name part and an outcome part. In a serial run the name is
// written at the start and the outcome completes the line; otherwise both are written together
// with the result, because lines of cases running at once would mix.
class PrettyReporter final : public Reporter {
 public:
  PrettyReporter(const ReportConfig& config, std::ostream& out, const Styler& styler)
      : config_(config), out_(out), styler_(styler) {}

  void run_start(const RunStart& start) override {
    write_running_line(out_, start);
    out_.flush();
  }

  void case_start(const Case& c) override {
    if (!config_.serial) return;
    write_case_name(c);
    // The name has no line break yet, so it needs a flush to be visible while the case runs.
    out_.flush();
  }

  void long_running(const Case& c) override {
    out_ << "test " << c.name << " has been running for over 60 seconds\n";
    out_.flush();
  }

  void case_result(const CompletedCase& result) override {
    // In a serial run case_start() has already written the name, and writing it here would repeat
    // it.
    if (!config_.serial) write_case_name(*result.desc);
    write_outcome(result.outcome);
    if (is_skip(result)) out_ << ", " << text::console_line(result.message);
    // Needs both the time options, which hold the colour thresholds, and a measured time.
    if (config_.time_options && result.exec_time) write_time(*result.desc, *result.exec_time);
    out_ << '\n';
    out_.flush();
  }

  void run_finish(const Tally& tally) override {
    // Written even when no case passed, since only the option is tested.
    if (config_.show_output) write_section(out_, "successes", tally.passing_outputs);
    if (tally.failed != 0) {
      // The failed count covers both lists, so each is tested on its own to avoid a section
      // without cases.
      if (!tally.failures.empty()) write_section(out_, "failures", tally.failures);
      if (!tally.time_failures.empty()) {
        write_section(out_, "failures (time limit exceeded)", tally.time_failures);
      }
    }
    write_not_run(out_, tally.not_run_cases);
    write_stray_output(out_, tally.stray_output);
    // The summary comes last, after every list it counts.
    write_summary(out_, tally, styler_);
    out_.flush();
  }

 private:
  void write_case_name(const Case& c) { out_ << "test " << c.name << " ... "; }

  void write_outcome(Outcome outcome) {
    switch (outcome) {
      case Outcome::ok:
        styler_.paint(out_, "ok", Colour::green);
        return;
      case Outcome::failed:
      case Outcome::failed_with_message:
        styler_.paint(out_, "FAILED", Colour::red);
        return;
      case Outcome::ignored:
        styler_.paint(out_, "ignored", Colour::yellow);
        return;
      case Outcome::not_run:
        styler_.paint(out_, "not run", Colour::yellow);
        return;
      case Outcome::time_limit_failure:
        styler_.paint(out_, "FAILED (time limit exceeded)", Colour::red);
        return;
    }
  }

  // " <0.004s>", the time coloured by the thresholds of the case's kind.
  void write_time(const Case& c, std::chrono::nanoseconds time) {
    const std::string text = case_time_text(time);
    out_ << " <";
    // Only the time itself is coloured; the brackets stay plain, and so does a time below the warn
    // threshold.
    if (const auto colour = time_colour(*config_.time_options, c.kind, time)) {
      styler_.paint(out_, text, *colour);
    } else {
      out_ << text;
    }
    out_ << '>';
  }

  ReportConfig config_;
  std::ostream& out_;
  // Held by reference like the stream, so both must outlive the reporter.
  const Styler& styler_;
};

}  // namespace

std::unique_ptr<Reporter> make_pretty_reporter(const ReportConfig& config, std::ostream& out,
                                               const Styler& styler) {
  return std::make_unique<PrettyReporter>(config, out, styler);
}

}  // namespace casework::report
