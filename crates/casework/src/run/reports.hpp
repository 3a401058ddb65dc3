// The reports of a run, each on its own stream: the console's in the format asked, the log
// file's, and a test engine's report file and page.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "casework/detail/clock.hpp"
#include "casework/detail/environment.hpp"
#include "engine/engine_run.hpp"
#include "html/html_reporter.hpp"
#include "model/options.hpp"
#include "model/reporter.hpp"
#include "run/run_plan.hpp"
#include "terminal/styler.hpp"

namespace casework::run {

struct Reports {
  std::unique_ptr<report::Styler> styler;
  std::unique_ptr<Reporter> console;
  std::unique_ptr<Reporter> log;
  std::unique_ptr<Reporter> report_file;
  report::HtmlReporter* html = nullptr;  // the engine's
  std::vector<Reporter*> all;            // each of them, in the order they hear of an event
};

// The reports of `plan` as `options` ask: the console's on `out`, the log
// file's on `log` (null: none), and those `engine` is asked for.
[[nodiscard]] Reports make_reports(const RunOptions& options, const RunPlan& plan,
                                   std::ostream& out, std::ofstream* log, const Environment& env,
                                   Clock& clock, engine::EngineRun& engine);

}  // namespace casework::run
