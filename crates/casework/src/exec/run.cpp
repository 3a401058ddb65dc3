// run_static(): the process entry of a test executable with a static case table.
#include "casework/run.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/invocation.hpp"
#include "os/command_line.hpp"
#include "os/console.hpp"
#include "exec/crash_handlers.hpp"
#include "exec/executor.hpp"
#include "os/fault.hpp"
#include "checks/failure_report.hpp"
#include "exec/fan_out.hpp"
#include "checks/thread_context.hpp"
#include "report/formats.hpp"
#include "report/styler.hpp"

namespace casework {
namespace {

constexpr int status_ok = 0;
// Also the status for usage, setting and I/O errors, so the number alone does not say that a case
// failed.
constexpr int status_failed = 101;

// The default argument is evaluated where here() is called, so the location is the caller's line
// and not this one.
checks::FailureLocation here(std::source_location at = std::source_location::current()) {
  return {at.file_name(), at.line(), at.column()};
}

// With errno at 0 the system has no cause to give, and message(0) would read like a success; a
// fixed text stands in.
std::string system_description(int code) {
  if (code == 0) return "failed to write output";
  return std::generic_category().message(code);
}

int io_error(const std::string& description) {
  std::cerr << "error: io error when listing tests: " << description << "\n";
  std::cerr.flush();
  return status_failed;
}

// Watches the streams the report goes to; remembers the first failure.
class OutputWatch {
 public:
  OutputWatch(std::ostream& out, std::ostream* log) : out_(out), log_(log) {}

  // False once a write to the report or the log file has failed.
  bool ok() {
    // The first failure sticks: later calls return before errno is read again, so the text stays
    // that of the first one.
    if (error_) return false;
    const bool good = !out_.fail() && (log_ == nullptr || !log_->fail());
    // A stream keeps no cause of its own, so errno is read as soon as the failure is seen.
    if (!good) error_ = system_description(errno);
    return good;
  }

  // Flushes both streams, then tells whether everything was written.
  bool flushed_ok() {
    // Buffered text can fail as late as the flush, so the check has to come after both flushes.
    out_.flush();
    if (log_ != nullptr) log_->flush();
    return ok();
  }

  // Call it only after ok() or flushed_ok() returned false; before that the optional is empty and
  // must not be dereferenced.
  [[nodiscard]] const std::string& error() const { return *error_; }

 private:
  std::ostream& out_;
  std::ostream* log_;
  std::optional<std::string> error_;
};

// The char8_t string makes the path constructor read the bytes as UTF-8; from plain chars it would
// assume the platform's narrow encoding, which on Windows may differ.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// After a case crashed, its thread is stopped for good and may hold locks
// (the allocator's, a stream's): the report has been flushed, and the process
// ends without exit handlers and static destructors, which could wait for them.
int end_after_crash(int status) {
  if (os::faults_recorded() != 0) os::die_now({}, status);
  return status;
}

int run_cases(const RunOptions& options, std::span<const Case> table, const Environment& env,
              Clock& clock, std::ofstream* log, const RunHooks& hooks) {
  std::ostream& out = std::cout;
  OutputWatch watch(out, log);
  // Taken before selection and shuffling, so the start given to the executor has both behind it.
  const auto suite_start = clock.monotonic();
  cli::Selection selection = cli::select_cases(table, options);

  if (options.list) {
    report::write_listing(options.format, selection.cases, out, log);
    return watch.flushed_ok() ? status_ok : io_error(watch.error());
  }

  // Resolved only after the listing branch, so a bad worker count does not stop a listing.
  const auto workers = cli::resolve_worker_count(options, env);
  if (!workers) {
    checks::report_failure_on_main(workers.error(), here());
    return status_failed;
  }
  // A given seed shuffles even when `shuffle` is off; `shuffle` alone takes its seed from the
  // clock. Either way the seed goes into the config below, so the run knows which order it used.
  std::optional<std::uint64_t> seed = options.shuffle_seed;
  if (!seed && options.shuffle) {
    seed = clock.unix_nanos();
    if (!seed) {
      checks::report_failure_on_main("Failed to get system time", here());
      return status_failed;
    }
  }
  if (seed) cli::shuffle_cases(selection.cases, *seed);

  // Declared before the console reporter that is built with it, and so destroyed after it.
  const std::unique_ptr<report::Styler> styler =
      report::colour_enabled(options.color, !options.nocapture) ? report::terminal_styler()
                                                                : report::plain_styler();
  const std::unique_ptr<Reporter> console =
      report::make_reporter(report::ReportConfig{options.format, *workers == 1, options.show_output,
                                                 options.time_options},
                            out, *styler);
  std::unique_ptr<Reporter> log_reporter;
  // The console comes first, so it gets each event before the log file does. These pointers own
  // nothing; the two unique_ptrs do, which is why `log_reporter` is declared outside the `if`.
  std::vector<Reporter*> targets{console.get()};
  if (log != nullptr) {
    log_reporter = report::make_log_reporter(*log);
    targets.push_back(log_reporter.get());
  }
  exec::FanOut reporter(std::move(targets));

  exec::ExecConfig config;
  config.workers = *workers;
  config.capture = !options.nocapture;
  config.fail_fast = options.fail_fast;
  config.run_tests = options.run_tests;
  config.time_options = options.time_options;
  config.shuffle_seed = seed;
  config.filtered_out = selection.filtered_out;
  config.suite_start = suite_start;
  if (hooks.crash_grace) config.crash_grace = *hooks.crash_grace;
  exec::ExecServices services;
  services.clock = &clock;
  services.environment = &env;
  // Captures `watch` by reference, so the services must not be used once this function has
  // returned.
  services.output_ok = [&watch] { return watch.ok(); };

  exec::install_crash_handlers();
  const auto tally = exec::execute(selection.cases, config, services, reporter);
  if (!tally) {
    // The result is not needed, as the status is a failure either way; the flush puts out what was
    // reported before the error text follows.
    watch.flushed_ok();
    checks::report_failure_on_main(tally.error().message, here());
    return end_after_crash(status_failed);
  }
  // An output failure outranks the tally: a run whose cases all passed still ends with
  // `status_failed` when its report could not be written.
  if (!watch.flushed_ok()) return end_after_crash(io_error(watch.error()));
  return end_after_crash(tally->failed == 0 ? status_ok : status_failed);
}

}  // namespace

int run_static(int argc, char** argv, std::span<const Case> cases) {
  return run_static(argc, argv, cases, RunHooks{});
}

// Null members of `hooks` select the process's own environment and clock. The parsed command line
// then takes one of four ways: help, usage error, setting error, or resolved options that lead to
// run_cases().
int run_static(int argc, char** argv, std::span<const Case> cases, const RunHooks& hooks) {
  const Environment& env =
      hooks.environment != nullptr ? *hooks.environment : process_environment();
  Clock& clock = hooks.clock != nullptr ? *hooks.clock : system_clock();
  os::use_binary_standard_streams();
  checks::CaseContext main_thread{"main", checks::ThreadNumbering::main_thread, nullptr, 0};
  checks::ScopedContext on_main(&main_thread);

  const std::vector<std::string> words = os::command_words(argc, argv);
  cli::Invocation invocation = cli::parse_invocation(words, env);

  if (const auto* help = std::get_if<cli::ShowHelp>(&invocation)) {
    std::cout << help->text;
    std::cout.flush();
    return std::cout.fail() ? io_error(system_description(errno)) : status_ok;
  }
  if (const auto* usage = std::get_if<cli::UsageError>(&invocation)) {
    std::cerr << "error: " << usage->message << "\n";
    std::cerr.flush();
    return status_failed;
  }
  if (const auto* setting = std::get_if<cli::SettingError>(&invocation)) {
    checks::report_failure_on_main(setting->message, here());
    return status_failed;
  }
  // The other alternatives have returned by now; one added to the variant without a branch above
  // would make std::get throw here. `options` refers into `invocation`, which has to live until
  // the run ends.
  const RunOptions& options = std::get<cli::Resolved>(invocation).options;

  std::optional<std::ofstream> log;
  if (options.logfile) {
    std::cout << "warning: `--logfile` is deprecated";
    std::cout.flush();
    // Cleared so that an older error is not taken for the reason the open failed; if it is still 0
    // afterwards, the fixed text is used.
    errno = 0;
    log.emplace(utf8_path(*options.logfile), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!log->is_open()) {
      return io_error(errno != 0 ? system_description(errno) : "cannot create the log file");
    }
  }
  return run_cases(options, cases, env, clock, log ? &*log : nullptr, hooks);
}

}  // namespace casework
