// The report file's JUnit document: kept results, written whole at run finish.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "junit/junit_file.hpp"
#include "junit/unfinished.hpp"
#include "junit/xml_writer.hpp"

namespace casework::report {
namespace {

// Stands for a case with no stored result at all. A result whose outcome is not_run takes its
// message from not_run_message instead.
constexpr std::string_view kNotRun = "not run: the run stopped before this case ended";
constexpr std::string_view kTimeLimit = "time limit exceeded";

// A testcase element and what it adds to the suite's counts.
struct Testcase {
  // Finished text, already indented for its place below the testsuite, so run_finish passes it on
  // without escaping it again.
  std::string xml;
  std::size_t failures = 0;
  std::size_t skipped = 0;
};

// Stores each result in the slot of its case and writes nothing before run_finish. The document
// therefore follows the order of the selection, whatever order the results arrive in, and a slot
// still empty at the end marks a case that never completed.
class ReportFileReporter final : public Reporter {
 public:
  ReportFileReporter(std::span<const SelectedCase> selection, ReportFileRun run, Clock& clock,
                     std::ostream& out)
      : selection_(selection), run_(std::move(run)), clock_(clock), out_(out) {
    // The key is the address of the case descriptor, not its name, so two cases with equal names
    // keep separate slots.
    for (std::size_t i = 0; i < selection_.size(); ++i) slots_.emplace(selection_[i].desc, i);
    // All slots exist, empty, before the first result arrives; case_result assigns by index and
    // never grows the vector.
    results_.resize(selection_.size());
  }

  void run_start(const RunStart& /*start*/) override { started_at_ = clock_.unix_nanos(); }
  void case_start(const Case& /*c*/) override {}
  void long_running(const Case& /*c*/) override {}

  void case_result(const CompletedCase& result) override {
    // A result whose descriptor is not in the selection is dropped, and a second result for the
    // same case replaces the first. The slot holds a copy, since the argument is only a reference.
    if (const auto it = slots_.find(result.desc); it != slots_.end()) results_[it->second] = result;
  }

  void run_finish(const Tally& tally) override {
    // The cases are rendered before any of the document is written, because the counts are
    // attributes of start tags that precede the testcases. Counting here instead of reading the
    // tally keeps the numbers equal to the elements: one passed, one failed and one unfinished
    // case give tests 3, failures 1, skipped 1.
    std::vector<Testcase> cases;
    std::size_t failures = 0;
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < selection_.size(); ++i) {
      cases.push_back(testcase(i));
      failures += cases.back().failures;
      skipped += cases.back().skipped;
    }
    const std::string time = report_file_seconds(tally.suite_time);
    // The counts both the testsuites and the testsuite tag carry.
    const auto counts = [&](XmlElement& element) -> XmlElement& {
      // Failed assertions and exceeded time limits both count as failures, so errors is a constant
      // 0. Returning the element lets the caller go on chaining attributes.
      return element.attribute("tests", std::to_string(selection_.size()))
          .attribute("failures", std::to_string(failures))
          .attribute("errors", "0");
    };

    XmlWriter xml(out_, XmlLayout::indented);
    xml.declaration();
    {
      // Both elements live in this block so that their destructors write the end tags, testsuite
      // first, before the stream is flushed below.
      XmlElement suites(xml, "testsuites");
      counts(suites.attribute("name", run_.suite)).attribute("time", time);
      XmlElement suite(xml, "testsuite");
      counts(suite.attribute("name", run_.suite))
          .attribute("skipped", std::to_string(skipped))
          .attribute("time", time);
      if (started_at_) suite.attribute("timestamp", iso_utc_time(*started_at_));
      if (!run_.hostname.empty()) suite.attribute("hostname", run_.hostname);
      // The first child ends the testsuite's start tag, so every attribute has to be set above
      // this loop. With no cases the tag closes itself.
      for (const Testcase& c : cases) suite.written_children(c.xml);
    }
    out_.flush();
  }

 private:
  // The testcase element of selection_[i], one line per element, at the depth
  // of the testsuite's children.
  [[nodiscard]] Testcase testcase(std::size_t i) const {
    const SelectedCase& selected = selection_[i];
    const std::optional<CompletedCase>& result = results_[i];
    Testcase out;
    std::ostringstream text;
    {
      // Level 2 is where a testcase belongs: testsuites is at 0 and testsuite at 1, so its line
      // starts with four blanks. The layout and level must match the outer writer's, which inserts
      // this text as it is.
      XmlWriter xml(text, XmlLayout::indented, 2);
      XmlElement element(xml, "testcase");
      element.attribute("name", selected.desc->name)
          .attribute("classname", run_.suite)
          .attribute("time",
                     report_file_seconds(result ? result->elapsed : std::chrono::nanoseconds(0)));
      // No result means that the case never started or never ended; its time above is then
      // 0.000000.
      if (!result) {
        ++out.skipped;
        // The unnamed element is destroyed at the end of the statement, which closes it at once. A
        // named one would still be open when system-out is written and would enclose it.
        XmlElement(xml, "skipped").attribute("message", kNotRun);
      } else {
        switch (result->outcome) {
          case Outcome::ok:
            break;
          case Outcome::ignored: {
            ++out.skipped;
            // The message is chosen in this order: the one given to skip(), then the declared
            // ignore message if the selection marks the case as ignored, then the plain word
            // "ignored".
            const bool reason = selected.ignore && selected.desc->ignore_message;
            const std::string_view message = is_skip(*result) ? std::string_view(result->message)
                                             : reason         ? *selected.desc->ignore_message
                                                              : std::string_view("ignored");
            XmlElement(xml, "skipped").attribute("message", message);
            break;
          }
          case Outcome::failed:
            ++out.failures;
            // With no reports, text adds nothing and the failure stays a self-closing tag with its
            // two attributes.
            XmlElement(xml, "failure")
                .attribute("message", result->failure.message)
                .attribute("type", "assert")
                .text(result->failure.reports);
            break;
          case Outcome::failed_with_message:
            ++out.failures;
            // The message is always in the attribute; it is repeated as the body only when there
            // are no reports to put there.
            XmlElement(xml, "failure")
                .attribute("message", result->message)
                .attribute("type", "assert")
                .text(result->failure.reports.empty() ? result->message : result->failure.reports);
            break;
          case Outcome::time_limit_failure:
            ++out.failures;
            XmlElement(xml, "failure")
                .attribute("message", kTimeLimit)
                .attribute("type", "timeout");
            break;
          case Outcome::not_run:
            ++out.skipped;
            XmlElement(xml, "skipped").attribute("message", not_run_message(*result));
            break;
        }
        // Output is kept for every outcome, passed cases included, and follows the outcome's
        // element as its sibling.
        if (!result->output.empty()) XmlElement(xml, "system-out").text(result->output);
      }
    }
    // The text is complete only now: the testcase's end tag was written when the block above
    // closed.
    out.xml = std::move(text).str();
    return out;
  }

  // Only a view: the caller's array and the descriptors it points to are read again at run_finish.
  std::span<const SelectedCase> selection_;
  ReportFileRun run_;
  Clock& clock_;
  std::ostream& out_;
  std::unordered_map<const Case*, std::size_t> slots_;
  // Parallel to selection_: the same index means the same case.
  std::vector<std::optional<CompletedCase>> results_;
  std::optional<std::uint64_t> started_at_;
};

}  // namespace

std::unique_ptr<Reporter> make_report_file_reporter(std::span<const SelectedCase> selection,
                                                    ReportFileRun run, Clock& clock,
                                                    std::ostream& out) {
  return std::make_unique<ReportFileReporter>(selection, std::move(run), clock, out);
}

// The elements close in reverse order when the function returns, so the document is complete only
// then, and flushing is left to the caller. The single error is counted in both the testsuites and
// the testsuite tag.
void write_report_file_placeholder(std::ostream& out, const ReportFileRun& run, std::size_t cases,
                                   std::optional<std::uint64_t> started_at) {
  const std::string time = report_file_seconds(std::chrono::nanoseconds(0));
  XmlWriter xml(out, XmlLayout::indented);
  xml.declaration();
  XmlElement suites(xml, "testsuites");
  suites.attribute("name", run.suite)
      .attribute("tests", "1")
      .attribute("failures", "0")
      .attribute("errors", "1")
      .attribute("time", time);
  XmlElement suite(xml, "testsuite");
  suite.attribute("name", run.suite)
      .attribute("tests", "1")
      .attribute("failures", "0")
      .attribute("errors", "1")
      .attribute("skipped", "0")
      .attribute("time", time);
  if (started_at) suite.attribute("timestamp", iso_utc_time(*started_at));
  if (!run.hostname.empty()) suite.attribute("hostname", run.hostname);
  XmlElement testcase(xml, "testcase");
  testcase.attribute("name", "the run").attribute("classname", run.suite).attribute("time", time);
  XmlElement(xml, "error")
      .attribute("message", kUnfinished)
      .attribute("type", "unfinished")
      .text(unfinished_note(cases, started_at));
}

std::string suite_name(std::string_view program) {
  // Both separators count on every platform. A path that ends in one gives an empty name.
  const std::size_t slash = program.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  // A name that is just ".exe" is kept, since removing the suffix would leave nothing. Only the
  // copied tail is lowered, so the rest keeps its letter case: "bin/Parser.EXE" gives "Parser".
  if (name.size() > 4) {
    std::string tail(name.substr(name.size() - 4));
    for (char& ch : tail) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (tail == ".exe") name.remove_suffix(4);
  }
  return std::string(name);
}

std::string iso_utc_time(std::uint64_t unix_nanos) {
  using namespace std::chrono;
  // Integer division cuts the fraction of a second. For 1700000000 seconds, floor gives day 19675,
  // and the remaining 80000 seconds are 22:13:20.
  const sys_seconds at{seconds(static_cast<seconds::rep>(unix_nanos / 1'000'000'000ULL))};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock_time{at - day};
  // The largest 64-bit nanosecond count falls in the year 2554, so the year has four digits and
  // the text is 20 characters plus the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock_time.hours().count()),
                static_cast<int>(clock_time.minutes().count()),
                static_cast<int>(clock_time.seconds().count()));
  return text;
}

std::string report_file_seconds(std::chrono::nanoseconds time) {
  // The cast cuts toward zero: 123999 ns becomes 123 microseconds and prints as 0.000123. The zero
  // padding to six digits is what keeps the fraction's place value.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
  const auto whole = micros / 1'000'000;
  const auto fraction = micros % 1'000'000;
  char text[48];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(whole),
                static_cast<long long>(fraction));
  return text;
}

}  // namespace casework::report
