// The JUnit document: the XML declaration at run start, everything else at run finish.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "junit/xml_writer.hpp"
#include "report/json_text.hpp"
#include "report/reporters.hpp"

namespace casework::report {
namespace {

// Collects the results as they arrive and writes the whole suite on one line at run_finish,
// because the totals in the testsuite tag come before the cases. Only the declaration goes out
// earlier, so run_start must come first.
class JunitReporter final : public Reporter {
 public:
  JunitReporter(const ReportConfig& config, std::ostream& out)
      : show_output_(config.show_output), out_(out), xml_(out, XmlLayout::one_line) {}

  void run_start(const RunStart& /*start*/) override { xml_.declaration(); }

  void case_start(const Case& /*c*/) override {}
  void long_running(const Case& /*c*/) override {}

  void case_result(const CompletedCase& result) override {
    // Cases ignored without running get no testcase element, while one that ended itself through
    // skip() does. The suite's skipped count comes from the tally and does not depend on what is
    // kept here.
    if (result.outcome != Outcome::ignored || is_skip(result)) kept_.push_back(result);
  }

  void run_finish(const Tally& tally) override {
    {
      // The block ends both elements before the final line feed, which the one-line layout does
      // not write itself.
      XmlElement suites(xml_, "testsuites");
      XmlElement suite(xml_, "testsuite");
      suite.attribute("name", "test")
          .attribute("package", "test")
          .attribute("id", "0")
          .attribute("errors", "0")
          .attribute("failures", std::to_string(tally.failed))
          .attribute("tests", std::to_string(tally.total))
          .attribute("skipped", std::to_string(tally.ignored + tally.not_run))
          .blank_before_tag_end();
      for (const CompletedCase& result : kept_) write_case(result);
      {
        // The element is written even without stray output. The check is needed because cdata
        // writes a section for empty text too, and the tag would then not close itself.
        XmlElement stray(xml_, "system-out");
        if (!tally.stray_output.empty()) stray.cdata(tally.stray_output);
      }
      // Nothing is ever put inside, so this always comes out as an empty tag.
      XmlElement stderr_output(xml_, "system-err");
    }
    out_ << '\n';
    out_.flush();
  }

 private:
  void write_case(const CompletedCase& result) {
    XmlElement testcase(xml_, "testcase");
    // A case without a measured time gets the plain text "0".
    testcase.attribute("classname", case_kind_word(result.desc->kind))
        .attribute("name", result.desc->name)
        .attribute("time", result.exec_time ? json_seconds(*result.exec_time) : "0");
    switch (result.outcome) {
      case Outcome::ok:
        // Output of a passed case appears only on request; the failed outcomes below write theirs
        // regardless of the setting.
        if (show_output_) write_output(result.output);
        return;
      case Outcome::failed:
      case Outcome::failed_with_message: {
        {
          // The inner block closes the failure element first, so that system-out becomes its
          // sibling and not its child.
          XmlElement failure(xml_, "failure");
          if (result.outcome == Outcome::failed_with_message) {
            failure.attribute("message", result.message);
          }
          failure.attribute("type", "assert");
        }
        write_output(result.output);
        return;
      }
      case Outcome::time_limit_failure:
        XmlElement(xml_, "failure").attribute("type", "timeout");
        return;
      case Outcome::ignored:
        // Only a case that skip() ended is kept.
        XmlElement(xml_, "skipped").attribute("message", result.message);
        return;
      case Outcome::not_run:
        XmlElement(xml_, "skipped").attribute("message", not_run_message(result));
        return;
    }
  }

  // A case's output, when it has any.
  void write_output(std::string_view output) {
    // The temporary element opens and closes within this statement.
    if (!output.empty()) XmlElement(xml_, "system-out").cdata(output);
  }

  bool show_output_;
  std::ostream& out_;
  XmlWriter xml_;
  // Copies, in order of arrival, which is also the order of the testcases in the document.
  std::vector<CompletedCase> kept_;
};

}  // namespace

std::unique_ptr<Reporter> make_junit_reporter(const ReportConfig& config, std::ostream& out) {
  return std::make_unique<JunitReporter>(config, out);
}

}  // namespace casework::report
