// The executor: case threads, the result channel, the long-running warning and the tally.
#include "exec/executor.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__GLIBCXX__) && !defined(_WIN32)
#include <cxxabi.h>
#define CASEWORK_FORCED_UNWIND 1
#endif

#include "casework/checks.hpp"
#include "exec/capture.hpp"
#include "exec/channel.hpp"
#include "exec/crash_watch.hpp"
#include "checks/check_failure.hpp"
#include "checks/exception_text.hpp"
#include "checks/scope_chain.hpp"
#include "os/fault.hpp"
#include "os/fault_text.hpp"
#include "os/stack_size.hpp"
#include "exec/tally.hpp"

namespace casework::exec {
namespace {

using std::chrono::nanoseconds;

// What a case thread sends to the main thread when its case has ended.
struct CaseMessage {
  std::size_t slot = 0;
  Outcome outcome = Outcome::ok;
  std::optional<nanoseconds> exec_time;
  std::string output;
  FailureRecord failure;
  // Memory ran out: some output could not be captured; the harness's part of
  // the case could not be done. The main thread adds a note for each.
  bool output_lost = false;
  bool out_of_memory = false;
};

// Everything a case thread uses; shared with the executor, so that a thread
// left running by --fail-fast keeps what it needs alive.
struct Task {
  const Case* desc = nullptr;
  std::size_t slot = 0;
  std::uint64_t thread_number = 0;
  bool capture = true;
  std::optional<TimeOptions> time_options;
  Clock* clock = nullptr;
  checks::FailureReports* reports = nullptr;
  bool own_thread = true;
  std::uintptr_t body_return = 0;
  std::size_t stack_size = 0;
  std::shared_ptr<Channel<CaseMessage>> channel;
  // Written by the case thread only; read by the main thread once the
  // thread has ended, or after it crashed and stopped for good.
  CaptureSink capture_sink;
  os::FaultRecord fault;
  // The case thread's open contexts and sections: a crash report names them.
  const checks::ScopeChain* scopes = nullptr;
};

struct BodyEnd {
  bool failed = false;
  std::string message;
};

// The record of a case that the main thread failed: one report.
FailureRecord crash_record(std::string message, std::string report) {
  FailureRecord failure;
  failure.message = message;
  failure.messages.push_back(std::move(message));
  failure.reports = std::move(report);
  return failure;
}

checks::FailureLocation case_location(const Case& c) {
  return {c.source_path, static_cast<std::uint_least32_t>(c.start_line),
          static_cast<std::uint_least32_t>(c.start_col)};
}

// The harness's one call of a case body; a short stack trace ends at this
// frame. A failed check has written its report already; any other exception
// gets one here, on the case's thread.
[[gnu::noinline]] BodyEnd invoke_body(const Case& c) {
  try {
    c.body();
    return {};
  } catch (const checks::CheckFailure& failure) {
    checks::forget_unwound(checks::thread_scopes());
    return {true, failure.message};
#ifdef CASEWORK_FORCED_UNWIND
  } catch (const abi::__forced_unwind&) {
    throw;  // thread cancellation must go on unwinding
#endif
  } catch (...) {
    // Named with the contexts and sections the exception left on its way out.
    std::string message = checks::uncaught_message("case");
    checks::report_failure(message, case_location(c), true);
    checks::forget_unwound(checks::thread_scopes());
    return {true, std::move(message)};
  }
}

std::uintptr_t g_probed_return = 0;

[[gnu::noinline]] void probe_body() {
  g_probed_return = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

// Where a body returns to inside invoke_body(), found once by calling a
// probe through it; failure reports end the short trace there.
std::uintptr_t body_return_address() {
  static const std::uintptr_t address = [] {
    Case probe;
    probe.body = probe_body;
    (void)invoke_body(probe);
    return g_probed_return;
  }();
  return address;
}

// The case's one message: the harness's verdict (the last report) when it gave
// one, else the first failure's, saying how many more followed.
void settle_message(FailureRecord& failure, bool verdict) {
  if (failure.messages.empty()) return;
  if (verdict) {
    failure.message = failure.messages.back();
    return;
  }
  failure.message = failure.messages.front();
  if (const std::size_t more = failure.messages.size() - 1; more > 0) {
    failure.message += "\n(and " + std::to_string(more) +
                       (more == 1 ? " more failure)" : " more failures)");
  }
}

// Decides the outcome once the body has ended: it failed when a check failed
// (soft ones too) or an exception left it. A case that expected a failure and
// did not get the right one (no failure message contains the required text)
// writes a failure report saying so.
Outcome decide(const Case& c, const BodyEnd& end, FailureRecord& failure,
               std::optional<nanoseconds> elapsed,
               const std::optional<TimeOptions>& time_options) {
  const bool failed = end.failed || !failure.messages.empty();
  const ExpectedFailure& expected = c.expected_failure;
  if (expected.expected) {
    if (!failed) {
      checks::report_failure("test did not fail as expected", case_location(c));
      settle_message(failure, true);
      return Outcome::failed;
    }
    const auto has_text = [&](const std::string& message) {
      return message.find(*expected.required_message) != std::string::npos;
    };
    if (expected.required_message &&
        std::none_of(failure.messages.begin(), failure.messages.end(), has_text)) {
      const std::string& shown = failure.messages.empty() ? end.message : failure.messages.front();
      checks::report_failure(
          "test failed, but its failure message did not contain the expected text\n"
          "  failure message: " +
              render_text(shown) +
              "\n    expected text: " + render_text(*expected.required_message),
          case_location(c));
      settle_message(failure, true);
      return Outcome::failed;
    }
    settle_message(failure, false);
    return Outcome::ok;
  }
  settle_message(failure, false);
  if (failed) return Outcome::failed;
  if (time_options && time_options->error_on_excess && elapsed &&
      *elapsed >= thresholds_for(*time_options, c.kind).critical) {
    return Outcome::time_limit_failure;
  }
  return Outcome::ok;
}

constexpr std::string_view output_lost_note =
    "\nnote: some of the case's output was lost: out of memory\n";
constexpr std::string_view out_of_memory_note = "\nnote: the case failed: out of memory\n";

// Runs one case on the calling thread and sends its result. On a thread of
// its own, a crash of the case is recorded in the task and the thread stops
// there for good. Out of memory in the harness's part of the case (its
// failure report, say) fails the case; the result is sent without allocating.
void run_case(Task& task) {
  const Case& c = *task.desc;
  std::optional<os::FaultScope> faults;
  if (task.own_thread) faults.emplace(&task.fault, task.stack_size);
  CaseMessage message;
  message.slot = task.slot;
  {
    std::vector<detail::ScopeNote> unwound;
    checks::ScopeChain scopes;
    scopes.unwound = &unwound;
    checks::CaseContext context{c.name,       task.thread_number, task.reports,
                                task.body_return, &message.failure, &scopes};
    checks::ScopedContext in_case(&context);
    ScopedCapture capture(task.capture ? &task.capture_sink : nullptr);
    task.scopes = &scopes;
    try {
      if (task.own_thread) os::name_current_thread(c.name);
      const auto start = task.time_options ? task.clock->monotonic() : nanoseconds(0);
      const BodyEnd end = invoke_body(c);
      if (task.time_options) message.exec_time = task.clock->monotonic() - start;
      message.outcome = decide(c, end, message.failure, message.exec_time, task.time_options);
    } catch (const std::bad_alloc&) {
      message.outcome = Outcome::failed;
      message.out_of_memory = true;
    }
    message.output_lost = capture.lost();
    task.scopes = nullptr;
  }
  message.output = std::move(task.capture_sink.text);
  task.channel->send(std::move(message));
}

struct Running {
  std::unique_ptr<os::CaseThread> thread;  // null: the case ran on the main thread
  std::shared_ptr<Task> task;
  nanoseconds started{0};
  bool warned = false;
};

// A crashed case's thread never ends and may hold locks for good; its task
// (captured bytes included) is never freed, since freeing could need such a
// lock. A thread left running keeps writing into its task.
void keep_for_good(std::shared_ptr<Task> task) {
  static auto& kept = *new std::vector<std::shared_ptr<Task>>;
  kept.push_back(std::move(task));
}

class Run {
 public:
  Run(std::span<const SelectedCase> cases, const ExecConfig& config, const ExecServices& services,
      Reporter& reporter)
      : cases_(cases),
        config_(config),
        services_(services),
        reporter_(reporter),
        clock_(services.clock != nullptr ? *services.clock : system_clock()),
        env_(services.environment != nullptr ? *services.environment : process_environment()),
        threads_(services.threads != nullptr ? *services.threads : os::platform_threads()),
        reports_(services.reports != nullptr ? services.reports : &checks::process_failure_reports()),
        numbers_(services.numbers != nullptr ? *services.numbers : checks::process_thread_numbers()),
        channel_(std::make_shared<Channel<CaseMessage>>()),
        running_(cases.size()),
        watch_(config.crash_grace) {}

  std::expected<Tally, SpawnFailure> go() {
    if (config_.capture) install_capture();
    // One result waits at most for each case running at once.
    channel_->reserve(std::max<std::size_t>(1, std::min(config_.workers, cases_.size())));
    const nanoseconds suite_start = config_.suite_start.value_or(clock_.monotonic());
    tally_.total = cases_.size();
    tally_.filtered_out = config_.filtered_out;
    reporter_.run_start(RunStart{cases_.size(), config_.shuffle_seed});
    check_output();
    auto ran = config_.workers <= 1 ? serial() : parallel();
    if (!ran) {
      leave_running();
      return std::unexpected(std::move(ran.error()));
    }
    leave_running();
    tally_.suite_time = clock_.monotonic() - suite_start;
    reporter_.run_finish(tally_);
    return std::move(tally_);
  }

 private:
  std::expected<void, SpawnFailure> serial() {
    for (std::size_t slot = 0; slot < cases_.size() && !stop_; ++slot) {
      auto started = start(slot);
      if (!started) return std::unexpected(std::move(started.error()));
      if (!*started) continue;
      // The result is sent just before the thread ends: waiting for the end
      // first spares the main thread one wake-up per case.
      if (Running& running = running_[slot]; running.thread) {
        if (!await_end(slot)) continue;
      }
      finish(*channel_->receive(clock_, std::nullopt));
    }
    return {};
  }

  // Waits for the thread of `slot` to end; false when its case crashed or
  // the run stalled instead (the case is then reported).
  bool await_end(std::size_t slot) {
    Running& running = running_[slot];
    while (!running.thread->join_for(config_.crash_poll)) {
      if (running.task->fault.raised.load(std::memory_order_acquire)) {
        // A result sent before the crash is this case's: the thread crashed
        // on its way out.
        if (std::optional<CaseMessage> message = channel_->try_receive()) {
          finish(std::move(*message));
        } else {
          crashed(slot);
        }
        return false;
      }
      if (watch_.stalled(clock_.monotonic())) {
        give_up_running();
        return false;
      }
    }
    running.thread.reset();
    return true;
  }

  std::expected<void, SpawnFailure> parallel() {
    std::size_t next = 0;
    while (true) {
      while (!stop_ && active_.size() < config_.workers && next < cases_.size()) {
        auto started = start(next++);
        if (!started) return std::unexpected(std::move(started.error()));
      }
      if (stop_ || active_.empty()) {
        if (stop_ || next >= cases_.size()) return {};
        continue;
      }
      std::optional<CaseMessage> message =
          channel_->receive(clock_, next_deadline(), config_.crash_poll);
      if (message) {
        finish(std::move(*message));
      } else {
        warn_long_running();
      }
      look_for_crashes();
      if (!active_.empty() && watch_.stalled(clock_.monotonic())) give_up_running();
    }
  }

  [[nodiscard]] std::optional<nanoseconds> next_deadline() const {
    std::optional<nanoseconds> due = next_warning();
    if (const auto stall = watch_.deadline(); stall && (!due || *stall < *due)) due = stall;
    return due;
  }

  // Reports every running case whose thread has recorded a crash since the
  // last look.
  void look_for_crashes() {
    const std::uint64_t recorded = os::faults_recorded();
    if (recorded == faults_seen_) return;
    faults_seen_ = recorded;
    // Results sent before a crash go first: their threads crashed on the way out.
    while (std::optional<CaseMessage> message = channel_->try_receive()) {
      finish(std::move(*message));
    }
    const std::vector<std::size_t> active = active_;
    for (const std::size_t slot : active) {
      const Running& running = running_[slot];
      if (running.task && running.thread &&
          running.task->fault.raised.load(std::memory_order_acquire)) {
        crashed(slot);
      }
    }
  }

  [[nodiscard]] checks::FailingThread failing_thread(const Task& task) const {
    return {task.desc->name, task.thread_number};
  }

  // The case of `slot` crashed and its thread stopped for good: the case
  // fails with what it captured so far and a failure report that says what
  // happened. Nothing here takes a lock that the crashed thread may hold.
  void crashed(std::size_t slot) {
    Running& running = running_[slot];
    const Task& task = *running.task;
    const nanoseconds now = clock_.monotonic();
    std::string output;
    if (task.capture_sink.writing.load(std::memory_order_acquire)) {
      output = "note: the output captured before the crash is lost: the case crashed while "
               "writing it\n";
    } else {
      output = task.capture_sink.text;
    }
    std::string message = os::case_message(task.fault);
    // The thread stopped for good where it crashed: its open scopes stay as they were.
    const std::string scopes =
        task.scopes != nullptr ? checks::scope_lines(*task.scopes, false) : std::string();
    std::string report = reports_->compose_untraced(failing_thread(task), case_location(*task.desc),
                                                    message, scopes);
    output += report;
    std::optional<nanoseconds> exec_time;
    if (config_.time_options) exec_time = now - running.started;
    const nanoseconds elapsed = now - running.started;
    abandon(slot);
    watch_.crashed(now);
    record(CompletedCase{cases_[slot].desc, Outcome::failed, {}, exec_time, std::move(output),
                         elapsed, crash_record(std::move(message), std::move(report))});
  }

  // After a crash no case has ended for the grace time: the cases still
  // running are reported failed and the run ends, as with --fail-fast.
  void give_up_running() {
    const std::vector<std::size_t> active = active_;
    for (const std::size_t slot : active) {
      Running& running = running_[slot];
      if (!running.task) continue;
      const Task& task = *running.task;
      std::string message = "the case did not finish after another case crashed";
      std::string output =
          reports_->compose_untraced(failing_thread(task), case_location(*task.desc), message);
      const nanoseconds elapsed = clock_.monotonic() - running.started;
      std::optional<nanoseconds> exec_time;
      if (config_.time_options) exec_time = elapsed;
      abandon(slot);
      FailureRecord failure = crash_record(std::move(message), output);
      record(CompletedCase{cases_[slot].desc, Outcome::failed, {}, exec_time, std::move(output),
                           elapsed, std::move(failure)});
    }
    stop_ = true;
  }

  // Lets go of a case whose thread may never end.
  void abandon(std::size_t slot) {
    Running& running = running_[slot];
    if (running.thread) running.thread->detach();
    running.thread.reset();
    keep_for_good(std::move(running.task));
    std::erase(active_, slot);
  }

  // Emits case start and starts the case; true when a result is on its way.
  std::expected<bool, SpawnFailure> start(std::size_t slot) {
    const SelectedCase& selected = cases_[slot];
    reporter_.case_start(*selected.desc);
    check_output();
    if (selected.ignore || (!config_.run_tests && !selected.desc->bench)) {
      CompletedCase ignored;
      ignored.desc = selected.desc;
      ignored.outcome = Outcome::ignored;
      record(std::move(ignored));
      return false;
    }
    if (!stack_size_) stack_size_ = os::case_stack_size(env_.get(os::case_stack_setting));
    auto task = std::make_shared<Task>();
    task->desc = selected.desc;
    task->slot = slot;
    task->thread_number = numbers_.next();
    task->capture = config_.capture;
    task->time_options = config_.time_options;
    task->clock = &clock_;
    task->reports = reports_;
    task->channel = channel_;
    task->body_return = body_return_;
    task->stack_size = *stack_size_;
    Running& running = running_[slot];
    running.started = clock_.monotonic();
    auto thread = threads_.spawn(*stack_size_, [task] { run_case(*task); });
    if (!thread) {
      if (!thread.error().at_limit) {
        return std::unexpected(
            SpawnFailure{"failed to spawn thread to run test: " + thread.error().description});
      }
      // The system is out of threads for now: the case runs here instead.
      task->own_thread = false;
      task->thread_number = checks::ThreadNumbering::main_thread;
      active_.push_back(slot);
      run_case(*task);
      return true;
    }
    running.thread = std::move(*thread);
    running.task = std::move(task);
    active_.push_back(slot);
    return true;
  }

  // A case's result has arrived: join its thread, then report.
  void finish(CaseMessage message) {
    Running& running = running_[message.slot];
    std::string crash_message;
    while (running.thread && !running.thread->join_for(config_.crash_poll)) {
      if (running.task->fault.raised.load(std::memory_order_acquire)) {
        // The body had ended; the thread crashed on its way out.
        crash_message = os::case_message(running.task->fault);
        abandon(message.slot);
        watch_.crashed(clock_.monotonic());
        break;
      }
    }
    running.thread.reset();
    running.task.reset();
    // Read here, on the main thread: a case thread left running must not
    // need the clock once the run is over.
    const nanoseconds elapsed = clock_.monotonic() - running.started;
    std::erase(active_, message.slot);
    watch_.ended(clock_.monotonic());
    if (message.output_lost) message.output += output_lost_note;
    if (message.out_of_memory) message.output += out_of_memory_note;
    if (!crash_message.empty() && message.outcome == Outcome::ok) {
      record(CompletedCase{cases_[message.slot].desc, Outcome::failed_with_message,
                           "the case crashed after reporting success: " + crash_message,
                           message.exec_time, std::move(message.output), elapsed,
                           std::move(message.failure)});
      return;
    }
    record(CompletedCase{cases_[message.slot].desc, message.outcome, {}, message.exec_time,
                         std::move(message.output), elapsed, std::move(message.failure)});
  }

  void record(CompletedCase result) {
    reporter_.case_result(result);
    check_output();
    if (config_.fail_fast && is_failure(result.outcome)) stop_ = true;
    add_to_tally(tally_, std::move(result));
  }

  [[nodiscard]] std::optional<nanoseconds> next_warning() const {
    std::optional<nanoseconds> earliest;
    for (std::size_t slot : active_) {
      const Running& running = running_[slot];
      if (running.warned) continue;
      const nanoseconds due = running.started + config_.long_running_after;
      if (!earliest || due < *earliest) earliest = due;
    }
    return earliest;
  }

  void warn_long_running() {
    const nanoseconds now = clock_.monotonic();
    for (std::size_t slot : active_) {
      Running& running = running_[slot];
      if (running.warned || now < running.started + config_.long_running_after) continue;
      running.warned = true;
      reporter_.long_running(*cases_[slot].desc);
      check_output();
    }
  }

  void check_output() {
    if (services_.output_ok && !services_.output_ok()) stop_ = true;
  }

  // Cases still running when the run ends early keep running on their own;
  // their results are dropped.
  void leave_running() {
    for (std::size_t slot : active_) {
      if (running_[slot].thread) running_[slot].thread->detach();
      running_[slot].thread.reset();
      if (running_[slot].task) keep_for_good(std::move(running_[slot].task));
    }
    active_.clear();
  }

  std::span<const SelectedCase> cases_;
  const ExecConfig& config_;
  const ExecServices& services_;
  Reporter& reporter_;
  Clock& clock_;
  const Environment& env_;
  os::ThreadSpawner& threads_;
  checks::FailureReports* reports_;
  checks::ThreadNumbering& numbers_;
  std::shared_ptr<Channel<CaseMessage>> channel_;
  std::vector<Running> running_;
  std::vector<std::size_t> active_;
  std::optional<std::size_t> stack_size_;
  std::uintptr_t body_return_ = body_return_address();
  CrashWatch watch_;
  std::uint64_t faults_seen_ = os::faults_recorded();
  Tally tally_;
  bool stop_ = false;
};

}  // namespace

std::expected<Tally, SpawnFailure> execute(std::span<const SelectedCase> cases,
                                           const ExecConfig& config, const ExecServices& services,
                                           Reporter& reporter) {
  return Run(cases, config, services, reporter).go();
}

}  // namespace casework::exec
