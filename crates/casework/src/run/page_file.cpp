/*
 * Keeps one HTML file up to date through a run: first a placeholder, then the finished page. The
 * reporter writes into the in-memory `document_`, and write() copies that text to the file once
 * there is any. The placeholder and the reporter both take their facts from facts(), so they agree
 * on program, command line, workers and host. Without the setting, `file_` is empty and each
 * public step does nothing.
 */
#include "run/page_file.hpp"

#include <utility>

#include "cli/settings.hpp"
#include "html/html_report.hpp"
#include "junit/junit_file.hpp"
#include "os/host_name.hpp"
#include "os/regular_file.hpp"

namespace casework::run {

PageFile::PageFile(const Environment& env, std::string_view program,
                   std::span<const std::string> arguments, std::function<void(std::string)> fail)
    : file_(env.get(cli::kReportHtmlSetting)),
      program_(program),
      arguments_(arguments.begin(), arguments.end()),
      fail_(std::move(fail)) {}

report::HtmlRunFacts PageFile::facts(std::size_t workers) const {
  const std::string name = report::suite_name(program_);
  std::vector<std::string> words{name};
  words.insert(words.end(), arguments_.begin(), arguments_.end());
  return report::HtmlRunFacts{name, report::shell_words(words), workers, os::host_name()};
}

report::HtmlReporter* PageFile::reporter(std::span<const SelectedCase> cases, Clock& clock,
                                         std::size_t workers) {
  if (!file_) return nullptr;
  // The reporter is given `document_` to write to, so it must not outlive this object. A second
  // call destroys the reporter returned before.
  reporter_ = std::make_unique<report::HtmlReporter>(cases, facts(workers), clock, document_);
  return reporter_.get();
}

void PageFile::write_placeholder(std::size_t cases, std::optional<std::uint64_t> started_at,
                                 std::size_t workers) {
  if (!file_) return;
  const report::HtmlRunFacts known = facts(workers);
  report::HtmlRun run;
  run.program = known.program;
  run.command_line = known.command_line;
  run.workers = known.workers;
  run.host = known.host;
  run.started_at = started_at;
  std::ostringstream placeholder;
  report::write_html_placeholder(placeholder, run, cases);
  replace(placeholder.view());
}

void PageFile::write() {
  if (file_ && !document_.view().empty()) replace(document_.view());
}

void PageFile::replace(std::string_view bytes) {
  // Dereferences `file_` unchecked, so callers test it first.
  if (auto written = os::replace_file(*file_, bytes); !written) {
    fail_("cannot write " + std::string(cli::kReportHtmlSetting) + " " + *file_ + ": " +
          written.error());
  }
}

}  // namespace casework::run
