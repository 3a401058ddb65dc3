// The JUnit report on standard output: one document on one line, written when the run finishes.
#include <chrono>
#include <string>

#include "casework/casework.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace junit_report {
namespace {

using namespace casework::report;
using namespace casework::report::testing;
using namespace std::chrono_literals;

// A case made without a kind has the class name "integration" in the documents below; the other
// two kinds used here give "unit" and "example".
const Case kAlpha = make_case("alpha");
const Case kBeta = make_case("beta", CaseKind::unit);
// The name holds three characters that must be escaped in an attribute value.
const Case kOdd = make_case("odd<&\"name", CaseKind::example);
const Case kDelta = make_case("delta");
const Case kSlow = make_case("slow");
const Case kSkip = make_case("skip");

TC(every_outcome_in_one_line_document) {
  TestReporter reporter(report_config(Format::junit));  // JUnit never colours.

  reporter->run_start({.selected = 6, .shuffle_seed = 3});
  // Only the XML declaration goes out at the start of the run. The same check after the results
  // shows that neither the start, the long-running notice nor any result has added text.
  casework::soft::eq(reporter.text(), R"(<?xml version="1.0" encoding="UTF-8"?>)");
  reporter->case_start(kAlpha);
  reporter->long_running(kAlpha);
  reporter->case_result(completed(kAlpha, Outcome::ok));
  // Output of a passing case is left out unless the configuration asks for it, so this text must
  // not turn up below.
  reporter->case_result(completed(kBeta, Outcome::ok, "not shown\n"));
  // The length is given because the text contains a NUL, which would end it early. The 13 bytes
  // cover both sequences that split a CDATA section, two bytes that become U+FFFD (the NUL and the
  // invalid \xFF) and a line feed.
  reporter->case_result(completed(kOdd, Outcome::failed, std::string("a]]>b<?x\0y\xFF\nz", 13)));
  reporter->case_result(
      completed(kDelta, Outcome::failed_with_message, "", std::nullopt, "a \"q\" <b> & c"));
  // The time limit gives a failure of type "timeout" and a time of 1.5. The case's output is not
  // part of its element.
  reporter->case_result(completed(kSlow, Outcome::time_limit_failure, "slow\n", 1500ms));
  // An ignored case gets no testcase element here. It only counts, so the document says tests="6"
  // but holds five elements.
  reporter->case_result(completed(kSkip, Outcome::ignored));
  // Held back until the run finishes.
  casework::soft::eq(reporter.text(), R"(<?xml version="1.0" encoding="UTF-8"?>)");

  // The totals agree with the results above: 2 passed + 3 failed + 1 ignored = 6.
  Tally tally;
  tally.total = 6;
  tally.passed = 2;
  tally.failed = 3;
  tally.ignored = 1;
  reporter->run_finish(tally);

  casework::soft::eq(
      reporter.text(),
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites>)"
      R"(<testsuite name="test" package="test" id="0" errors="0" failures="3" tests="6" )"
      R"(skipped="1" >)"
      R"(<testcase classname="integration" name="alpha" time="0"/>)"
      R"(<testcase classname="unit" name="beta" time="0"/>)"
      R"(<testcase classname="example" name="odd&lt;&amp;&quot;name" time="0">)"
      R"(<failure type="assert"/><system-out>)"
      "<![CDATA[a]]]]><![CDATA[>b<]]><![CDATA[?x\xEF\xBF\xBDy\xEF\xBF\xBD]]>&#xA;"
      "<![CDATA[z]]>"
      R"(</system-out></testcase>)"
      R"(<testcase classname="integration" name="delta" time="0">)"
      R"(<failure message="a &quot;q&quot; &lt;b&gt; &amp; c" type="assert"/></testcase>)"
      R"(<testcase classname="integration" name="slow" time="1.5">)"
      R"(<failure type="timeout"/></testcase>)"
      R"(<system-out/><system-err/></testsuite></testsuites>)"
      "\n");
}

TC(shown_output_of_passing_cases_and_times) {
  ReportConfig config = report_config(Format::junit);
  config.show_output = true;
  config.time_options = TimeOptions{};
  TestReporter reporter(config, Colours::plain);

  reporter->run_start({.selected = 3, .shuffle_seed = std::nullopt});
  // Times are written in seconds with as many decimals as they need: 12,345,600 ns is 0.0123456,
  // and the 2s below is just 2. The output ends in a line feed, so an empty CDATA section follows
  // the last reference.
  reporter->case_result(completed(kAlpha, Outcome::ok, "line1\nline2\n", 12'345'600ns));
  // Even with output shown, a case that printed nothing gets no system-out element.
  reporter->case_result(completed(kBeta, Outcome::ok, "", 2s));
  reporter->case_result(completed(kDelta, Outcome::failed, "", 0ns));
  Tally tally;
  tally.total = 3;
  tally.passed = 2;
  tally.failed = 1;
  reporter->run_finish(tally);

  casework::soft::eq(
      reporter.text(),
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites>)"
      R"(<testsuite name="test" package="test" id="0" errors="0" failures="1" tests="3" )"
      R"(skipped="0" >)"
      R"(<testcase classname="integration" name="alpha" time="0.0123456"><system-out>)"
      R"(<![CDATA[line1]]>&#xA;<![CDATA[line2]]>&#xA;<![CDATA[]]>)"
      R"(</system-out></testcase>)"
      R"(<testcase classname="unit" name="beta" time="2"/>)"
      R"(<testcase classname="integration" name="delta" time="0">)"
      R"(<failure type="assert"/></testcase>)"
      R"(<system-out/><system-err/></testsuite></testsuites>)"
      "\n");
}

}  // namespace
}  // namespace junit_report
