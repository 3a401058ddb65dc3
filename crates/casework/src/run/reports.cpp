/*
 * Builds the reporters of one run and lists them in `all` in a fixed order: console, log file,
 * report file, HTML page. The optional ones join only when they exist, so `all` holds no null
 * pointer.
 */
#include "run/reports.hpp"

#include "report/formats.hpp"

namespace casework::run {

Reports make_reports(const RunOptions& options, const RunPlan& plan, std::ostream& out,
                     std::ofstream* log, const Environment& env, Clock& clock,
                     engine::EngineRun& engine) {
  Reports reports;
  reports.styler = report::output_styler(options.color, !options.nocapture, env);
  // The console reporter is given a reference to the styler, which therefore has to be made first
  // and stay in the same Reports.
  reports.console =
      report::make_reporter(report::ReportConfig{options.format, plan.workers == 1,
                                                 options.show_output, options.time_options},
                            out, *reports.styler);
  reports.all.push_back(reports.console.get());
  if (log != nullptr) {
    reports.log = report::make_log_reporter(*log);
    reports.all.push_back(reports.log.get());
  }
  reports.report_file = engine.report_reporter(plan.cases, clock);
  if (reports.report_file) reports.all.push_back(reports.report_file.get());
  reports.html = engine.html_reporter(plan.cases, clock, plan.workers);
  if (reports.html != nullptr) reports.all.push_back(reports.html);
  return reports;
}

}  // namespace casework::run
