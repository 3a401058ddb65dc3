// The HTML report of a run: the plain records it is made from, and the one writer of the page.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace casework::report {

// How a case ended, as the page colours it: timed_out is a case stopped (or
// given up) at its timeout.
enum class HtmlOutcome : std::uint8_t { passed, failed, crashed, timed_out, ignored, not_run };

struct HtmlCase {
  std::string name;
  HtmlOutcome outcome = HtmlOutcome::passed;
  // The failure's message, or why the case was not run; empty when it passed.
  std::string message;
  std::string failure_reports;  // the failure reports its thread wrote
  std::string output;           // the captured bytes
  // From the start of the suite time to the case's start, and its length;
  // both 0 for a case that did not run (ignored, not run).
  std::chrono::nanoseconds start{0};
  std::chrono::nanoseconds time{0};
  std::size_t lane = 0;  // the worker slot it ran in
};

struct HtmlRun {
  std::string summary;       // the console's result line, "test result: ..."
  bool passed = false;       // the run's result as its tally gives it (the summary's "ok")
  std::string program;       // the program's name
  std::string command_line;  // the program's name and its arguments, quoted for a shell
  std::optional<std::uint64_t> shuffle_seed;
  std::size_t workers = 1;
  std::string host;                         // left out when empty
  std::optional<std::uint64_t> started_at;  // Unix time in nanoseconds
  std::chrono::nanoseconds wall{0};         // the suite time
  std::string stopped;                      // why the run ended early; empty: it did not
  std::vector<HtmlCase> cases;              // every selected case, in run order
};

// The page of `run`, self-contained: inline style, an inline SVG timeline and
// one small inline script that sorts the tables (the page reads the same
// without it). Its size is bounded by the timeline's width times the lanes
// plus one table row per case: the bars that would be narrower than two
// pixels are gathered, per lane, into two-pixel cells.
void write_html_report(std::ostream& out, const HtmlRun& run);

// The page that stands in for the report of `run` from its start until it
// writes its own: the program, the facts of `run` known at its start (no
// result, no case) and that its `cases` cases did not finish.
void write_html_placeholder(std::ostream& out, const HtmlRun& run, std::size_t cases);

// `words` as one line a POSIX shell reads back as the same words: a word of
// letters, digits and -_./=:,+@% stands as it is, any other in single quotes.
[[nodiscard]] std::string shell_words(const std::vector<std::string>& words);

}  // namespace casework::report
