// The reporter of each format, behind make_reporter.
#pragma once

#include <memory>
#include <ostream>

#include "model/reporter.hpp"
#include "report/formats.hpp"
#include "terminal/styler.hpp"

namespace casework::report {

// The Styler is borrowed by reference, so its ownership stays with the caller.
[[nodiscard]] std::unique_ptr<Reporter> make_pretty_reporter(const ReportConfig& config,
                                                             std::ostream& out,
                                                             const Styler& styler);
[[nodiscard]] std::unique_ptr<Reporter> make_terse_reporter(const ReportConfig& config,
                                                            std::ostream& out,
                                                            const Styler& styler);
// Takes no Styler, so the caller need not choose one for this format.
[[nodiscard]] std::unique_ptr<Reporter> make_json_reporter(const ReportConfig& config,
                                                           std::ostream& out);
// The reporter keeps a reference to `out`, which must outlive it, but copies the one setting it
// needs from `config`. The document is complete only after run_finish.
[[nodiscard]] std::unique_ptr<Reporter> make_junit_reporter(const ReportConfig& config,
                                                            std::ostream& out);

}  // namespace casework::report
