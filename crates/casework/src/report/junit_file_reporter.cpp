// The report file's JUnit document: kept results, written whole at run finish.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/junit_file.hpp"
#include "report/xml_text.hpp"

namespace casework::report {
namespace {

// Collects case results during a run and writes them as one XML document when the run finishes,
// because the opening elements carry totals that are known only then. Results arrive in any order
// and are stored by their place in the selection, so the document follows selection order. A place
// still empty at the end becomes a skipped case with a "not run" message. The free functions below
// supply the suite name, the timestamp and the decimal seconds.
constexpr std::string_view kNotRun = "not run: the run stopped before this case ended";
constexpr std::string_view kTimeLimit = "time limit exceeded";

// `<name attributes>text</name>`, or `<name attributes/>` without text.
std::string element(std::string_view name, const std::string& attributes, std::string_view text) {
  // The attributes are pasted directly after the name, so they must bring their own leading space
  // and be escaped already. Only the text is escaped here.
  std::string out = "<" + std::string(name) + attributes;
  if (text.empty()) return out + "/>";
  return out + ">" + xml_element_text(text) + "</" + std::string(name) + ">";
}

class ReportFileReporter final : public Reporter {
 public:
  ReportFileReporter(std::span<const SelectedCase> selection, ReportFileRun run, Clock& clock,
                     std::ostream& out)
      : selection_(selection), run_(std::move(run)), clock_(clock), out_(out) {
    // Keyed by the descriptor's address, not the case name, so equal names don't collide. emplace
    // keeps the first index if a descriptor comes twice.
    for (std::size_t i = 0; i < selection_.size(); ++i) slots_.emplace(selection_[i].desc, i);
    // One empty place per selected case; testcase() indexes this with the same i as the selection.
    results_.resize(selection_.size());
  }

  void run_start(const RunStart& /*start*/) override { started_at_ = clock_.unix_nanos(); }
  void case_start(const Case& /*c*/) override {}
  void long_running(const Case& /*c*/) override {}

  void case_result(const CompletedCase& result) override {
    // Stores a copy, as the results are needed long after this event. A second result for the same
    // case replaces the first, and a case outside the selection is ignored.
    if (const auto it = slots_.find(result.desc); it != slots_.end()) results_[it->second] = result;
  }

  void run_finish(const Tally& tally) override {
    std::vector<std::string> cases;
    std::size_t failures = 0;
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < selection_.size(); ++i) {
      // Every element is built before anything is written, since this call also raises the two
      // counters that the headers below print. With one pass, one failure and one case without a
      // result, they end as failures 1 and skipped 1, beside tests 3.
      cases.push_back(testcase(i, failures, skipped));
    }
    const std::string counts = xml_named_attribute("tests", std::to_string(selection_.size())) +
                               xml_named_attribute("failures", std::to_string(failures)) +
                               xml_named_attribute("errors", "0");
    const std::string time = xml_named_attribute("time", report_file_seconds(tally.suite_time));
    std::string suite = "  <testsuite" + xml_named_attribute("name", run_.suite) + counts +
                        xml_named_attribute("skipped", std::to_string(skipped)) + time;
    // Without a run_start event there is no start time, and the attribute is left out.
    if (started_at_) suite += xml_named_attribute("timestamp", iso_utc_time(*started_at_));
    if (!run_.hostname.empty()) suite += xml_named_attribute("hostname", run_.hostname);

    out_ << R"(<?xml version="1.0" encoding="UTF-8"?>)" << '\n'
         << "<testsuites" << xml_named_attribute("name", run_.suite) << counts << time << ">\n";
    // An empty selection gives a self-closed suite element.
    if (cases.empty()) {
      out_ << suite << "/>\n";
    } else {
      out_ << suite << ">\n";
      for (const std::string& c : cases) out_ << "    " << c;
      out_ << "  </testsuite>\n";
    }
    out_ << "</testsuites>\n";
    out_.flush();
  }

 private:
  // The testcase element of selection_[i], one line per element.
  std::string testcase(std::size_t i, std::size_t& failures, std::size_t& skipped) const {
    // Builds the children first, since whether there are any decides the form of the element. The
    // counters are raised, never reset, so the caller starts them at zero and calls this once per
    // index.
    const SelectedCase& selected = selection_[i];
    const std::optional<CompletedCase>& result = results_[i];
    const std::string open = "<testcase" + xml_named_attribute("name", selected.desc->name) +
                             xml_named_attribute("classname", run_.suite) +
                             xml_named_attribute("time", report_file_seconds(result ? result->elapsed
                                                                          : std::chrono::nanoseconds(0)));
    std::vector<std::string> children;
    if (!result) {
      ++skipped;
      children.push_back(element("skipped", xml_named_attribute("message", kNotRun), ""));
    } else {
      switch (result->outcome) {
        case Outcome::ok:
          break;
        case Outcome::ignored: {
          ++skipped;
          const bool reason = selected.ignore && selected.desc->ignore_message;
          // A skip's own message comes first, then the declared ignore message if the selection
          // marks the case ignored, then the plain word "ignored".
          const std::string_view message = is_skip(*result) ? std::string_view(result->message)
                                           : reason         ? *selected.desc->ignore_message
                                                            : std::string_view("ignored");
          children.push_back(element("skipped", xml_named_attribute("message", message), ""));
          break;
        }
        case Outcome::failed:
          ++failures;
          children.push_back(element("failure",
                                     xml_named_attribute("message", result->failure.message) +
                                         xml_named_attribute("type", "assert"),
                                     result->failure.reports));
          break;
        case Outcome::failed_with_message:
          ++failures;
          children.push_back(element(
              "failure", xml_named_attribute("message", result->message) + xml_named_attribute("type", "assert"),
              result->failure.reports.empty() ? result->message : result->failure.reports));
          break;
        case Outcome::time_limit_failure:
          ++failures;
          children.push_back(element(
              "failure", xml_named_attribute("message", kTimeLimit) + xml_named_attribute("type", "timeout"), ""));
          break;
      }
      // Added after any failure or skip element and whatever the outcome, so a passing case shows
      // its output too.
      if (!result->output.empty()) children.push_back(element("system-out", "", result->output));
    }
    if (children.empty()) return open + "/>\n";
    std::string out = open + ">\n";
    for (const std::string& child : children) out += "      " + child + "\n";
    return out + "    </testcase>\n";
  }

  // A view, not a copy: the selected cases must stay alive and in place until run_finish() is
  // done.
  std::span<const SelectedCase> selection_;
  ReportFileRun run_;
  Clock& clock_;
  std::ostream& out_;
  std::unordered_map<const Case*, std::size_t> slots_;
  std::vector<std::optional<CompletedCase>> results_;
  // Wall clock time in nanoseconds since the Unix epoch, set by run_start().
  std::optional<std::uint64_t> started_at_;
};

}  // namespace

std::unique_ptr<Reporter> make_report_file_reporter(std::span<const SelectedCase> selection,
                                                    ReportFileRun run, Clock& clock,
                                                    std::ostream& out) {
  return std::make_unique<ReportFileReporter>(selection, std::move(run), clock, out);
}

std::string suite_name(std::string_view program) {
  // Both separators count on every platform. "C:\bin\Unit.EXE" gives "Unit"; a name without a
  // separator is used whole.
  const std::size_t slash = program.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  // More than four characters are required, so a file called just ".exe" keeps its name instead of
  // becoming empty.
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
  // Integer division drops the part below a second: 86461500000000 becomes 86461 seconds, which
  // prints as 1970-01-02T00:01:01Z.
  const sys_seconds at{seconds(static_cast<seconds::rep>(unix_nanos / 1'000'000'000ULL))};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  // What is left after midnight of that day, split into hours, minutes and seconds.
  const hh_mm_ss<seconds> clock_time{at - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock_time.hours().count()),
                static_cast<int>(clock_time.minutes().count()),
                static_cast<int>(clock_time.seconds().count()));
  return text;
}

std::string report_file_seconds(std::chrono::nanoseconds time) {
  // Cut to whole microseconds, not rounded, and printed from integers, so there is no exponent and
  // no floating point error. 1234567890 ns gives "1.234567", and 999 ns gives "0.000000".
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
  const auto whole = micros / 1'000'000;
  const auto fraction = micros % 1'000'000;
  char text[48];
  // The fraction is padded to six digits: 2000050 microseconds must read "2.000050", not "2.50".
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(whole),
                static_cast<long long>(fraction));
  return text;
}

}  // namespace casework::report
