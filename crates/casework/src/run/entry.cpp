// run_static() and run_registered(): the process entries of a test executable.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <source_location>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "casework/registry.hpp"
#include "casework/testing.hpp"
#include "checks/failure_report.hpp"
#include "checks/thread_context.hpp"
#include "cli/case_timeout.hpp"
#include "cli/invocation.hpp"
#include "cli/settings.hpp"
#include "engine/engine_run.hpp"
#include "exec/crash_handlers.hpp"
#include "exec/executor.hpp"
#include "exec/fan_out.hpp"
#include "os/broken_pipe.hpp"
#include "os/case_heaps.hpp"
#include "os/child_process.hpp"
#include "os/command_line.hpp"
#include "os/console.hpp"
#include "os/cpu_limits.hpp"
#include "os/fault.hpp"
#include "os/report_stream.hpp"
#include "os/standard_descriptors.hpp"
#include "os/standard_output.hpp"
#include "os/thread.hpp"
#include "parent/supervisor.hpp"
#include "report/formats.hpp"
#include "run/families.hpp"
#include "run/reports.hpp"
#include "run/run_plan.hpp"
#include "run/table_check.hpp"
#include "shared/shared_fixture.hpp"

namespace casework {
namespace {

constexpr int kStatusOk = 0;
using os::kStatusFailed;

checks::FailureLocation here(std::source_location at = std::source_location::current()) {
  return {at.file_name(), at.line(), at.column()};
}

std::string system_description(int code) {
  if (code == 0) return "failed to write output";
  return std::generic_category().message(code);
}

int io_error(const std::string& description) {
  std::cerr << "error: io error when listing tests: " << description << "\n";
  std::cerr.flush();
  return kStatusFailed;
}

// Watches the streams the report goes to; remembers the first failure.
class OutputWatch {
 public:
  OutputWatch(std::ostream& out, std::ostream* log) : out_(out), log_(log) {}

  // False once a write to the report or the log file has failed.
  bool ok() {
    if (error_) return false;
    const bool good = !out_.fail() && (log_ == nullptr || !log_->fail());
    if (!good) error_ = system_description(errno);
    return good;
  }

  // Flushes both streams, then tells whether everything was written.
  bool flushed_ok() {
    out_.flush();
    if (log_ != nullptr) log_->flush();
    return ok();
  }

  [[nodiscard]] const std::string& error() const { return *error_; }

 private:
  std::ostream& out_;
  std::ostream* log_;
  std::optional<std::string> error_;
};

std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// After a case crashed, its thread is stopped for good and may hold locks
// (the allocator's, a stream's): the report has been flushed, and the process
// ends without exit handlers and static destructors, which could wait for them.
// So does a program whose cases left threads running (--fail-fast), which
// could still use what those destructors free (a case table built at run
// time); a run with an environment of its own (a test of the harness) returns.
int end_after_crash(int status, bool own_process) {
  if (os::faults_recorded() != 0) os::die_now({}, status);
  if (own_process && exec::threads_left_behind() != 0) os::die_now({}, status);
  return status;
}

// Everything the reporters of a run write, dropped.
class DroppingBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Flushes the reports as each case starts, so that a process the case forks
// inherits nothing of them (under a parent the link to it flushes).
class FlushAtCaseStart final : public Reporter {
 public:
  explicit FlushAtCaseStart(std::function<void()> flush) : flush_(std::move(flush)) {}
  void run_start(const RunStart&) override {}
  void case_start(const Case&) override { flush_(); }
  void long_running(const Case&) override {}
  void case_result(const CompletedCase&) override {}
  void run_finish(const Tally&) override {}

 private:
  std::function<void()> flush_;
};

// Hands every event on to `inner`, but not the start of a case that the
// reports show started already: it runs again, in a new process, after the
// one it ran in ended beside it (the parent hears of the start all the same).
class StartShownOnce final : public Reporter {
 public:
  StartShownOnce(Reporter& inner, std::vector<const Case*> shown)
      : inner_(inner), shown_(std::move(shown)) {}
  void run_start(const RunStart& start) override { inner_.run_start(start); }
  void case_start(const Case& c) override {
    if (const auto at = std::find(shown_.begin(), shown_.end(), &c); at != shown_.end()) {
      shown_.erase(at);
      return;
    }
    inner_.case_start(c);
  }
  void long_running(const Case& c) override { inner_.long_running(c); }
  void case_result(const CompletedCase& result) override { inner_.case_result(result); }
  void run_finish(const Tally& tally) override { inner_.run_finish(tally); }

 private:
  Reporter& inner_;
  std::vector<const Case*> shown_;
};

// The run's clock in a child that takes the run over from another: it never
// reads earlier than where the run stood then. (A clock of the program's own,
// which only its cases move, starts again where the parent's stands.)
class ResumedClock final : public Clock {
 public:
  ResumedClock(Clock& inner, std::chrono::nanoseconds at)
      : inner_(inner), offset_(std::max(std::chrono::nanoseconds(0), at - inner.monotonic())) {}
  [[nodiscard]] std::chrono::nanoseconds monotonic() override {
    return inner_.monotonic() + offset_;
  }
  [[nodiscard]] std::optional<std::uint64_t> unix_nanos() override { return inner_.unix_nanos(); }
  [[nodiscard]] std::chrono::nanoseconds poll_interval() const override {
    return inner_.poll_interval();
  }

 private:
  Clock& inner_;
  std::chrono::nanoseconds offset_;
};

// The platform's threads, each refused at the thread limit when `refuse` says so.
class RefusableThreads final : public os::ThreadSpawner {
 public:
  explicit RefusableThreads(std::function<bool()> refuse) : refuse_(std::move(refuse)) {}

  [[nodiscard]] std::expected<std::unique_ptr<os::CaseThread>, os::SpawnRefusal> spawn(
      std::size_t stack_size, std::function<void()> entry) override {
    if (refuse_()) return std::unexpected(os::SpawnRefusal{true, "refused by the run's hook"});
    return os::platform_threads().spawn(stack_size, std::move(entry));
  }

 private:
  std::function<bool()> refuse_;
};

// A document on standard output is all that goes there: what the process
// writes past the report (the cases' uncaptured output, exit handlers) goes
// to standard error from here on. Called in the process that runs the cases,
// once it is split off (a restarted child is given the parent's standard
// output), and in a parent that ends the run itself.
void keep_standard_output_for_document(Format format) {
  if (format == Format::json || format == Format::junit) os::keep_standard_output_for_report();
}

// Where a run goes on: in this process alone, or under a parent (`supervised`).
struct RunPlace {
  bool supervised = false;
};

// Where the reports of a run go: the console report's stream, the log file,
// and the watch over both.
struct ReportStreams {
  std::ostream& out;
  std::ofstream* log;
  OutputWatch& watch;
};

// What this process runs: the cases, the executor's configuration and
// services, and the reporter its events go to. Under a parent, the child's
// part of the run, and the links that tell the parent of each event.
struct Execution {
  Execution(const run::RunPlan& plan, const Environment& env, Clock& clock, OutputWatch& watch,
            const RunHooks& hooks)
      : cases(plan.cases),
        config(run::exec_config(plan)),
        flush_at_case_start([&watch] { (void)watch.flushed_ok(); }) {
    services.clock = &clock;
    services.environment = &env;
    services.output_ok = [&watch] { return watch.ok(); };
    if (hooks.refuse_thread) services.threads = &refusable.emplace(hooks.refuse_thread);
  }
  Execution(const Execution&) = delete;
  Execution& operator=(const Execution&) = delete;

  std::span<const SelectedCase> cases;
  exec::ExecConfig config;
  exec::ExecServices services;
  std::optional<RefusableThreads> refusable;
  std::vector<SelectedCase> part;
  std::optional<Tally> prior;
  parent::ParentLinks links;
  std::optional<StartShownOnce> shown_once;
  std::optional<ResumedClock> resumed_clock;
  // Where the events go: the parent's links around the reports, or the
  // reports and then a flush as each case starts.
  std::optional<exec::FanOut> linked;
  FlushAtCaseStart flush_at_case_start;
};

// Under a parent: splits the process. The parent finishes the run and writes
// its reports; its exit status is returned. A child takes its part of the run
// into `execution` and gets nothing.
std::optional<int> supervise_run(const run::RunPlan& plan, Format format,
                                 const ReportStreams& streams, Reporter& reporter, Clock& clock,
                                 engine::EngineRun& engine, Execution& execution) {
  DroppingBuffer dropping;
  std::ostream& out = streams.out;
  std::ofstream* const log = streams.log;
  OutputWatch& watch = streams.watch;
  std::streambuf* const console_buffer = out.rdbuf();
  std::streambuf* const log_buffer = log != nullptr ? log->rdbuf() : nullptr;
  parent::Supervision supervision = run::supervision(plan);
  supervision.reporter = &reporter;
  supervision.mute = [&](bool muted) {
    out.rdbuf(muted ? &dropping : console_buffer);
    if (log != nullptr) static_cast<std::ios&>(*log).rdbuf(muted ? &dropping : log_buffer);
  };
  supervision.flush = [&watch] { (void)watch.flushed_ok(); };
  supervision.clock = &clock;
  supervision.reports = &checks::process_failure_reports();
  supervision.numbers = &checks::process_thread_numbers();
  auto role = parent::supervise(supervision);
  if (const auto* end = std::get_if<parent::ParentEnd>(&role)) {
    // The parent ends the run: its exit handlers come after the document.
    keep_standard_output_for_document(format);
    engine.write_report();
    if (!watch.flushed_ok()) return io_error(watch.error());
    if (!end->note.empty()) {
      std::cerr << "error: " << end->note << "\n";
      std::cerr.flush();
    }
    return end->status;
  }
  auto& child = std::get<parent::ChildPart>(role);
  execution.part = std::move(child.cases);
  execution.prior = std::move(child.prior);
  if (child.suite_start) execution.config.suite_start = *child.suite_start;
  execution.config.alone = child.alone;
  execution.config.thread_numbers = std::move(child.restarted_numbers);
  if (child.resume_at) {
    execution.services.clock = &execution.resumed_clock.emplace(clock, *child.resume_at);
  }
  execution.cases = execution.part;
  execution.links = parent::parent_links([&watch] { (void)watch.flushed_ok(); });
  if (execution.links.before) {
    // After a crash, or once stuck cases have been given up, a new child
    // runs the cases left.
    const auto hand_over = [&watch] {
      (void)watch.flushed_ok();
      os::die_now({}, kStatusFailed);
    };
    execution.services.after_give_up = hand_over;
    execution.services.after_crash = hand_over;
    execution.shown_once.emplace(reporter, std::move(child.restarted));
    execution.linked.emplace(std::vector<Reporter*>{
        execution.links.before.get(), &*execution.shown_once, execution.links.after.get()});
  }
  execution.config.resume = execution.prior ? &*execution.prior : nullptr;
  return std::nullopt;
}

// Runs the cases of `execution` in this process, then writes the reports:
// the exit status.
int execute_run(Execution& execution, const run::Reports& reports, Format format,
                const Environment& env, const ReportStreams& streams, engine::EngineRun& engine) {
  OutputWatch& watch = streams.watch;
  if (!execution.linked) {
    std::vector<Reporter*> targets = reports.all;
    targets.push_back(&execution.flush_at_case_start);
    execution.linked.emplace(std::move(targets));
  }
  keep_standard_output_for_document(format);
  exec::install_crash_handlers();
  // Before the first case thread: each case thread's heap keeps what its case
  // freed for the next case, unless the user tunes the allocator.
  if (os::case_heaps_wanted(env)) os::keep_case_heaps();
  const auto tally =
      exec::execute(execution.cases, execution.config, execution.services, *execution.linked);
  if (!tally) {
    watch.flushed_ok();
    checks::report_failure_on_main(tally.error().message, here());
    if (reports.html != nullptr) {
      reports.html->run_stopped(tally.error().tally, tally.error().message);
      engine.write_report();
    }
    return kStatusFailed;
  }
  engine.write_report();
  // Shared fixtures go with the run, unless a case thread may still use them.
  if (!exec::cases_left_running()) shared::destroy_shared_fixtures();
  if (!watch.flushed_ok()) return io_error(watch.error());
  return run_failed(*tally) ? kStatusFailed : kStatusOk;
}

int run_cases(const RunOptions& options, std::span<const Case> table, const Environment& env,
              Clock& clock, std::ofstream* log, engine::EngineRun& engine, const RunHooks& hooks,
              RunPlace& place) {
  // The report's own stream: what a case does to std::cout cannot reach it.
  os::ReportStream report_stream;
  std::ostream& out = report_stream;
  OutputWatch watch(out, log);
  const ReportStreams streams{out, log, watch};
  const auto suite_start = clock.monotonic();
  cli::Selection selection = cli::select_cases(table, options);

  if (options.list) {
    const auto with_kind = env.get(cli::kListKindSetting);
    report::write_listing(options.format, selection.cases, out, log,
                          with_kind && *with_kind != "0");
    return watch.flushed_ok() ? kStatusOk : io_error(watch.error());
  }

  const auto plan = run::plan_run(options, selection, env, clock, engine, hooks, suite_start);
  if (!plan) {
    checks::report_failure_on_main(plan.error(), here());
    return kStatusFailed;
  }
  const run::Reports reports = run::make_reports(options, *plan, out, log, env, clock, engine);
  // Before the first case, in the process that splits (a child that the
  // parent started again finds them in place): until the run writes its
  // reports, the files say that it did not finish.
  if (!os::started_as_child()) engine.write_placeholders(plan->cases.size(), clock, plan->workers);
  exec::FanOut reporter(reports.all);

  Execution execution(*plan, env, clock, watch, hooks);
  if (place.supervised) {
    const auto parent_status =
        supervise_run(*plan, options.format, streams, reporter, clock, engine, execution);
    if (parent_status) return *parent_status;
  }
  return execute_run(execution, reports, options.format, env, streams, engine);
}

int invoke(const std::vector<std::string>& words, std::span<const Case> cases,
           const Environment& env, Clock& clock, engine::EngineRun& engine, const RunHooks& hooks,
           RunPlace& place) {
  cli::Invocation invocation = cli::parse_invocation(words, env);

  if (const auto* help = std::get_if<cli::ShowHelp>(&invocation)) {
    std::cout << help->text;
    std::cout.flush();
    return std::cout.fail() ? io_error(system_description(errno)) : kStatusOk;
  }
  if (const auto* usage = std::get_if<cli::UsageError>(&invocation)) {
    std::cerr << "error: " << usage->message << "\n";
    std::cerr.flush();
    return kStatusFailed;
  }
  if (const auto* setting = std::get_if<cli::SettingError>(&invocation)) {
    checks::report_failure_on_main(setting->message, here());
    return kStatusFailed;
  }
  const RunOptions& options = std::get<cli::Resolved>(invocation).options;

  std::optional<std::ofstream> log;
  if (options.logfile) {
    // A child that the parent started again writes on after what the parent
    // (and the children before it) wrote, and says nothing it said.
    const bool restarted = os::started_as_child();
    if (!restarted) {
      // Beside a document on standard output the warning goes to standard
      // error: the document is all that standard output carries.
      const bool document = options.format == Format::json || options.format == Format::junit;
      std::ostream& warn = document ? std::cerr : std::cout;
      warn << "warning: `--logfile` is deprecated";
      warn.flush();
      if (warn.fail()) return io_error(system_description(errno));
    }
    errno = 0;
    std::ios::openmode mode = std::ios::out | std::ios::trunc | std::ios::binary;
    if (os::split_restarts()) {
      // Parent and children each hold the file: each writes at its end.
      if (!restarted) std::ofstream(utf8_path(*options.logfile), mode).close();
      mode = std::ios::out | std::ios::app | std::ios::binary;
    }
    log.emplace(utf8_path(*options.logfile), mode);
    if (!log->is_open()) {
      return io_error(errno != 0 ? system_description(errno) : "cannot create the log file");
    }
  }
  // A run with an environment of its own (a test of the harness) is never split.
  place.supervised = hooks.environment == nullptr && parent::supervision_wanted(env);
  return run_cases(options, cases, env, clock, log ? &*log : nullptr, engine, hooks, place);
}

// Out of memory on the main thread, anywhere from the command line to the
// last line of the report: said on standard error without allocating.
int out_of_memory() {
  std::cerr << "error: the test harness ran out of memory\n";
  std::cerr.flush();
  return kStatusFailed;
}

int run_invocation(int argc, char** argv, std::span<const Case> cases, const RunHooks& hooks) {
  const Environment& env =
      hooks.environment != nullptr ? *hooks.environment : process_environment();
  Clock& clock = hooks.clock != nullptr ? *hooks.clock : system_clock();
  os::hold_standard_descriptors();
  os::ignore_broken_pipe_signal();
  os::use_binary_standard_streams();
  checks::CaseContext main_thread{"main", checks::ThreadNumbering::main_thread, nullptr, 0};
  main_thread.console = true;
  checks::ScopedContext on_main(&main_thread);

  // A table that lacks a TC() of the program, or has a name twice, runs nothing.
  const std::vector<Case> program_cases =
      hooks.registered ? std::vector<Case>() : registered_cases();
  // Names first: a TC() inside a namespace is named with its path.
  const std::vector<Case> named = run::qualify_names(cases);
  const std::vector<Case> registered = run::qualify_names(hooks.registered.value_or(program_cases));
  if (auto checked = run::check_table(named, registered); !checked) {
    std::cerr << checked.error();
    std::cerr.flush();
    return kStatusFailed;
  }
  // Cases over rows and types become their members; a member's name must not
  // be another case's either.
  auto expanded = run::expand_families(named);
  if (expanded) {
    if (auto checked = run::check_table(*expanded, {}); !checked) {
      expanded = std::unexpected(std::move(checked.error()));
    }
  }
  if (!expanded) {
    std::cerr << expanded.error();
    std::cerr.flush();
    return kStatusFailed;
  }

  const std::vector<std::string> words = os::command_words(argc, argv);
  engine::EngineRun engine(
      env, words.empty() ? std::string_view() : std::string_view(words[0]),
      words.empty() ? std::span<const std::string>() : std::span(words).subspan(1));
  RunPlace place;
  const int status = invoke(words, *expanded, env, clock, engine, hooks, place);
  const auto engine_end = engine.finish();
  const int ending = engine_end ? status : io_error(engine_end.error());
  parent::tell_parent_done(ending);
  return end_after_crash(ending, hooks.environment == nullptr);
}

}  // namespace

int detail::run_static_table(int argc, char** argv, const Case* cases, std::size_t count) {
  return run_static(argc, argv, std::span<const Case>(cases, count), RunHooks{});
}

int run_static(int argc, char** argv, std::span<const Case> cases, const RunHooks& hooks) {
  try {
    return run_invocation(argc, argv, cases, hooks);
  } catch (const std::bad_alloc&) {
    // The run ends here, said why: a supervising parent only ends with it
    // (telling it allocates nothing: the record is short).
    const int status = out_of_memory();
    parent::tell_parent_done(status);
    return status;
  }
}

int run_registered(int argc, char** argv) { return run_registered(argc, argv, RunHooks{}); }

int run_registered(int argc, char** argv, const RunHooks& hooks) {
  const std::vector<Case> cases =
      hooks.registered ? std::vector<Case>(hooks.registered->begin(), hooks.registered->end())
                       : registered_cases();
  RunHooks with_table = hooks;
  with_table.registered = cases;
  return run_static(argc, argv, cases, with_table);
}

}  // namespace casework
