// The executor: case threads, the result channel, the long-running warning and the tally.
#include "exec/executor.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "casework/checks.hpp"
#include "checks/check_failure.hpp"
#include "checks/exception_text.hpp"
#include "checks/forced_unwind.hpp"
#include "checks/scope_chain.hpp"
#include "checks/skip_case.hpp"
#include "exec/capture.hpp"
#include "exec/channel.hpp"
#include "exec/crash_watch.hpp"
#include "exec/lanes.hpp"
#include "exec/start_cpu.hpp"
#include "exec/tally.hpp"
#include "lifetime/no_destructor.hpp"
#include "os/case_heaps.hpp"
#include "os/fault.hpp"
#include "os/fault_text.hpp"
#include "os/stack_size.hpp"

namespace casework::exec {
namespace {

using std::chrono::nanoseconds;

// How long the main thread looks for the end of a case thread that has sent
// its result, before it waits for the end asleep.
constexpr nanoseconds kTeardown = std::chrono::microseconds(100);

// A case's thread asked to stop at its time limit that has not stopped this
// long after (it blocks the signal) is given up.
constexpr nanoseconds kStopGrace = std::chrono::seconds(1);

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
  std::string skip_reason;  // the body called skip()
};

// What the main thread tells a case thread that waits for its case to start.
enum class Go : std::uint8_t { wait, run, leave };

// Where a case thread started ahead waits: told once, by the main thread.
class Gate {
 public:
  void tell(Go go) {
    {
      const std::lock_guard guard(lock_);
      go_ = go;
    }
    told_.notify_one();
  }

  [[nodiscard]] Go wait() {
    std::unique_lock guard(lock_);
    told_.wait(guard, [this] { return go_ != Go::wait; });
    return go_;
  }

 private:
  std::mutex lock_;
  std::condition_variable told_;
  Go go_ = Go::wait;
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
  // Opened once by the main thread, when the case starts or when the thread
  // is not needed; everything above is written before.
  Gate gate;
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
  std::optional<std::string> skipped;  // skip()'s reason
};

// The record of a case that the main thread failed: one report.
FailureRecord crash_record(std::string message, std::string report) {
  return FailureRecord{
      .messages = {message}, .reports = std::move(report), .message = std::move(message)};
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
    return {true, failure.message, std::nullopt};
  } catch (const checks::SkipCase& skip) {
    checks::forget_unwound(checks::thread_scopes());
    return {false, {}, skip.reason};
  }
  CASEWORK_PASS_ON_CANCELLATION
  catch (...) {
    // Named with the contexts and sections the exception left on its way out.
    std::string message = checks::uncaught_message("case");
    checks::report_failure(message, case_location(c), true);
    checks::forget_unwound(checks::thread_scopes());
    return {true, std::move(message), std::nullopt};
  }
}

// Whether failure reports carry a stack trace. Out of memory reading the
// setting: not yet known, and the first report reads it again.
bool traces_shown(checks::FailureReports& reports) {
  try {
    return reports.mode() != checks::BacktraceMode::off;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::uintptr_t g_probed_return = 0;

[[gnu::noinline]] void probe_body() {
  g_probed_return = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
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
    failure.message +=
        "\n(and " + std::to_string(more) + (more == 1 ? " more failure)" : " more failures)");
  }
}

// Decides the outcome once the body has ended: it failed when a check failed
// (soft ones too) or an exception left it. A case that expected a failure and
// did not get the right one (no failure message contains the required text)
// writes a failure report saying so.
Outcome decide(const Case& c, const BodyEnd& end, FailureRecord& failure,
               std::optional<nanoseconds> elapsed, const std::optional<TimeOptions>& time_options) {
  if (end.skipped) return Outcome::ignored;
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

constexpr std::string_view kOutputLostNote =
    "\nnote: some of the case's output was lost: out of memory\n";
constexpr std::string_view kOutOfMemoryNote = "\nnote: the case failed: out of memory\n";

// Runs one case on the calling thread and sends its result. Out of memory in
// the harness's part of the case (its failure report, say) fails the case;
// the result is sent without allocating.
void run_case(Task& task) {
  const Case& c = *task.desc;
  CaseMessage message;
  message.slot = task.slot;
  {
    std::vector<detail::ScopeNote> unwound;
    checks::ScopeChain scopes;
    scopes.unwound = &unwound;
    checks::CaseContext context{c.name,           task.thread_number,
                                task.reports,     task.body_return,
                                &message.failure, &scopes,
                                c.rows,           c.member};
    context.console = !task.capture;
    checks::ScopedContext in_case(&context);
    ScopedCapture capture(task.capture ? &task.capture_sink : nullptr);
    task.scopes = &scopes;
    try {
      const auto start = task.time_options ? task.clock->monotonic() : nanoseconds(0);
      const BodyEnd end = invoke_body(c);
      if (task.time_options) message.exec_time = task.clock->monotonic() - start;
      message.outcome = decide(c, end, message.failure, message.exec_time, task.time_options);
      if (end.skipped) message.skip_reason = *end.skipped;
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

// The life of a case's own thread. A thread started ahead of its case takes
// its name while the case before still runs, then waits until its case
// starts. Only then does it take what the case needs of the process's memory
// (the allocator's per-thread state and its heap's step, its fault scope's
// stack), so that it meets the memory the cases before it left, as a thread
// started then would.
// A crash of the case is recorded in the task and the thread stops there for
// good.
void case_thread(Task& task) {
  try {
    os::name_current_thread(task.desc->name);
  } catch (const std::bad_alloc&) {
    // The name is for debuggers and process listings only.
  }
  if (task.gate.wait() == Go::leave) return;
  os::release_cpu_hold();
  os::prepare_case_heap();
  const os::FaultScope faults(&task.fault, task.stack_size);
  run_case(task);
}

struct Running {
  std::unique_ptr<os::CaseThread> thread;  // null: the case ran on the main thread
  std::shared_ptr<Task> task;
  nanoseconds started{0};
  std::size_t lane = 0;  // the worker slot
  bool warned = false;
  bool stopping = false;  // asked to stop at its timeout
};

// A crashed case's thread never ends and may hold locks for good; its task
// (captured bytes included) is never freed, since freeing could need such a
// lock. A thread left running keeps writing into its task.
std::atomic<std::size_t> g_kept{0};

std::vector<std::shared_ptr<Task>>& kept_tasks() {
  static lifetime::NoDestructor<std::vector<std::shared_ptr<Task>>> kept;
  return *kept;
}

void keep_for_good(std::shared_ptr<Task> task) {
  kept_tasks().push_back(std::move(task));
  g_kept.fetch_add(1, std::memory_order_relaxed);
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
        reports_(services.reports != nullptr ? services.reports
                                             : &checks::process_failure_reports()),
        numbers_(services.numbers != nullptr ? *services.numbers
                                             : checks::process_thread_numbers()),
        channel_(std::make_shared<Channel<CaseMessage>>()),
        running_(cases.size()),
        // Every lane a run can use, taken now: starting a case allocates no lane.
        lanes_(std::max<std::size_t>(1, std::min(config.workers, cases.size()))),
        watch_(config.give_up_after_crash) {}

  std::expected<Tally, SpawnFailure> go() {
    if (config_.capture) install_capture();
    keep_stray_output(config_.capture);
    if (config_.case_timeout) os::prepare_timeouts();
    // A crash report with a trace shows where the case's thread was, as a
    // failed check's does: the thread's fault handler notes it.
    if (traces_shown(*reports_)) os::note_fault_frames();
    // One result waits at most for each case running at once.
    channel_->reserve(std::max<std::size_t>(1, std::min(config_.workers, cases_.size())));
    const nanoseconds suite_start = config_.suite_start.value_or(clock_.monotonic());
    if (config_.resume != nullptr) {
      tally_ = *config_.resume;
    } else {
      tally_.total = cases_.size();
      tally_.filtered_out = config_.filtered_out;
      reporter_.run_start(RunStart{
          .selected = cases_.size(), .shuffle_seed = config_.shuffle_seed, .at = suite_start});
      check_output();
    }
    auto ran = config_.workers <= 1 ? serial() : parallel();
    start_cpu_.release();
    let_ahead_go();
    if (!ran) {
      leave_running();
      tally_.suite_time = clock_.monotonic() - suite_start;
      ran.error().tally = std::move(tally_);
      return std::unexpected(std::move(ran.error()));
    }
    leave_running();
    if (gave_up_) report_unstarted();
    tally_.suite_time = clock_.monotonic() - suite_start;
    if (config_.capture) tally_.stray_output += take_stray_output();
    reporter_.run_finish(tally_);
    return std::move(tally_);
  }

 private:
  std::expected<void, SpawnFailure> serial() {
    // The main thread only waits for one case thread at a time: each case
    // thread starts on the main thread's CPU and wakes it there at its end.
    start_cpu_.hold();
    for (std::size_t slot = 0; slot < cases_.size() && !stop_; ++slot) {
      hand_over_after_crash();
      auto started = start(slot);
      if (!started) return std::unexpected(std::move(started.error()));
      if (!*started) continue;
      // The result is sent just before the thread ends: waiting for the end
      // first spares the main thread one wake-up per case.
      if (Running& running = running_[slot]; running.thread) {
        // The case thread starts on this thread's CPU: it runs there now
        // until it ends or waits. A case that waits (sleeps, reads) has the
        // next case's thread started meanwhile, off the way from one case to
        // the next; a short case has ended by then and no thread waits for
        // it. (A short timed wait instead would cost more than a short case
        // on machines where arming a timer is dear, virtual ones.)
        std::this_thread::yield();
        if (!running.thread->join_for(nanoseconds(0))) start_ahead(slot + 1);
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
      stop_timed_out();
      if (!running.thread) return false;  // given up at its timeout, and reported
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
      while (!stop_ && next < cases_.size() && room_for(next)) {
        hand_over_after_crash();
        // A case that starts while no other runs starts on the main thread's
        // CPU and runs there at once, as in a serial run. A short case has
        // ended when the main thread goes on: its result is taken in, and the
        // next case starts so too. Beside a case that still runs (it waits,
        // or it computes on), and once two cases took longer than a thread's
        // start on another CPU would, a case starts wherever the system puts
        // it, so that parallel cases spread from the start.
        const bool alone = start_cpu_.start_alone(!active_.empty());
        const std::size_t slot = next++;
        auto started = start(slot);
        if (!started) return std::unexpected(std::move(started.error()));
        if (*started && !running_[slot].thread) {
          // The case ran here (no thread could be had): its result is sent
          // already and is reported before the next case starts, so that a
          // crash of that one costs only itself.
          while (std::find(active_.begin(), active_.end(), slot) != active_.end()) {
            std::optional<CaseMessage> message = channel_->try_receive();
            if (!message) break;
            finish(std::move(*message));
          }
          continue;
        }
        if (alone && running_[slot].thread) {
          const auto yielded = std::chrono::steady_clock::now();
          std::this_thread::yield();
          const bool ended = running_[slot].thread->join_for(nanoseconds(0));
          start_cpu_.started_alone(ended, yielded);
          if (ended) {
            if (std::optional<CaseMessage> message = channel_->try_receive()) {
              finish(std::move(*message));
            }
          }
        }
      }
      if (stop_ || active_.empty()) {
        if (stop_ || next >= cases_.size()) return {};
        continue;
      }
      hand_over_after_crash();
      // While the main thread waits, the thread of the next case is started
      // and waits too, so that the case starts without it once a slot is free.
      if (!stop_ && next < cases_.size()) start_ahead(next);
      std::optional<CaseMessage> message =
          channel_->receive(clock_, next_deadline(), config_.crash_poll);
      if (message) {
        finish(std::move(*message));
      } else {
        warn_long_running();
      }
      stop_timed_out();
      look_for_crashes();
      if (!active_.empty() && watch_.stalled(clock_.monotonic())) give_up_running();
    }
  }

  // Whether the case of `next` may start now: a case to run alone waits
  // until no other runs, and none starts beside it.
  [[nodiscard]] bool room_for(std::size_t next) const {
    if (active_.empty()) return true;
    if (next < config_.alone) return false;
    const auto alone = [this](std::size_t slot) { return slot < config_.alone; };
    if (std::any_of(active_.begin(), active_.end(), alone)) return false;
    return active_.size() < config_.workers;
  }

  // After a crash the process is not trusted further: where a new one can
  // take the run over, this one ends here.
  void hand_over_after_crash() {
    if (!crashed_ || stop_ || !services_.after_crash) return;
    // A case that crashes from here on is not told to the parent: it runs
    // again in the next process, which reports it whole. Those that crashed
    // before are reported here, with what they captured.
    os::set_fault_notice(nullptr);
    while (os::faults_recorded() != faults_seen_) look_for_crashes();
    if (!stop_) services_.after_crash();
  }

  [[nodiscard]] std::optional<nanoseconds> next_deadline() const {
    std::optional<nanoseconds> due = next_warning();
    if (const auto stall = watch_.deadline(); stall && (!due || *stall < *due)) due = stall;
    if (config_.case_timeout) {
      for (const std::size_t slot : active_) {
        const Running& running = running_[slot];
        if (!running.thread) continue;
        nanoseconds limit = running.started + *config_.case_timeout;
        if (running.stopping) limit += kStopGrace;
        if (!due || limit < *due) due = limit;
      }
    }
    return due;
  }

  // Stops every case past its timeout where it is: its thread notes where it
  // was and parks for good, and the case is reported timed out, with where it
  // was. Where a thread cannot be stopped so, the case is reported timed out
  // without, and its thread is let go and runs on.
  void stop_timed_out() {
    if (!config_.case_timeout) return;
    const nanoseconds now = clock_.monotonic();
    const std::vector<std::size_t> active = active_;
    for (const std::size_t slot : active) {
      Running& running = running_[slot];
      if (!running.thread || !running.task || now - running.started < *config_.case_timeout) {
        continue;
      }
      os::FaultRecord& fault = running.task->fault;
      if (running.stopping) {
        if (fault.raised.load(std::memory_order_acquire) ||
            now - running.started < *config_.case_timeout + kStopGrace) {
          continue;
        }
      } else {
        running.stopping = true;
        const std::size_t size =
            std::min(config_.case_timeout_text.size(), os::FaultRecord::kDetailCapacity);
        config_.case_timeout_text.copy(fault.detail, size);
        fault.detail_size = size;
        if (os::stop_at_timeout(fault)) continue;
      }
      fail_unfinished(slot, os::unfinished_within(config_.case_timeout_text), now,
                      Halt::timed_out_running);
    }
  }

  // Fails a case whose thread has not ended with `message`, seen from this
  // thread, and lets the thread go.
  void fail_unfinished(std::size_t slot, std::string message, nanoseconds now,
                       Halt halt = Halt::none) {
    Running& running = running_[slot];
    const Task& task = *running.task;
    std::string output =
        reports_->compose_untraced(failing_thread(task), case_location(*task.desc), message);
    const nanoseconds elapsed = now - running.started;
    std::optional<nanoseconds> exec_time;
    if (config_.time_options) exec_time = elapsed;
    const nanoseconds started = running.started;
    const std::size_t lane = running.lane;
    abandon(slot);
    FailureRecord failure = crash_record(std::move(message), output);
    record(CompletedCase{.desc = cases_[slot].desc,
                         .outcome = Outcome::failed,
                         .exec_time = exec_time,
                         .output = std::move(output),
                         .elapsed = elapsed,
                         .failure = std::move(failure),
                         .started = started,
                         .lane = lane,
                         .halt = halt});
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

  // The case of `slot` crashed, or was stopped at its timeout, and its thread
  // stopped for good: the case fails with what it captured so far and a
  // failure report that says what happened. Nothing here takes a lock that
  // the stopped thread may hold.
  void crashed(std::size_t slot) {
    Running& running = running_[slot];
    const Task& task = *running.task;
    const nanoseconds now = clock_.monotonic();
    std::string output;
    if (task.capture_sink.writing.load(std::memory_order_acquire)) {
      output =
          "note: the output captured before the crash is lost: the case crashed while "
          "writing it\n";
    } else {
      output = task.capture_sink.text;
    }
    std::string message = os::case_message(task.fault);
    // The thread stopped for good where it crashed: its open scopes stay as they were.
    const std::string scopes =
        task.scopes != nullptr ? checks::scope_lines(*task.scopes, false) : std::string();
    const Halt halt = task.fault.kind == os::FaultKind::timeout ? Halt::timed_out : Halt::crashed;
    std::string report =
        halt == Halt::timed_out
            ? reports_->compose_stopped(
                  failing_thread(task), case_location(*task.desc), message,
                  std::span<void* const>(task.fault.frames, task.fault.frame_count), scopes)
            : reports_->compose_crashed(
                  failing_thread(task), case_location(*task.desc), message,
                  std::span<void* const>(task.fault.frames, task.fault.frame_count),
                  task.body_return, scopes);
    output += report;
    std::optional<nanoseconds> exec_time;
    if (config_.time_options) exec_time = now - running.started;
    const nanoseconds elapsed = now - running.started;
    const nanoseconds started = running.started;
    const std::size_t lane = running.lane;
    abandon(slot);
    watch_.crashed(now);
    record(CompletedCase{.desc = cases_[slot].desc,
                         .outcome = Outcome::failed,
                         .exec_time = exec_time,
                         .output = std::move(output),
                         .elapsed = elapsed,
                         .failure = crash_record(std::move(message), std::move(report)),
                         .started = started,
                         .lane = lane,
                         .halt = halt});
  }

  // After a crash no case has ended for the grace time: the cases still
  // running are reported failed and the run ends, as with --fail-fast.
  void give_up_running() {
    const std::vector<std::size_t> active = active_;
    for (const std::size_t slot : active) {
      if (!running_[slot].task) continue;
      fail_unfinished(slot, "the case did not finish after another case crashed",
                      clock_.monotonic());
    }
    stop_ = true;
    gave_up_ = true;
  }

  // Lets go of a case whose thread may never end.
  void abandon(std::size_t slot) {
    Running& running = running_[slot];
    if (running.thread) running.thread->detach();
    running.thread.reset();
    if (running.task) running.task->capture_sink.ended.store(true, std::memory_order_release);
    keep_for_good(std::move(running.task));
    end_active(slot);
  }

  // The case of `slot` no longer runs: its lane is free again.
  void end_active(std::size_t slot) {
    if (std::find(active_.begin(), active_.end(), slot) == active_.end()) return;
    std::erase(active_, slot);
    lanes_.release(running_[slot].lane);
  }

  // After the run gave up stuck cases: the cases never started are handed on
  // (after_give_up does not return), or reported as not run.
  void report_unstarted() {
    const bool any = std::find(begun_.begin(), begun_.end(), false) != begun_.end();
    if (!any) return;
    if (services_.after_give_up) services_.after_give_up();
    for (std::size_t slot = 0; slot < cases_.size(); ++slot) {
      if (begun_[slot]) continue;
      reporter_.case_start(*cases_[slot].desc);
      CompletedCase not_run{.desc = cases_[slot].desc,
                            .outcome = Outcome::not_run,
                            .message = "the run ended after a crashed case left others stuck"};
      reporter_.case_result(not_run);
      add_to_tally(tally_, std::move(not_run));
    }
  }

  // Emits case start and starts the case; true when a result is on its way.
  std::expected<bool, SpawnFailure> start(std::size_t slot) {
    const SelectedCase& selected = cases_[slot];
    begun_[slot] = true;
    reporter_.case_start(*selected.desc);
    check_output();
    if (!runs(selected)) {
      record(CompletedCase{.desc = selected.desc, .outcome = Outcome::ignored});
      return false;
    }
    Running& running = running_[slot];
    std::shared_ptr<Task> task;
    if (ahead_ && ahead_->task->slot == slot) {
      task = std::move(ahead_->task);
      running.thread = std::move(ahead_->thread);
      ahead_.reset();
    } else {
      let_ahead_go();
      task = make_task(slot);
      auto thread = spawn(task);
      if (!thread) {
        if (!thread.error().at_limit) {
          return std::unexpected(SpawnFailure{
              "failed to spawn thread to run test: " + thread.error().description, {}});
        }
        // The system is out of threads for now: the case runs here instead,
        // with every CPU the process has.
        start_cpu_.release();
        (void)thread_number_of(slot);  // the refused thread's number stays used up
        task->own_thread = false;
        task->thread_number = checks::ThreadNumbering::main_thread;
        running.started = clock_.monotonic();
        running.lane = lanes_.take();
        active_.push_back(slot);
        // A crash of the case ends the process (this thread cannot park);
        // a supervising parent reports it and runs the rest.
        task->fault.cannot_park = true;
        const os::FaultScope faults(&task->fault, 0);
        run_case(*task);
        return true;
      }
      running.thread = std::move(*thread);
    }
    task->thread_number = thread_number_of(slot);
    running.started = clock_.monotonic();
    running.lane = lanes_.take();
    running.task = task;
    active_.push_back(slot);
    task->gate.tell(Go::run);
    return true;
  }

  // The number of the thread of the case of `slot`: the one it had before,
  // for a case that runs again.
  [[nodiscard]] std::uint64_t thread_number_of(std::size_t slot) {
    if (slot < config_.thread_numbers.size()) return config_.thread_numbers[slot];
    return numbers_.next();
  }

  [[nodiscard]] std::shared_ptr<Task> make_task(std::size_t slot) {
    if (!stack_size_) stack_size_ = os::case_stack_size(env_.get(os::kCaseStackSetting));
    auto task = std::make_shared<Task>();
    task->desc = cases_[slot].desc;
    task->fault.owner = cases_[slot].desc->name;
    task->slot = slot;
    task->capture = config_.capture;
    task->time_options = config_.time_options;
    task->clock = &clock_;
    task->reports = reports_;
    task->channel = channel_;
    task->body_return = body_return_;
    task->stack_size = *stack_size_;
    return task;
  }

  std::expected<std::unique_ptr<os::CaseThread>, os::SpawnRefusal> spawn(
      const std::shared_ptr<Task>& task) {
    return threads_.spawn(*stack_size_, [task] { case_thread(*task); });
  }

  // Starts the thread of the first case from `slot` on that will run, while
  // the case before it still runs; the thread does its set-up and waits for
  // its case to start. A refused thread is left to the case's start.
  void start_ahead(std::size_t slot) {
    if (ahead_) return;
    while (slot < cases_.size() && !runs(cases_[slot])) ++slot;
    if (slot >= cases_.size()) return;
    std::shared_ptr<Task> task = make_task(slot);
    auto thread = spawn(task);
    if (!thread) return;
    ahead_ = Ahead{std::move(*thread), std::move(task)};
  }

  // The thread started ahead is not needed (the run ends, or another case
  // starts first): it ends without running its case.
  void let_ahead_go() {
    if (!ahead_) return;
    ahead_->task->gate.tell(Go::leave);
    ahead_->thread->join();
    ahead_.reset();
  }

  [[nodiscard]] bool runs(const SelectedCase& selected) const {
    return !selected.ignore && (config_.run_tests || selected.desc->bench);
  }

  // A case's result has arrived: join its thread, then report.
  void finish(CaseMessage message) {
    Running& running = running_[message.slot];
    std::string crash_message;
    if (running.thread && !start_cpu_.held()) await_teardown(*running.thread);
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
    end_active(message.slot);
    watch_.ended(clock_.monotonic());
    if (message.output_lost) message.output += kOutputLostNote;
    if (message.out_of_memory) message.output += kOutOfMemoryNote;
    // A case that passed and then crashed on its thread's way out fails.
    const bool crashed_after_success = !crash_message.empty() && message.outcome == Outcome::ok;
    record(CompletedCase{
        .desc = cases_[message.slot].desc,
        .outcome = crashed_after_success ? Outcome::failed_with_message : message.outcome,
        .message = crashed_after_success
                       ? "the case crashed after reporting success: " + crash_message
                       : std::move(message.skip_reason),
        .exec_time = message.exec_time,
        .output = std::move(message.output),
        .elapsed = elapsed,
        .failure = std::move(message.failure),
        .started = running.started,
        .lane = running.lane,
        .halt = crash_message.empty() ? Halt::none : Halt::crashed});
  }

  // The thread sent its result as the last thing before its end: its end
  // (its thread-local objects, the system's part) comes within a few
  // microseconds. Another CPU's case thread wakes this one from sleep in
  // about as long again, so this one looks for the end awake a while first,
  // yielding its CPU to the ending thread should they share it.
  static void await_teardown(os::CaseThread& thread) {
    const auto until = std::chrono::steady_clock::now() + kTeardown;
    while (!thread.join_for(nanoseconds(0))) {
      if (std::chrono::steady_clock::now() >= until) return;
      std::this_thread::yield();
    }
  }

  void record(CompletedCase result) {
    if (thread_stopped(result.halt)) crashed_ = true;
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
      if (running_[slot].task) {
        running_[slot].task->capture_sink.ended.store(true, std::memory_order_release);
        keep_for_good(std::move(running_[slot].task));
      }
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
  Lanes lanes_;
  std::vector<bool> begun_ = std::vector<bool>(cases_.size(), false);
  std::vector<std::size_t> active_;
  std::optional<std::size_t> stack_size_;
  // The thread started ahead of its case, waiting for it to start.
  struct Ahead {
    std::unique_ptr<os::CaseThread> thread;
    std::shared_ptr<Task> task;
  };
  std::optional<Ahead> ahead_;
  // Holds the main thread to its CPU while case threads start there.
  StartCpu start_cpu_;
  std::uintptr_t body_return_ = body_return_address();
  CrashWatch watch_;
  std::uint64_t faults_seen_ = os::faults_recorded();
  Tally tally_;
  bool stop_ = false;
  bool gave_up_ = false;
  // A case thread of this run stopped for good (it crashed, or was stopped at
  // its timeout): the process is not trusted further.
  bool crashed_ = false;
};

}  // namespace

// Found once by calling a probe through invoke_body().
std::uintptr_t body_return_address() {
  static const std::uintptr_t address = [] {
    Case probe;
    probe.body = probe_body;
    (void)invoke_body(probe);
    return g_probed_return;
  }();
  return address;
}

bool cases_left_running() { return !kept_tasks().empty(); }
std::size_t threads_left_behind() { return g_kept.load(std::memory_order_relaxed); }

std::expected<Tally, SpawnFailure> execute(std::span<const SelectedCase> cases,
                                           const ExecConfig& config, const ExecServices& services,
                                           Reporter& reporter) {
  return Run(cases, config, services, reporter).go();
}

}  // namespace casework::exec
