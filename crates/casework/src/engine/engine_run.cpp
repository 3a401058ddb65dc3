#include "engine/engine_run.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/settings.hpp"
#include "engine/shard.hpp"
#include "html/html_report.hpp"
#include "junit/junit_file.hpp"
#include "os/host_name.hpp"
#include "os/regular_file.hpp"

namespace casework::engine {
namespace {

// Going through char8_t makes the path read the bytes as UTF-8 on each platform, rather than in
// the native narrow encoding, which may differ on Windows.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// Gives messages of the form "cannot write XML_OUTPUT_FILE out.xml: REASON".
std::string problem(std::string_view what, std::string_view setting, const std::string& path,
                    const std::string& reason) {
  return std::string(what) + " " + std::string(setting) + " " + path + ": " + reason;
}

}  // namespace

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
  if (auto written = os::write_regular_file(*premature_exit_file_, "", false); !written) {
    // On failure the created flag stays false, so finish() will not remove a file this object did
    // not write.
    fail(problem("cannot create", cli::kPrematureExitFileSetting, *premature_exit_file_,
                 written.error()));
    return;
  }
  premature_exit_created_ = true;
}

// Only a bad shard setting is returned here, before any file is touched. Trouble with the status
// file goes to fail() and the run goes on.
std::expected<void, std::string> EngineRun::start_run(cli::Selection& selection) {
  const auto shard = resolve_shard(env_);
  if (!shard) return std::unexpected(shard.error());
  // The outer value says that the settings were valid, the inner one whether a shard was asked
  // for. With no shard the selection is left as it is.
  if (*shard) selection.filtered_out += keep_shard(selection.cases, **shard);
  if (shard_status_file_) {
    if (auto written = os::write_regular_file(*shard_status_file_, "", true); !written) {
      fail(problem("cannot touch", cli::kShardStatusFileSetting, *shard_status_file_,
                   written.error()));
    } else {
      std::error_code code;
      // Sets the time explicitly, so that a file that already existed also counts as touched.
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

// The reporter writes into `document_`, so this object must outlive it.
std::unique_ptr<Reporter> EngineRun::report_reporter(std::span<const SelectedCase> cases,
                                                     Clock& clock) {
  if (!report_file_) return nullptr;
  return report::make_report_file_reporter(
      cases, report::ReportFileRun{report::suite_name(program_), os::host_name()}, clock,
      document_);
}

report::HtmlRunFacts EngineRun::html_facts(std::size_t workers) const {
  const std::string name = report::suite_name(program_);
  // The command line shown starts with the suite name, not with the program word as it was given.
  std::vector<std::string> words{name};
  words.insert(words.end(), arguments_.begin(), arguments_.end());
  return report::HtmlRunFacts{name, report::shell_words(words), workers, os::host_name()};
}

report::HtmlReporter* EngineRun::html_reporter(std::span<const SelectedCase> cases, Clock& clock,
                                               std::size_t workers) {
  if (!html_file_) return nullptr;
  // This object owns the reporter and the caller gets a plain pointer. A second call would destroy
  // the first reporter and leave that pointer dangling.
  html_reporter_ =
      std::make_unique<report::HtmlReporter>(cases, html_facts(workers), clock, html_document_);
  return html_reporter_.get();
}

void EngineRun::write_placeholders(std::size_t cases, Clock& clock, std::size_t workers) {
  // Read once, so both placeholders give the same start time.
  const std::optional<std::uint64_t> started_at = clock.unix_nanos();
  if (report_file_) {
    std::ostringstream placeholder;
    report::write_report_file_placeholder(
        placeholder, report::ReportFileRun{report::suite_name(program_), os::host_name()}, cases,
        started_at);
    write(*report_file_, cli::kXmlOutputFileSetting, placeholder.view());
  }
  if (html_file_) {
    const report::HtmlRunFacts facts = html_facts(workers);
    report::HtmlRun run;
    run.program = facts.program;
    run.command_line = facts.command_line;
    run.workers = facts.workers;
    run.host = facts.host;
    run.started_at = started_at;
    std::ostringstream placeholder;
    report::write_html_placeholder(placeholder, run, cases);
    write(*html_file_, cli::kReportHtmlSetting, placeholder.view());
  }
}

void EngineRun::write_report() {
  // An empty document means that its reporter wrote nothing. Writing it would replace the
  // placeholder with an empty file.
  if (report_file_ && !document_.view().empty()) {
    write(*report_file_, cli::kXmlOutputFileSetting, document_.view());
  }
  if (html_file_ && !html_document_.view().empty()) {
    write(*html_file_, cli::kReportHtmlSetting, html_document_.view());
  }
}

void EngineRun::write(const std::string& path, std::string_view setting, std::string_view bytes) {
  if (auto written = os::replace_file(path, bytes); !written) {
    fail(problem("cannot write", setting, path, written.error()));
  }
}

// Call it after write_report(), or failures to write the reports are missed. The premature-exit
// file is removed even when an earlier error is waiting to be returned.
std::expected<void, std::string> EngineRun::finish() {
  if (premature_exit_created_) {
    // Cleared first, so that a second call does not try to remove the file again.
    premature_exit_created_ = false;
    std::error_code code;
    std::filesystem::remove(utf8_path(*premature_exit_file_), code);
    if (code) {
      fail(problem("cannot remove", cli::kPrematureExitFileSetting, *premature_exit_file_,
                   code.message()));
    }
  }
  if (error_) return std::unexpected(*error_);
  return {};
}

// Later failures are dropped: if both reports cannot be written, finish() names the XML file,
// which write_report() tries first.
void EngineRun::fail(std::string description) {
  if (!error_) error_ = std::move(description);
}

}  // namespace casework::engine
