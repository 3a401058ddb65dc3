/*
 * Carries out the file and shard requests that the environment makes of one run. The constructor
 * reads the file settings and creates the premature-exit file, and start_run() narrows the
 * selection before reporters are built over it. The reporters write into two string streams held
 * here, which write_report() copies to disk once they are complete. File failures along the way go
 * to fail(), and finish() hands back the first, so it must come last.
 */
#include "engine/engine_run.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "cli/settings.hpp"
#include "engine/shard.hpp"
#include "os/host_name.hpp"
#include "report/junit_file.hpp"

namespace casework::engine {
namespace {

// Going through char8_t makes the path constructor read the bytes as UTF-8 on every platform; a
// plain char string would be taken in the native narrow encoding, which on Windows may differ.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string errno_text(int code) {
  return code != 0 ? std::generic_category().message(code) : "failed to write the file";
}

std::string problem(std::string_view what, std::string_view setting, const std::string& path,
                    const std::string& reason) {
  return std::string(what) + " " + std::string(setting) + " " + path + ": " + reason;
}

// Creates or replaces `path` with `bytes` (`append`: keeps what it holds);
// the error is the system's description.
std::expected<void, std::string> write_file(const std::string& path, std::string_view bytes,
                                            bool append) {
  // Cleared first so that a code left by an earlier call is not reported as the reason; if the
  // stream fails without setting errno, errno_text() falls back to its general wording.
  errno = 0;
  // Append mode also creates a missing file, so appending no bytes makes the file exist without
  // losing what it holds.
  std::ofstream file(utf8_path(path),
                     std::ios::binary | (append ? std::ios::app : std::ios::trunc | std::ios::out));
  if (!file.is_open()) return std::unexpected(errno_text(errno));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // Tested after close() because buffered bytes may reach the file only then, and a full disk can
  // show up that late.
  if (file.fail()) return std::unexpected(errno_text(errno));
  return {};
}

}  // namespace

// `env` is kept by reference and read again in start_run(), so it must outlive this object; the
// program name and the arguments are copied.
EngineRun::EngineRun(const Environment& env, std::string_view program,
                     std::span<const std::string> arguments)
    : env_(env),
      program_(program),
      premature_exit_file_(env.get(cli::kPrematureExitFileSetting)),
      shard_status_file_(env.get(cli::kShardStatusFileSetting)),
      report_file_(env.get(cli::kXmlOutputFileSetting)),
      html_file_(env.get(cli::kReportHtmlSetting)),
      arguments_(arguments.begin(), arguments.end()) {
  if (!premature_exit_file_) return;
  if (auto written = write_file(*premature_exit_file_, "", false); !written) {
    fail(problem("cannot create", cli::kPrematureExitFileSetting, *premature_exit_file_,
                 written.error()));
    // Leaves premature_exit_created_ false, so finish() does not remove a file that this object
    // failed to create.
    return;
  }
  premature_exit_created_ = true;
}

std::expected<void, std::string> EngineRun::start_run(cli::Selection& selection) {
  const auto shard = resolve_shard(env_);
  // A bad shard setting ends the call before the selection is changed or the status file touched.
  if (!shard) return std::unexpected(shard.error());
  // The outer result holds an optional: when it is empty no shard is asked for and the whole
  // selection stays. The status file below is touched in either case.
  if (*shard) selection.filtered_out += keep_shard(selection.cases, **shard);
  if (shard_status_file_) {
    if (auto written = write_file(*shard_status_file_, "", true); !written) {
      fail(problem("cannot touch", cli::kShardStatusFileSetting, *shard_status_file_,
                   written.error()));
    } else {
      std::error_code code;
      // Appending nothing need not change the time of an existing file, so the time is set
      // explicitly.
      std::filesystem::last_write_time(utf8_path(*shard_status_file_),
                                       std::filesystem::file_time_type::clock::now(), code);
      if (code) {
        fail(problem("cannot touch", cli::kShardStatusFileSetting, *shard_status_file_,
                     code.message()));
      }
    }
  }
  return {};
}

// The reporter writes into document_, a member of this object, so it must not be used after this
// object is gone.
std::unique_ptr<Reporter> EngineRun::report_reporter(std::span<const SelectedCase> cases,
                                                     Clock& clock) {
  if (!report_file_) return nullptr;
  return report::make_report_file_reporter(
      cases, report::ReportFileRun{report::suite_name(program_), os::host_name()}, clock,
      document_);
}

report::HtmlReporter* EngineRun::html_reporter(std::span<const SelectedCase> cases, Clock& clock,
                                               std::size_t workers) {
  if (!html_file_) return nullptr;
  const std::string name = report::suite_name(program_);
  std::vector<std::string> words{name};
  words.insert(words.end(), arguments_.begin(), arguments_.end());
  // A second call replaces the reporter and destroys the earlier one, leaving pointers returned
  // before dangling. The command line shown starts with the suite name in place of the program
  // word as given.
  html_reporter_ = std::make_unique<report::HtmlReporter>(
      cases, report::HtmlRunFacts{name, report::shell_words(words), workers, os::host_name()},
      clock, html_document_);
  return html_reporter_.get();
}

// The two files are handled independently: a failure on the first is recorded and the second is
// still written. Each replaces what its path held before.
void EngineRun::write_report() {
  if (report_file_ && !document_.view().empty()) {
    if (auto written = write_file(*report_file_, document_.view(), false); !written) {
      fail(problem("cannot write", cli::kXmlOutputFileSetting, *report_file_, written.error()));
    }
  }
  if (html_file_ && !html_document_.view().empty()) {
    if (auto written = write_file(*html_file_, html_document_.view(), false); !written) {
      fail(problem("cannot write", cli::kReportHtmlSetting, *html_file_, written.error()));
    }
  }
}

std::expected<void, std::string> EngineRun::finish() {
  if (premature_exit_created_) {
    // Reset before the removal, so a second call does not try again; a recorded error stays and
    // would be returned again.
    premature_exit_created_ = false;
    std::error_code code;
    // A file that has already gone sets no error code, so its absence is not reported as a
    // failure.
    std::filesystem::remove(utf8_path(*premature_exit_file_), code);
    if (code) {
      fail(problem("cannot remove", cli::kPrematureExitFileSetting, *premature_exit_file_,
                   code.message()));
    }
  }
  if (error_) return std::unexpected(*error_);
  return {};
}

void EngineRun::fail(std::string description) {
  // Later failures are dropped: if the premature-exit file could not be created and the report
  // then fails too, finish() returns the message about the former.
  if (!error_) error_ = std::move(description);
}

}  // namespace casework::engine
