// The log file: one line per case result, read on a console as the report is.
#include <memory>
#include <ostream>

#include "console/time_text.hpp"
#include "report/formats.hpp"
#include "text/console_escape.hpp"

namespace casework::report {
namespace {

// Writes one line for each result and ignores the other events, so the log has no heading and no
// summary. A failure with the message "boom" in a case a::b that took 4 ms reads "failed: boom
// a::b <0.004s>".
class LogReporter final : public Reporter {
 public:
  explicit LogReporter(std::ostream& out) : out_(out) {}

  void run_start(const RunStart& /*start*/) override {}
  void case_start(const Case& /*c*/) override {}
  void long_running(const Case& /*c*/) override {}

  void case_result(const CompletedCase& result) override {
    switch (result.outcome) {
      case Outcome::ok:
        out_ << "ok";
        break;
      case Outcome::failed:
        out_ << "failed";
        break;
      case Outcome::failed_with_message:
        out_ << "failed: " << text::console_line(result.message);
        break;
      case Outcome::ignored:
        out_ << "ignored";
        // An ignored case has a reason to show only when it was ended by a skip.
        if (is_skip(result)) out_ << ": " << text::console_line(result.message);
        break;
      case Outcome::time_limit_failure:
        out_ << "failed (time limit exceeded)";
        break;
      case Outcome::not_run:
        out_ << "not run: " << result.message;
        break;
    }
    // The name follows the outcome, so the switch above must write no line break.
    out_ << ' ' << result.desc->name;
    if (result.exec_time) out_ << " <" << case_time_text(*result.exec_time) << '>';
    out_ << '\n';
    // Flushing after each line keeps earlier results in the log if the process dies.
    out_.flush();
  }

  void run_finish(const Tally& /*tally*/) override { out_.flush(); }

 private:
  std::ostream& out_;
};

}  // namespace

// The reporter keeps a reference to `out`, which must outlive it.
std::unique_ptr<Reporter> make_log_reporter(std::ostream& out) {
  return std::make_unique<LogReporter>(out);
}

}  // namespace casework::report
