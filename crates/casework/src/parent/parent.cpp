// The supervising parent's decisions: it takes in its child's records, and finishes what a child
// that ended early left undone.
#include "parent/parent.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>

#include "exec/executor.hpp"
#include "exec/run_record.hpp"
#include "exec/tally.hpp"
#include "os/fault.hpp"
#include "parent/takeover.hpp"

namespace casework::parent {
namespace {

using exec::add_to_tally;
using exec::body_return_address;
using exec::encode_again;
using exec::encode_case_result;
using exec::encode_case_start;
using exec::encode_long_running;
using exec::encode_origin;
using exec::encode_run_start;
using exec::RecordKind;
using exec::RecordReader;
using exec::RunRecord;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr int kStatusOk = 0;
using os::kStatusFailed;

// How often the parent reads the records and looks whether a quiet child
// has ended.
constexpr milliseconds look_every(10);

// A record as the parent keeps it.
struct Kept {
  RunRecord record;
  std::size_t place = 0;  // the case's place in the selection (not for the run's records)
  bool shown = false;     // the reports show it
};

class Parent {
 public:
  Parent(const Supervision& run, ChildProcesses& processes)
      : run_(run), processes_(processes), restarts_(processes.split_restarts()) {
    tally_.total = run.cases.size();
    tally_.filtered_out = run.filtered_out;
    started_.assign(run.cases.size(), false);
    finished_.assign(run.cases.size(), false);
    started_at_.assign(run.cases.size(), nanoseconds(0));
    lanes_.assign(run.cases.size(), 0);
    latest_end_ = run.suite_start;
    numbers_.assign(run.cases.size(), 0);
    crashes_.assign(run.cases.size(), std::nullopt);
    start_shown_.assign(run.cases.size(), false);
    again_.assign(run.cases.size(), Again::no);
    if (restarts_) history_ = encode_origin(run.suite_start);
  }

  ParentRole go() {
    bool first = true;
    // Each child gets back the dispositions the program started with as it
    // splits off.
    processes_.watch_stop_signals();
    while (true) {
      run_.flush();
      // What the parent hears of crashes and exits is of the next child.
      // (Reset here, before the split: every page the parent writes after
      // it costs a fault in both processes.)
      lane_busy_.clear();  // the new child's worker slots are all free
      crashes_.assign(run_.cases.size(), std::nullopt);
      crashed_here_ = false;
      exit_by_.reset();
      std::optional<os::Split> split = processes_.split_process();
      if (!split) {
        if (first) {
          processes_.stop_watching();
          ChildPart whole;
          whole.cases.assign(run_.cases.begin(), run_.cases.end());
          return whole;
        }
        return finish_unrun("no process could be started to run it");
      }
      if (split->child) {
        // A restarted child learns the run so far from its parent.
        if (split->history >= 0 && take_history(split->history)) first = false;
        ChildPart part = to_run();
        if (!first) {
          part.prior = tally_;
          part.resume_at = now();
        }
        part.suite_start = origin_;
        return part;
      }
      first = false;
      if (split->history >= 0) {
        (void)processes_.write_all(split->history, history_);
        processes_.close_fd(split->history);
      }
      const std::size_t known = received_;
      std::optional<int> final_status;
      EarlyEnd end = watch(*split, final_status);
      // The child wrote every report and ended the invocation, and it ran the
      // program's exit handlers and static destructors: the parent ends at
      // once, so they run once, and frees nothing (each page it wrote now
      // would cost it a fault).
      // A stop during that teardown is said beside the complete reports.
      if (final_status) {
        ChildDone done{*final_status, {}};
        if (stopped_in_teardown_ != 0) done.note = stopped_as_it_ended(stopped_in_teardown_);
        processes_.end_with_child(done.status, done.note);
        return done;
      }
      processes_.close_records(split->records);
      processes_.close_fd(split->last);
      processes_.close_child(split->process);
      end.crashed = crashed_here_;
      if (auto over = take_over(end, received_ > known)) return *over;
    }
  }

 private:
  // The pipes of one child and what has come through them.
  struct Link {
    const os::Split& child;
    RecordReader records;
    RecordReader last;
    std::optional<int> final_status;
  };

  // Takes in every record the child has sent so far.
  void take_records(Link& link) {
    bool came = false;
    while (true) {
      const std::string_view come = processes_.records_come(*link.child.records);
      if (come.empty()) break;
      came = true;
      link.records.read(come, [this](RunRecord&& record) { keep(std::move(record)); });
      processes_.records_read(*link.child.records, come.size());
    }
    mute(false);
    if (came) last_record_at_ = processes_.real_now();
  }

  // Reads the pipe of the last record (and of crash notices): true once that
  // record came or every writer has gone.
  bool take_last(Link& link) {
    std::array<char, 512> buffer;
    while (true) {
      const os::ReadResult got = processes_.read_now(link.child.last, buffer);
      if (got.end == os::ReadEnd::empty) return false;
      if (got.end == os::ReadEnd::closed) return true;
      link.last.feed(std::string_view(buffer.data(), got.size));
      while (std::optional<RunRecord> record = link.last.next()) {
        if (record->kind == RecordKind::final) {
          link.final_status = record->status;
          return true;
        }
        const std::optional<std::size_t> place = place_of(record->name);
        if (!place) continue;
        if (record->kind == RecordKind::exiting) exit_by_ = *place;
        if (record->kind != RecordKind::crashed) continue;
        crashes_[*place] = Crash{std::move(record->result.message), processes_.real_now(),
                                 std::move(record->frames), record->body_return,
                                 record->result.halt == Halt::timed_out};
        crashed_here_ = true;
      }
    }
  }

  // A case crashed, and for the grace time since the child has sent nothing
  // while it owes a record: the crashed case's result, or word that the
  // reports show its last event. Its main thread waits for a lock that the
  // crashed thread holds for good.
  [[nodiscard]] bool stuck_after_crash() const {
    std::optional<nanoseconds> latest;
    bool unreported = false;
    for (std::size_t place = 0; place < crashes_.size(); ++place) {
      if (!crashes_[place]) continue;
      if (!latest || crashes_[place]->at > *latest) latest = crashes_[place]->at;
      if (!finished_[place]) unreported = true;
    }
    if (!latest) return false;
    if (!unreported && (kept_.empty() || kept_.back().shown)) return false;
    const nanoseconds quiet_since = std::max(*latest, last_record_at_);
    return processes_.real_now() - quiet_since >= run_.report_crash_within;
  }

  // In a restarted child: reads the records of the run so far that the
  // parent sends, and brings the reporters up to them without writing
  // anything (the parent's reports show them all). False when there were none.
  bool take_history(int fd) {
    RecordReader reader;
    std::array<char, 4096> buffer;
    while (true) {
      const os::ReadResult got = processes_.read_now(fd, buffer);
      if (got.end == os::ReadEnd::closed) break;
      if (got.end == os::ReadEnd::empty) {
        (void)processes_.wait_readable(fd, look_every);
        continue;
      }
      reader.feed(std::string_view(buffer.data(), got.size));
      while (std::optional<RunRecord> record = reader.next()) {
        if (record->kind == RecordKind::origin) {
          origin_ = record->at;
        } else {
          keep(std::move(*record));
          RunRecord shown;  // the parent's reports show it
          shown.kind = RecordKind::shown;
          keep(std::move(shown));
        }
      }
    }
    processes_.close_fd(fd);
    if (received_ == 0) return false;
    replay();
    return true;
  }

  // Reads the child's records until its final record (then `final_status`
  // is set) or until it ends without one.
  EarlyEnd watch(const os::Split& child, std::optional<int>& final_status) {
    Link link{child, {}, {}, {}};
    EarlyEnd end;
    while (true) {
      const os::Wait woke = processes_.wait_readable(child.last, look_every);
      // The last record first: once it has come, the reports show every
      // event, and the records before it are not needed.
      const bool last_ended = woke == os::Wait::readable && take_last(link);
      if (last_ended && link.final_status) {
        final_status = await_teardown(link, *link.final_status);
        return end;
      }
      take_records(link);
      if (link.records.damaged()) {
        end.damaged = true;
        processes_.signal_child(*child.process, os::kill_signal());
        end.child = processes_.child_ended(*child.process, true);
        break;
      }
      if (woke == os::Wait::quiet && stuck_after_crash()) {
        end.stuck = true;
        processes_.signal_child(*child.process, os::kill_signal());
        end.child = processes_.child_ended(*child.process, true);
        take_records(link);
        break;
      }
      if (woke == os::Wait::stopped) {
        end.stop_signal = processes_.stop_signal();
        processes_.signal_child(*child.process, end.stop_signal);
        end.child = await_end(link);
        break;
      }
      if (last_ended) {
        end.child = await_end(link);  // its pipe closed: the child is ending
        break;
      }
      // A child that ended may have left its pipes open in processes it
      // started, so its end is looked for as well.
      if (std::optional<os::ChildEnd> ended = processes_.child_ended(*child.process, false)) {
        end.child = ended;
        take_records(link);
        (void)take_last(link);
        break;
      }
    }
    final_status = link.final_status;
    return end;
  }

  // The child has written every report and ended the invocation: its
  // teardown (exit handlers, static destructors, a coverage build's data
  // files) runs to its end, since the child dies with the parent. A stop
  // signal meanwhile ends the child as at any other moment. The status: the
  // child's own, unless its teardown failed.
  int await_teardown(Link& link, int status) {
    while (true) {
      const os::Wait woke = processes_.wait_child_end(*link.child.process, look_every);
      if (woke == os::Wait::stopped) {
        stopped_in_teardown_ = processes_.stop_signal();
        processes_.signal_child(*link.child.process, stopped_in_teardown_);
        (void)await_end(link);
        return kStatusFailed;
      }
      if (woke != os::Wait::readable) continue;
      const std::optional<os::ChildEnd> ended = processes_.child_ended(*link.child.process, true);
      if (!ended) return status;
      if (ended->signalled) return kStatusFailed;
      return ended->code != 0 ? ended->code : status;
    }
  }

  // The child is ending (its pipe closed, or it was asked to stop): what it
  // still sends is read, and one that has not ended after the grace time
  // gets the kill signal.
  std::optional<os::ChildEnd> await_end(Link& link) {
    const auto until = processes_.real_now() + run_.stop_grace;
    std::optional<os::ChildEnd> ended;
    while (!(ended = processes_.child_ended(*link.child.process, false))) {
      if (processes_.real_now() >= until) {
        processes_.signal_child(*link.child.process, os::kill_signal());
        ended = processes_.child_ended(*link.child.process, true);
        break;
      }
      processes_.pause(milliseconds(2));
      take_records(link);
      (void)take_last(link);
    }
    take_records(link);
    (void)take_last(link);
    return ended;
  }

  // Takes in a record of the child. Once the reports show it, the reporters
  // get it at once (muted: the child wrote it), so that the parent holds no
  // more of the run than the child's reporters do (and the reports that read
  // the wall clock, the report file's and the HTML page's, read it when the
  // child did). Until then it is kept: should the child end first, the
  // parent writes it itself (replay()). Run finish alone waits for replay()
  // even once shown: its final record follows, and the parent then needs no
  // report of its own.
  void keep(RunRecord&& record) {
    if (record.kind == RecordKind::shown) {
      if (!kept_.empty()) kept_.back().shown = true;
      while (fed_ < kept_.size() && kept_[fed_].shown &&
             kept_[fed_].record.kind != RecordKind::run_finish) {
        take_in(kept_[fed_++]);
      }
      if (fed_ == kept_.size()) {
        kept_.clear();
        fed_ = 0;
      }
      return;
    }
    std::size_t place = 0;
    const bool of_run =
        record.kind == RecordKind::run_start || record.kind == RecordKind::run_finish;
    if (!of_run) {
      const std::optional<std::size_t> found = place_of(record.name);
      if (!found) return;
      place = *found;
    }
    if (record.kind == RecordKind::case_start) {
      // Where the case stands on the child's clock, should the parent have
      // to report it: the child starts a case as soon as the one before it in
      // its worker slot has ended, in the lowest slot free.
      started_[place] = true;
      again_[place] = Again::no;
      started_at_[place] = latest_end_;
      if (!ignored(run_.cases[place])) lanes_[place] = take_lane();
    } else if (record.kind == RecordKind::again) {
      // In a restarted child: the parent runs the case again.
      run_again(place, record.alone);
      return;
    } else if (record.kind == RecordKind::case_result) {
      finished_[place] = true;
      if (thread_stopped(record.result.halt)) crashed_here_ = true;
      free_lane(place);
      latest_end_ = std::max(latest_end_, record.result.started + record.result.elapsed);
    }
    ++received_;
    kept_.emplace_back(std::move(record), place, false);
  }

  // The place in the selection of the case named `name`. The child starts
  // cases in their order and mostly ends them so: the case after the one
  // found last, and that one, are looked at first, and the table of all
  // names is made only when a case is not found so.
  [[nodiscard]] std::optional<std::size_t> place_of(std::string_view name) {
    for (const std::size_t guess : {found_ + 1, found_}) {
      if (guess < run_.cases.size() && run_.cases[guess].desc->name == name) return found_ = guess;
    }
    if (places_.empty()) {
      places_.reserve(run_.cases.size());
      for (std::size_t place = 0; place < run_.cases.size(); ++place) {
        places_.emplace(run_.cases[place].desc->name, place);
      }
    }
    const auto place = places_.find(name);
    if (place == places_.end()) return std::nullopt;
    return found_ = place->second;
  }

  // Mutes the reports (or lets them write) when they are not so already.
  void mute(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    run_.mute(muted);
  }

  [[nodiscard]] bool ignored(const SelectedCase& selected) const {
    return selected.ignore || (!run_.run_tests && !selected.desc->bench);
  }

  // Brings the reporters (and the tally, the failure reports and the thread
  // numbers) up to what the child had reported, writing only what the child
  // had not shown yet.
  void replay() {
    while (fed_ < kept_.size()) take_in(kept_[fed_++]);
    kept_.clear();
    fed_ = 0;
    mute(false);
    if (!run_start_reported_) {
      run_start_reported_ = true;
      run_.reporter->run_start(RunStart{run_.cases.size(), run_.shuffle_seed, suite_start()});
    }
  }

  // Hands a record of the child to the reporters (muted when the child's
  // reports show it) and takes it into the tally.
  void take_in(Kept& kept) {
    RunRecord& record = kept.record;
    mute(kept.shown);
    switch (record.kind) {
      case RecordKind::run_start:
        run_start_reported_ = true;
        run_.reporter->run_start(RunStart{run_.cases.size(), run_.shuffle_seed, suite_start()});
        if (restarts_) history_ += encode_run_start();
        break;
      case RecordKind::case_start: {
        const SelectedCase& selected = run_.cases[kept.place];
        // A case that runs again has its start shown once, and keeps its
        // thread number.
        if (!start_shown_[kept.place]) {
          run_.reporter->case_start(*selected.desc);
          if (!ignored(selected)) numbers_[kept.place] = run_.numbers->next();
        }
        start_shown_[kept.place] = true;
        if (restarts_) history_ += encode_case_start(record.name);
        break;
      }
      case RecordKind::long_running:
        run_.reporter->long_running(*run_.cases[kept.place].desc);
        if (restarts_) history_ += encode_long_running(record.name);
        break;
      case RecordKind::case_result: {
        CompletedCase& result = record.result;
        result.desc = run_.cases[kept.place].desc;
        if (!result.failure.reports.empty()) run_.reports->note_written();
        run_.reporter->case_result(result);
        if (restarts_) history_ += encode_case_result(result);
        add_to_tally(tally_, std::move(result));
        // Once the reporters have it, only the console report's lists at its
        // end need the result.
        if (!run_.lists_passing) tally_.passing_outputs.clear();
        if (!run_.lists_failures) {
          tally_.failures.clear();
          tally_.time_failures.clear();
        }
        break;
      }
      case RecordKind::run_finish:
        finish_reported_ = true;
        tally_.suite_time = record.at;
        run_.reporter->run_finish(tally_);
        break;
      case RecordKind::final:
      case RecordKind::shown:
      case RecordKind::crashed:
      case RecordKind::origin:
      case RecordKind::exiting:
      case RecordKind::again:
      case RecordKind::no_room:
        break;
    }
  }

  // The child ended before its final record: the cases it was running fail
  // with what they did, or run again in the next child; and the run goes on
  // in a new child (absent) or is finished here.
  std::optional<ParentEnd> take_over(const EarlyEnd& end, bool progressed) {
    replay();
    if (finish_reported_) return after_finish(end);
    std::vector<std::size_t> running;
    for (std::size_t place = 0; place < run_.cases.size(); ++place) {
      if (started_[place] && !finished_[place]) running.push_back(place);
    }
    std::stable_sort(running.begin(), running.end(),
                     [&](std::size_t a, std::size_t b) { return started_at_[a] < started_at_[b]; });
    std::vector<RunningCase> seen;
    for (const std::size_t place : running) {
      RunningCase c;
      if (crashes_[place]) c.crash = crashes_[place]->message;
      c.ended_it = exit_by_ == place;
      seen.push_back(std::move(c));
    }
    const std::vector<Verdict> verdicts = judge(end, seen);
    for (std::size_t i = 0; i < running.size(); ++i) {
      const Verdict& verdict = verdicts[i];
      if (verdict.fate == Fate::fails) {
        fail(running[i], verdict.message, verdict.crashed);
      } else {
        run_again(running[i], verdict.fate == Fate::again_alone);
      }
    }
    run_.flush();
    if (end.stop_signal != 0) {
      return finish_unrun("the run was stopped by signal " + os::signal_text(end.stop_signal) +
                          " before it started");
    }
    if (!progressed) {
      return finish_unrun("the process running the cases ended before it started (" +
                          ending_text(end) + ")");
    }
    if ((run_.fail_fast && tally_.failed != 0) || to_run().cases.empty()) return finish();
    return std::nullopt;
  }

  // The case of `place` was running when its process ended beside it: it runs
  // again in the next child (`alone`: with no other case beside it).
  void run_again(std::size_t place, bool alone) {
    started_[place] = false;
    free_lane(place);
    again_[place] = alone ? Again::alone : Again::beside;
    std::erase(again_order_, place);
    again_order_.push_back(place);
    if (restarts_) history_ += encode_again(run_.cases[place].desc->name, alone);
  }

  // What the next child runs: the cases to run alone, then the others that
  // run again, then those not started yet.
  [[nodiscard]] ChildPart to_run() const {
    ChildPart part;
    for (const Again which : {Again::alone, Again::beside}) {
      for (const std::size_t place : again_order_) {
        if (again_[place] != which || started_[place]) continue;
        part.cases.push_back(run_.cases[place]);
        part.restarted.push_back(run_.cases[place].desc);
        part.restarted_numbers.push_back(numbers_[place]);
      }
      if (which == Again::alone) part.alone = part.cases.size();
    }
    for (std::size_t place = 0; place < run_.cases.size(); ++place) {
      if (!started_[place] && again_[place] == Again::no) part.cases.push_back(run_.cases[place]);
    }
    return part;
  }

  // The child ended after it had begun to report run finish (so the reports
  // have every result), before it had written every report and told its
  // status: the report files are still to be written, and the run fails with
  // a note of what happened.
  ParentEnd after_finish(const EarlyEnd& end) {
    processes_.stop_watching();
    std::string note =
        end.stop_signal != 0
            ? stopped_as_it_ended(end.stop_signal)
            : "the process running the cases ended as the run ended (" + ending_text(end) + ")";
    return ParentEnd{kStatusFailed, std::move(note)};
  }

  static std::string stopped_as_it_ended(int signal) {
    return "the run was stopped by signal " + os::signal_text(signal) + " as it ended";
  }

  static std::string ending_text(const EarlyEnd& end) {
    if (end.damaged) return "it sent a damaged record";
    if (!end.child) return "it could not be waited for";
    if (end.child->signalled) return "killed by signal " + os::signal_text(end.child->code);
    return "exit status " + os::exit_status_text(end.child->code);
  }

  // Reports the case of `place` failed with `message`; `crashed`: its thread
  // crashed or was stopped at its timeout, as its crash notice told, and the
  // report shows where it was.
  void fail(std::size_t place, const std::string& message, bool crashed = false) {
    const Case& c = *run_.cases[place].desc;
    const checks::FailureLocation at{c.source_path, static_cast<std::uint_least32_t>(c.start_line),
                                     static_cast<std::uint_least32_t>(c.start_col)};
    const checks::FailingThread thread{c.name, numbers_[place]};
    std::string report;
    Halt halt = Halt::none;
    if (crashed && crashes_[place]) {
      // The frames are the child's return addresses: this process names them
      // where its code stands where the child's did (always, where a split
      // copies the process).
      const Crash& crash = *crashes_[place];
      std::span<void* const> frames;
      if (crash.body_return != 0 && crash.body_return == body_return_address()) {
        frames = crash.frames;
      }
      halt = crash.timed_out ? Halt::timed_out : Halt::crashed;
      report = crash.timed_out
                   ? run_.reports->compose_stopped(thread, at, message, frames)
                   : run_.reports->compose_crashed(thread, at, message, frames, crash.body_return);
    } else {
      report = run_.reports->compose_untraced(thread, at, message);
    }
    const nanoseconds elapsed = std::max(nanoseconds(0), now() - started_at_[place]);
    CompletedCase result{
        .desc = &c,
        .outcome = Outcome::failed,
        .output = report,
        .elapsed = elapsed,
        .failure = FailureRecord{.messages = {message}, .reports = report, .message = message},
        .started = started_at_[place],
        .lane = lanes_[place],
        .halt = halt};
    if (run_.time_options) result.exec_time = elapsed;
    if (restarts_) history_ += encode_case_result(result);
    record(std::move(result));
    finished_[place] = true;
    free_lane(place);
  }

  // When the run started: in a restarted child, its first process's start.
  [[nodiscard]] nanoseconds suite_start() const { return origin_.value_or(run_.suite_start); }

  // The run's time now: the parent's clock, and never before what the child
  // has reported (a clock of the program's own does not move in the parent).
  [[nodiscard]] nanoseconds now() const { return std::max(run_.clock->monotonic(), latest_end_); }

  // The lowest worker slot no running case of the child holds.
  std::size_t take_lane() {
    auto free = std::find(lane_busy_.begin(), lane_busy_.end(), false);
    if (free == lane_busy_.end()) free = lane_busy_.insert(lane_busy_.end(), false);
    *free = true;
    return static_cast<std::size_t>(free - lane_busy_.begin());
  }

  void free_lane(std::size_t place) {
    if (ignored(run_.cases[place])) return;  // it took none
    if (lanes_[place] < lane_busy_.size()) lane_busy_[lanes_[place]] = false;
  }

  void record(CompletedCase result) {
    run_.reporter->case_result(result);
    add_to_tally(tally_, std::move(result));
  }

  // Every case not started yet is reported not run, `why` saying why, then
  // the run ends.
  ParentEnd finish_unrun(const std::string& why) {
    // The parent finishes the run itself: from here on a stop signal ends it.
    processes_.stop_watching();
    replay();
    for (std::size_t place = 0; place < run_.cases.size(); ++place) {
      if (started_[place]) continue;
      if (run_.fail_fast && tally_.failed != 0) break;
      started_[place] = true;
      finished_[place] = true;
      const Case& c = *run_.cases[place].desc;
      if (!start_shown_[place]) run_.reporter->case_start(c);
      record(CompletedCase{.desc = &c, .outcome = Outcome::not_run, .message = why});
    }
    return finish();
  }

  ParentEnd finish() {
    processes_.stop_watching();
    tally_.suite_time = now() - run_.suite_start;
    run_.reporter->run_finish(tally_);
    run_.flush();
    return ParentEnd{run_failed(tally_) ? kStatusFailed : kStatusOk, {}};
  }

  const Supervision& run_;
  ChildProcesses& processes_;
  const bool restarts_;  // a split starts the program again (see os::split_restarts())
  std::unordered_map<std::string_view, std::size_t> places_;  // made when first needed
  // The records the reporters do not have yet, in order, from `fed_` on
  // (those before it they have).
  std::vector<Kept> kept_;
  std::size_t fed_ = 0;
  std::size_t received_ = 0;  // records taken in (their shown marks aside), of every child
  std::size_t found_ = 0;     // the place of the case that place_of() found last
  bool muted_ = false;        // the reports are muted now
  bool run_start_reported_ = false;
  bool finish_reported_ = false;  // the reporters have had run finish
  std::vector<bool> started_;
  std::vector<bool> finished_;
  // Where each started case stands on the child's clock and in its worker
  // slots, as far as the records tell.
  std::vector<nanoseconds> started_at_;
  std::vector<std::size_t> lanes_;
  std::vector<bool> lane_busy_;
  nanoseconds latest_end_{0};  // the latest end of a case the child reported
  std::vector<std::uint64_t> numbers_;
  // Crash notices of cases: how it crashed, when (in real time) the parent
  // heard, where its thread was (see RunRecord), and whether it was stopped
  // at its timeout rather than crashed.
  struct Crash {
    std::string message;
    nanoseconds at{0};
    std::vector<void*> frames;
    std::uintptr_t body_return = 0;
    bool timed_out = false;
  };
  std::vector<std::optional<Crash>> crashes_;
  bool crashed_here_ = false;           // a case of this child crashed
  std::optional<std::size_t> exit_by_;  // the case whose exit() ends this child
  std::vector<bool> start_shown_;       // the reports show the case's start
  // Cases that run again in the next child, and in which order.
  enum class Again : unsigned char { no, beside, alone };
  std::vector<Again> again_;
  std::vector<std::size_t> again_order_;
  nanoseconds last_record_at_{0};
  int stopped_in_teardown_ = 0;  // the stop signal that came during the child's teardown
  Tally tally_;
  std::optional<nanoseconds> origin_;  // in a restarted child: when the run started
  std::string history_;  // where a split restarts the program: the run so far, as records
};

}  // namespace

ParentRole run_parent(const Supervision& run, ChildProcesses& processes) {
  return Parent(run, processes).go();
}

}  // namespace casework::parent
