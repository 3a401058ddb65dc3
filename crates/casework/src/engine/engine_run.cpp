#include "engine/engine_run.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/settings.hpp"
#include "engine/shard.hpp"
#include "junit/junit_file.hpp"
#include "os/host_name.hpp"
#include "os/regular_file.hpp"

namespace casework::engine {
namespace {

std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string problem(std::string_view what, std::string_view setting, const std::string& path,
                    const std::string& reason) {
  return std::string(what) + " " + std::string(setting) + " " + path + ": " + reason;
}

}  // namespace

EngineRun::EngineRun(const Environment& env, std::string_view program)
    : env_(env),
      program_(program),
      premature_exit_file_(env.get(cli::kPrematureExitFileSetting)),
      shard_status_file_(env.get(cli::kShardStatusFileSetting)),
      report_file_(env.get(cli::kXmlOutputFileSetting)) {
  if (!premature_exit_file_) return;
  if (auto written = os::write_regular_file(*premature_exit_file_, "", false); !written) {
    keep_failure(problem("cannot create", cli::kPrematureExitFileSetting, *premature_exit_file_,
                         written.error()));
    return;
  }
  premature_exit_created_ = true;
}

std::expected<void, std::string> EngineRun::start_run(cli::Selection& selection) {
  const auto shard = resolve_shard(env_);
  if (!shard) return std::unexpected(shard.error());
  if (*shard) selection.filtered_out += keep_shard(selection.cases, **shard);
  if (shard_status_file_) {
    if (auto written = os::write_regular_file(*shard_status_file_, "", true); !written) {
      keep_failure(problem("cannot touch", cli::kShardStatusFileSetting, *shard_status_file_,
                           written.error()));
    } else {
      std::error_code code;
      std::filesystem::last_write_time(utf8_path(*shard_status_file_),
                                       std::filesystem::file_time_type::clock::now(), code);
      if (code) {
        keep_failure(problem("cannot touch", cli::kShardStatusFileSetting, *shard_status_file_,
                             code.message()));
      }
    }
  }
  return {};
}

std::unique_ptr<Reporter> EngineRun::report_reporter(std::span<const SelectedCase> cases,
                                                     Clock& clock) {
  if (!report_file_) return nullptr;
  return report::make_report_file_reporter(
      cases, report::ReportFileRun{report::suite_name(program_), os::host_name()}, clock,
      document_);
}

void EngineRun::write_placeholder(std::size_t cases, std::optional<std::uint64_t> started_at) {
  if (!report_file_) return;
  std::ostringstream placeholder;
  report::write_report_file_placeholder(
      placeholder, report::ReportFileRun{report::suite_name(program_), os::host_name()}, cases,
      started_at);
  write(*report_file_, cli::kXmlOutputFileSetting, placeholder.view());
}

void EngineRun::write_report() {
  if (report_file_ && !document_.view().empty()) {
    write(*report_file_, cli::kXmlOutputFileSetting, document_.view());
  }
}

void EngineRun::write(const std::string& path, std::string_view setting, std::string_view bytes) {
  if (auto written = os::replace_file(path, bytes); !written) {
    keep_failure(problem("cannot write", setting, path, written.error()));
  }
}

std::expected<void, std::string> EngineRun::finish() {
  if (premature_exit_created_) {
    premature_exit_created_ = false;
    std::error_code code;
    std::filesystem::remove(utf8_path(*premature_exit_file_), code);
    if (code) {
      keep_failure(problem("cannot remove", cli::kPrematureExitFileSetting, *premature_exit_file_,
                           code.message()));
    }
  }
  if (error_) return std::unexpected(*error_);
  return {};
}

void EngineRun::keep_failure(std::string description) {
  if (!error_) error_ = std::move(description);
}

}  // namespace casework::engine
