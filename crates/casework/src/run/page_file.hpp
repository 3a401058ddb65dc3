// PageFile: the file of CASEWORK_REPORT_HTML, the run's HTML page: its reporter, its placeholder,
// and the page written whole at the run's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "casework/detail/clock.hpp"
#include "casework/detail/environment.hpp"
#include "html/html_reporter.hpp"
#include "model/result.hpp"

namespace casework::run {

// The HTML page that casework's own setting asks for, beside the console
// report; nothing is written when the setting is not set.
//
// No file is opened for writing unless it is a regular file (or missing), so
// that nothing at the path (a FIFO nobody reads) can hold the run up.
//
// A page that cannot be written does not stop the run: each failure is given
// to `fail`, which keeps the first of the run's files for the run's end, so
// that the invocation ends with an output error once the console report is
// complete.
class PageFile {
 public:
  // Reads the setting. `program` is the first command-line word, `arguments`
  // the others.
  PageFile(const Environment& env, std::string_view program, std::span<const std::string> arguments,
           std::function<void(std::string)> fail);
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  ~PageFile() = default;

  // The reporter that builds the page over `cases` (the final run order,
  // outliving the reporter) for a run on `workers` workers; null when no page
  // is asked for. It lives as long as this object.
  [[nodiscard]] report::HtmlReporter* reporter(std::span<const SelectedCase> cases, Clock& clock,
                                               std::size_t workers);

  // The run, started at `started_at` (the wall clock's nanoseconds), is about
  // to start its first of `cases` cases on `workers` workers: the page asked
  // for is replaced by a placeholder that says that the run did not finish,
  // which stands until write() replaces it, so that no earlier run's page
  // outlives a run that is killed.
  void write_placeholder(std::size_t cases, std::optional<std::uint64_t> started_at,
                         std::size_t workers);

  // Writes the page that the reporter has built; while it has built nothing
  // (the run stopped before its end, and nobody asked for the page) the
  // placeholder stays. The file is replaced whole (os::replace_file()): a
  // reader never sees a part of it.
  void write();

 private:
  [[nodiscard]] report::HtmlRunFacts facts(std::size_t workers) const;
  // Replaces the page with `bytes`.
  void replace(std::string_view bytes);

  std::optional<std::string> file_;
  std::string program_;
  std::vector<std::string> arguments_;
  std::function<void(std::string)> fail_;
  std::ostringstream document_;
  std::unique_ptr<report::HtmlReporter> reporter_;
};

}  // namespace casework::run
