// The JUnit document: the XML declaration at run start, everything else at run finish.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report/json_text.hpp"
#include "report/reporters.hpp"
#include "report/xml_text.hpp"

namespace casework::report {
namespace {

// The opening testsuite tag carries the counts of the whole run, so results are held in memory
// until the tally is known and then written in the order they arrived.
class JunitReporter final : public Reporter {
 public:
  JunitReporter(const ReportConfig& config, std::ostream& out)
      : show_output_(config.show_output), out_(out) {}

  void run_start(const RunStart& /*start*/) override {
    out_ << R"(<?xml version="1.0" encoding="UTF-8"?>)";
  }

  void case_start(const Case& /*c*/) override {}
  void long_running(const Case& /*c*/) override {}

  void case_result(const CompletedCase& result) override {
    // A case ignored without skip() gets no testcase element. The result is copied because it is
    // written long after this call returns.
    if (result.outcome != Outcome::ignored || is_skip(result)) kept_.push_back(result);
  }

  void run_finish(const Tally& tally) override {
    // The totals come from the tally rather than from kept_, which lacks the ignored cases that
    // case_result dropped.
    out_ << "<testsuites>"
         << R"(<testsuite name="test" package="test" id="0" errors="0" failures=")" << tally.failed
         << R"(" tests=")" << tally.total << R"(" skipped=")" << tally.ignored << R"(" >)";
    for (const CompletedCase& result : kept_) write_case(result);
    if (tally.stray_output.empty()) {
      out_ << "<system-out/>";
    } else {
      write_output(tally.stray_output);
    }
    out_ << "<system-err/></testsuite></testsuites>\n";
    out_.flush();
  }

 private:
  void write_case(const CompletedCase& result) {
    // The opening tag is left unclosed here: each branch of the switch must end it with "/>" or
    // with ">" and a closing tag, or the document is malformed. A case without a measured time
    // reports "0".
    out_ << "<testcase" << xml_named_attribute("classname", case_kind_word(result.desc->kind))
         << xml_named_attribute("name", result.desc->name)
         << xml_named_attribute("time", result.exec_time ? json_seconds(*result.exec_time) : "0");
    switch (result.outcome) {
      case Outcome::ok:
        // Output of a passing case appears only when the configuration asks for it, whereas the
        // failure branch below writes any output regardless of that setting.
        if (result.output.empty() || !show_output_) {
          out_ << "/>";
        } else {
          out_ << '>';
          write_output(result.output);
          out_ << "</testcase>";
        }
        return;
      case Outcome::failed:
      case Outcome::failed_with_message:
        out_ << '>';
        if (result.outcome == Outcome::failed) {
          out_ << R"(<failure type="assert"/>)";
        } else {
          out_ << "<failure" << xml_named_attribute("message", result.message) << R"( type="assert"/>)";
        }
        if (!result.output.empty()) write_output(result.output);
        out_ << "</testcase>";
        return;
      case Outcome::time_limit_failure:
        out_ << R"(><failure type="timeout"/></testcase>)";
        return;
      case Outcome::ignored:
        // Only a case that skip() ended is kept.
        out_ << "><skipped" << xml_named_attribute("message", result.message) << "/></testcase>";
        return;
    }
  }

  // Callers pass raw output: xml_cdata adds the CDATA markers itself, so escaping beforehand would
  // show up in the text.
  void write_output(std::string_view output) {
    out_ << "<system-out>" << xml_cdata(output) << "</system-out>";
  }

  bool show_output_;
  // Held by reference, so the stream must outlive the reporter.
  std::ostream& out_;
  std::vector<CompletedCase> kept_;
};

}  // namespace

std::unique_ptr<Reporter> make_junit_reporter(const ReportConfig& config, std::ostream& out) {
  return std::make_unique<JunitReporter>(config, out);
}

}  // namespace casework::report
