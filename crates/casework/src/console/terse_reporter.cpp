// The terse report: one mark per case, 87 to a line, failures on lines of their own.
#include <cstddef>
#include <memory>
#include <ostream>
#include <vector>

#include "console/console_text.hpp"
#include "report/reporters.hpp"

namespace casework::report {
namespace {

constexpr std::size_t kMarksPerLine = 87;

// Marks gather on a line until it is full or a failure interrupts it, and either way the line is
// closed with a progress count. `results_` runs over the whole report, while `column_` counts only
// the marks on the open line.
class TerseReporter final : public Reporter {
 public:
  TerseReporter(const ReportConfig& config, std::ostream& out, const Styler& styler)
      : show_output_(config.show_output), out_(out), styler_(styler) {}

  void run_start(const RunStart& start) override {
    // Kept as the total of the progress counts.
    selected_ = start.selected;
    write_running_line(out_, start);
    out_.flush();
  }

  void case_start(const Case& /*c*/) override {}

  void long_running(const Case& c) override {
    out_ << "test " << c.name << " has been running for over 60 seconds\n";
    out_.flush();
  }

  void case_result(const CompletedCase& result) override {
    switch (result.outcome) {
      case Outcome::ok:
        write_mark(".", Colour::green);
        break;
      case Outcome::ignored:
        // A mark has no room for the reason, so the result is copied for the list in run_finish().
        if (is_skip(result)) skipped_.push_back(result);
        write_mark("i", Colour::yellow);
        break;
      case Outcome::not_run:
        write_mark("n", Colour::yellow);
        break;
      case Outcome::failed:
      case Outcome::failed_with_message:
      case Outcome::time_limit_failure:
        // Closes an open line before the failure is counted. After three marks in a run of 10 it
        // ends with " 3/10", and the failure then becomes result 4. At column 0 there is nothing
        // to close.
        if (column_ != 0) write_progress();
        ++results_;
        out_ << result.desc->name << " --- ";
        styler_.paint(out_, "FAILED", Colour::red);
        out_ << '\n';
        break;
    }
    out_.flush();
  }

  void run_finish(const Tally& tally) override {
    if (show_output_) write_section(out_, "successes", tally.passing_outputs);
    if (tally.failed != 0) write_section(out_, "failures", tally.failures);
    write_not_run(out_, tally.not_run_cases);
    write_skipped(out_, skipped_);
    write_stray_output(out_, tally.stray_output);
    write_summary(out_, tally, styler_);
    out_.flush();
  }

 private:
  // Counts the mark before the width test, so the 87th mark of a run of 200 ends its line with "
  // 87/200".
  void write_mark(std::string_view mark, Colour colour) {
    styler_.paint(out_, mark, colour);
    ++results_;
    ++column_;
    if (column_ == kMarksPerLine) write_progress();
  }

  void write_progress() {
    out_ << ' ' << results_ << '/' << selected_ << '\n';
    // A failure line leaves the column at 0 too, so the next mark starts a full line.
    column_ = 0;
  }

  bool show_output_;
  std::ostream& out_;
  const Styler& styler_;
  std::size_t selected_ = 0;
  std::size_t results_ = 0;
  std::size_t column_ = 0;
  std::vector<CompletedCase> skipped_;  // ended by skip(), with their reasons
};

}  // namespace

std::unique_ptr<Reporter> make_terse_reporter(const ReportConfig& config, std::ostream& out,
                                              const Styler& styler) {
  return std::make_unique<TerseReporter>(config, out, styler);
}

}  // namespace casework::report
