// Factories for the report formats, the log file and the listing.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "model/options.hpp"
#include "model/reporter.hpp"
#include "model/result.hpp"
#include "terminal/styler.hpp"

namespace casework::report {

struct ReportConfig {
  Format format = Format::pretty;
  bool serial = true;        // worker count 1
  bool show_output = false;  // --show-output
  std::optional<TimeOptions> time_options;
};

// The reporter of `config.format`; `styler` paints coloured words (pretty and
// terse only) and outlives the reporter.
//
// What the reporters expect of the events:
// - case_result gets the case's own captured output; for failed_with_message
//   the "note: " + message text is appended only to the copy that enters
//   Tally::failures (pretty and terse print that copy; json and junit print
//   the output and the message separately).
// - CompletedCase::exec_time is set only when time options are in force and
//   the case ran; json, junit and the log file show it whenever it is set.
// - JUnit class names by case kind: "unit", "integration", "example".
[[nodiscard]] std::unique_ptr<Reporter> make_reporter(const ReportConfig& config, std::ostream& out,
                                                      const Styler& styler);

// The --logfile writer: one line per case result.
[[nodiscard]] std::unique_ptr<Reporter> make_log_reporter(std::ostream& out);

// The word for a case kind, as the json listing and the JUnit class names
// write it: "unit", "integration" or "example".
[[nodiscard]] std::string_view case_kind_word(CaseKind kind);

// The listing of --list in `format`; `log`, when given, receives the
// "test NAME" lines. Never coloured. With `with_kind` every "discovered" line of
// the json listing ends with a "kind" member: "unit", "integration" or "example".
void write_listing(Format format, std::span<const SelectedCase> cases, std::ostream& out,
                   std::ostream* log, bool with_kind = false);

}  // namespace casework::report
