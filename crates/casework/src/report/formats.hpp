// Factories for the report formats, the log file and the listing.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <span>

#include "casework/options.hpp"
#include "casework/reporter.hpp"
#include "casework/result.hpp"
#include "report/styler.hpp"

namespace casework::report {

struct ReportConfig {
  Format format = Format::pretty;
  bool serial = true;        // worker count 1
  bool show_output = false;  // --show-output
  std::optional<TimeOptions> time_options;
};

// `styler` paints coloured words; it outlives the reporter.
[[nodiscard]] std::unique_ptr<Reporter> make_reporter(const ReportConfig& config, std::ostream& out,
                                                      const Styler& styler);

// The --logfile writer: one line per case result.
[[nodiscard]] std::unique_ptr<Reporter> make_log_reporter(std::ostream& out);

// The listing of --list in `format`; `log`, when given, receives the
// "test NAME" lines. Never coloured.
void write_listing(Format format, std::span<const SelectedCase> cases, std::ostream& out,
                   std::ostream* log);

}  // namespace casework::report
