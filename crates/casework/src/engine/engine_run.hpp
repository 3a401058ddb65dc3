// EngineRun: the test-engine protocol of one invocation, its files and its shard.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "casework/detail/clock.hpp"
#include "casework/detail/environment.hpp"
#include "cli/invocation.hpp"
#include "html/html_reporter.hpp"
#include "model/reporter.hpp"
#include "model/result.hpp"

namespace casework::engine {

// What a test engine (CTest, Bazel, a CI system) asks of a run through its
// settings, each read only when set: a shard of the selection, a file touched
// to say that sharding is understood, a file that exists only while the run
// is on, and a JUnit report file besides the console report; and the HTML
// report that casework's own setting asks for.
//
// No file is opened for writing unless it is a regular file (or missing), so
// that nothing at a path (a FIFO nobody reads) can hold the run up; anything
// else there is a file that cannot be written.
//
// A file that cannot be written does not stop the run: the first such
// failure is kept and finish() returns it, so that the invocation ends with
// an output error once the console report is complete.
class EngineRun {
 public:
  // Reads the settings; creates the premature-exit file at once. `program` is
  // the first command-line word.
  EngineRun(const Environment& env, std::string_view program,
            std::span<const std::string> arguments = {});
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;
  ~EngineRun() = default;

  // A run starts: keeps the cases of the shard asked for (the others count
  // as filtered out) and touches the shard-status file. The error is the
  // message of a setting error.
  [[nodiscard]] std::expected<void, std::string> start_run(cli::Selection& selection);

  // The reporter that builds the report file's document over `cases` (the
  // final run order, outliving the reporter); null when no report file is
  // asked for.
  [[nodiscard]] std::unique_ptr<Reporter> report_reporter(std::span<const SelectedCase> cases,
                                                          Clock& clock);

  // The reporter that builds the HTML report over `cases` (as above) for a
  // run on `workers` workers; null when no HTML report is asked for. It
  // lives as long as this object.
  [[nodiscard]] report::HtmlReporter* html_reporter(std::span<const SelectedCase> cases,
                                                    Clock& clock, std::size_t workers);

  // The run is about to start its first of `cases` cases on `workers`
  // workers: the report file and the HTML report asked for are replaced by
  // placeholders that say that the run did not finish, which stand until
  // write_report() replaces them, so that no earlier run's report outlives a
  // run that is killed.
  void write_placeholders(std::size_t cases, Clock& clock, std::size_t workers);

  // Writes the report file and the HTML report with what their reporters
  // have built; a file whose reporter has built nothing (the run stopped
  // before its end, and nobody asked for the page) keeps its placeholder.
  // Each file is replaced whole (os::replace_file()): a reader never sees a
  // part of one.
  void write_report();

  // The invocation ends normally: removes the premature-exit file. The error
  // is the description of the first file that could not be written.
  [[nodiscard]] std::expected<void, std::string> finish();

 private:
  void fail(std::string description);
  [[nodiscard]] report::HtmlRunFacts html_facts(std::size_t workers) const;
  // Replaces the file at `path`, named by `setting`, with `bytes`.
  void write(const std::string& path, std::string_view setting, std::string_view bytes);

  const Environment& env_;
  std::string program_;
  std::optional<std::string> premature_exit_file_;
  std::optional<std::string> shard_status_file_;
  std::optional<std::string> report_file_;
  std::optional<std::string> html_file_;
  std::vector<std::string> arguments_;
  bool premature_exit_created_ = false;
  std::ostringstream document_;
  std::ostringstream html_document_;
  std::unique_ptr<report::HtmlReporter> html_reporter_;
  std::optional<std::string> error_;  // the first failure, kept for finish()
};

}  // namespace casework::engine
