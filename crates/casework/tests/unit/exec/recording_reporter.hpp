// RecordingReporter: a fake Reporter that keeps every run event, safe to read from case threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/reporter.hpp"

namespace casework::testing {

// Turns each Reporter callback into an Event in one list, from which a test reads copies, compares
// sequences or waits for a given event. One mutex guards the list and the stored start, results
// and tally, so callbacks and readers may run on different threads. Each callback stores its data
// and adds its event under the same lock, so whoever sees the event also finds the data. Events
// own their strings, while a stored result keeps its pointer to the Case, which must therefore
// outlive the recorder's use.
struct Event {
  enum class Kind { run_start, case_start, long_running, case_result, run_finish };
  Kind kind;
  std::string name;  // the case's, for case events
  Outcome outcome = Outcome::ok;
  std::string output;
  std::optional<std::chrono::nanoseconds> exec_time;
  std::string message = {};  // a result's
};

// "start NAME", "result NAME ok", ... for comparing event sequences.
inline std::string describe(const Event& e) {
  // Times, output and messages are left out, so sequences compare equal whatever a case printed or
  // took: a failed case "a" gives "result a failed".
  switch (e.kind) {
    case Event::Kind::run_start:
      return "run start";
    case Event::Kind::case_start:
      return "start " + e.name;
    case Event::Kind::long_running:
      return "long running " + e.name;
    case Event::Kind::case_result: {
      static constexpr const char* words[] = {"ok", "failed", "failed with message", "ignored",
                                              "time limit"};
      return "result " + e.name + " " + words[static_cast<int>(e.outcome)];
    }
    case Event::Kind::run_finish:
      return "run finish";
  }
  return "?";
}

class RecordingReporter final : public Reporter {
 public:
  void run_start(const RunStart& start) override {
    std::lock_guard guard(lock_);
    start_ = start;
    push(Event{Event::Kind::run_start, {}, Outcome::ok, {}, std::nullopt});
  }
  void case_start(const Case& c) override {
    std::lock_guard guard(lock_);
    push(Event{Event::Kind::case_start, std::string(c.name), Outcome::ok, {}, std::nullopt});
  }
  void long_running(const Case& c) override {
    std::lock_guard guard(lock_);
    push(Event{Event::Kind::long_running, std::string(c.name), Outcome::ok, {}, std::nullopt});
  }
  void case_result(const CompletedCase& result) override {
    // Runs before the lock is taken, so the hook may call the getters or wait_for() without
    // locking the same mutex twice.
    if (on_result) on_result(result);
    std::lock_guard guard(lock_);
    results_.push_back(result);
    push(Event{Event::Kind::case_result, std::string(result.desc->name), result.outcome,
               result.output, result.exec_time, result.message});
  }
  void run_finish(const Tally& tally) override {
    std::lock_guard guard(lock_);
    tally_ = tally;
    push(Event{Event::Kind::run_finish, {}, Outcome::ok, {}, std::nullopt});
  }

  [[nodiscard]] std::vector<Event> events() const {
    std::lock_guard guard(lock_);
    return events_;
  }
  [[nodiscard]] std::vector<std::string> sequence() const {
    std::vector<std::string> out;
    // events() takes the lock itself and gives a copy; holding the lock here as well would
    // deadlock.
    for (const Event& e : events()) out.push_back(describe(e));
    return out;
  }
  // Gives the first result of that name, or nothing if none has been recorded yet.
  [[nodiscard]] std::optional<Event> result_of(std::string_view name) const {
    for (const Event& e : events()) {
      if (e.kind == Event::Kind::case_result && e.name == name) return e;
    }
    return std::nullopt;
  }
  // The whole record of a case's result.
  [[nodiscard]] std::optional<CompletedCase> completed_of(std::string_view name) const {
    std::lock_guard guard(lock_);
    for (const CompletedCase& c : results_) {
      if (c.desc->name == name) return c;
    }
    return std::nullopt;
  }
  [[nodiscard]] std::optional<RunStart> start() const {
    std::lock_guard guard(lock_);
    return start_;
  }
  [[nodiscard]] std::optional<Tally> tally() const {
    std::lock_guard guard(lock_);
    return tally_;
  }

  // Waits (up to `timeout`) until an event described as `what` has been seen.
  bool wait_for(const std::string& what,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock guard(lock_);
    // Looks through all events again at each wake-up, so one recorded before the call counts at
    // once. Gives false if the time runs out first.
    return seen_.wait_for(guard, timeout, [&] {
      for (const Event& e : events_) {
        if (describe(e) == what) return true;
      }
      return false;
    });
  }

  // Called on the main thread before a result is recorded.
  std::function<void(const CompletedCase&)> on_result;

 private:
  // The caller must hold `lock_`; nothing is locked here.
  void push(Event e) {
    events_.push_back(std::move(e));
    seen_.notify_all();
  }

  // Mutable so that the const getters can lock it.
  mutable std::mutex lock_;
  std::condition_variable seen_;
  std::vector<Event> events_;
  std::vector<CompletedCase> results_;
  std::optional<RunStart> start_;
  std::optional<Tally> tally_;
};

}  // namespace casework::testing
