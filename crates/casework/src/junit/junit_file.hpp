// The JUnit document of a run for a report file: every selected case, real times, output.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "casework/detail/clock.hpp"
#include "model/reporter.hpp"
#include "model/result.hpp"

namespace casework::report {

// What the document tells about the run besides its cases.
struct ReportFileRun {
  std::string suite;     // the program's name: the suite and class name of every case
  std::string hostname;  // left out of the document when empty
};

// The reporter that writes the report file's document to `out` at run finish.
// `selection` is every case of the run in run order (it outlives the
// reporter); each becomes a testcase, also those that never ran (an ignored
// case, or one a stopped run left unstarted or unfinished: skipped). The
// timestamp is `clock`'s wall time at run start, the case times are the real
// times of the bodies.
//
// The document keeps to one element per line; it is written through the XML
// element writer (xml_writer.hpp), so everything reads back as it was written,
// with the changes xml_chars makes.
[[nodiscard]] std::unique_ptr<Reporter> make_report_file_reporter(
    std::span<const SelectedCase> selection, ReportFileRun run, Clock& clock, std::ostream& out);

// Writes the document that stands in the report file from a run's start until
// the run writes its own: a suite of `run` with one testcase, "the run", whose
// error says that the run of `cases` cases, started at `started_at` (Unix time
// in nanoseconds), did not finish. A reader takes it for a run with an error.
void write_report_file_placeholder(std::ostream& out, const ReportFileRun& run, std::size_t cases,
                                   std::optional<std::uint64_t> started_at);

// The suite name for a program started as `program` (the first command-line
// word): its file name without the directories and without ".exe" (any letter
// case), so that it is the same on every platform.
[[nodiscard]] std::string suite_name(std::string_view program);

// Unix time in nanoseconds as an ISO 8601 UTC time to the second:
// "2023-11-14T22:13:20Z".
[[nodiscard]] std::string iso_utc_time(std::uint64_t unix_nanos);

// Seconds with six decimals, the fraction cut: "0.000123", "61.500000".
[[nodiscard]] std::string report_file_seconds(std::chrono::nanoseconds time);

}  // namespace casework::report
