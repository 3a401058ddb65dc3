// The reporter that builds the HTML report of a run from its events.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "casework/detail/clock.hpp"
#include "html/html_report.hpp"
#include "model/reporter.hpp"
#include "model/result.hpp"

namespace casework::report {

// What the page tells about the run that the events do not.
struct HtmlRunFacts {
  std::string program;       // the program's name
  std::string command_line;  // the program's name and its arguments
  std::size_t workers = 1;
  std::string host;
};

// Keeps the results of `selection` (every case of the run in run order; it
// outlives the reporter) and writes the page to `out` at run finish. The
// times are the executor's: case starts count from the suite time's start,
// the time of the run is `clock`'s wall time at run start.
class HtmlReporter final : public Reporter {
 public:
  HtmlReporter(std::span<const SelectedCase> selection, HtmlRunFacts facts, Clock& clock,
               std::ostream& out);

  void run_start(const RunStart& start) override;
  void case_start(const Case& c) override;
  void long_running(const Case& c) override;
  void case_result(const CompletedCase& result) override;
  void run_finish(const Tally& tally) override;

  // The run ended without run finish (`reason` says why): writes the page of
  // the cases that completed, counted in `tally`.
  void run_stopped(const Tally& tally, const std::string& reason);

 private:
  void write(const Tally& tally, const std::string& reason);

  std::span<const SelectedCase> selection_;
  HtmlRunFacts facts_;
  Clock& clock_;
  std::ostream& out_;
  RunStart start_;
  std::optional<std::uint64_t> started_at_;
  std::unordered_map<const Case*, std::size_t> slots_;
  std::vector<std::optional<HtmlCase>> results_;
};

// The record of one completed case, its start counted from `suite_start`.
[[nodiscard]] HtmlCase html_case(const CompletedCase& result, std::chrono::nanoseconds suite_start);

}  // namespace casework::report
