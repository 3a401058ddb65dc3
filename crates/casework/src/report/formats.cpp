/*
 * Maps the configured format to one new reporter, which the caller owns. Each factory gets the
 * stream, but only pretty and terse get the styler; a value outside the enumerators falls back to
 * pretty.
 */
#include "report/formats.hpp"

#include "report/reporters.hpp"

namespace casework::report {

std::unique_ptr<Reporter> make_reporter(const ReportConfig& config, std::ostream& out,
                                        const Styler& styler) {
  switch (config.format) {
    case Format::pretty:
      return make_pretty_reporter(config, out, styler);
    case Format::terse:
      return make_terse_reporter(config, out, styler);
    case Format::json:
      return make_json_reporter(config, out);
    case Format::junit:
      return make_junit_reporter(config, out);
  }
  return make_pretty_reporter(config, out, styler);
}

}  // namespace casework::report
