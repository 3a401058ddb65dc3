// The child's side of a supervised run: each event's record before the reports write it, word
// once they show it, and the notices of a crash, of an exit and of the run's end.
#include "parent/child_link.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "checks/thread_context.hpp"
#include "exec/run_record.hpp"
#include "os/fault.hpp"
#include "os/fault_text.hpp"
#include "parent/supervisor.hpp"

namespace casework::parent {
namespace {

using exec::append_case_result;
using exec::append_case_start;
using exec::append_long_running;
using exec::encode_crashed;
using exec::encode_exiting;
using exec::encode_final;
using exec::encode_no_room;
using exec::encode_run_finish;
using exec::encode_run_start;
using exec::encode_shown;

// In a child: the sending ends of the records and of the pipe of the last
// record, which crashing case threads also write.
os::RecordLink* g_link = nullptr;
std::atomic<int> g_last{-1};

// The fault notice of a child: says which case crashed, how and where, on the
// pipe of the last record (a write that small is never split).
void send_crash_notice(const os::FaultRecord& record) {
  char message[os::FaultRecord::kDetailCapacity + 256];
  os::FaultText text(message);
  os::write_case_message(text, record);
  char frame[sizeof message + 512 + 8 * os::FaultRecord::kFrameCapacity];
  const checks::CaseContext* context = checks::current_context();
  const std::size_t size = encode_crashed(
      frame, record.owner.substr(0, 256), text.view(),
      std::span<void* const>(record.frames,
                             std::min(record.frame_count, os::FaultRecord::kFrameCapacity)),
      context != nullptr ? context->body_return : 0);
  if (const int fd = g_last.load(); size != 0 && fd >= 0) {
    (void)os::write_all(fd, std::string_view(frame, size));
  }
}

// The exit notice of a child: exit() or quick_exit() was called by the case
// whose body runs on this thread. Nothing is told from other threads.
void send_exit_notice() {
  const checks::CaseContext* context = checks::current_context();
  if (context == nullptr || context->record == nullptr) return;
  if (const int fd = g_last.load(); fd >= 0) {
    (void)os::write_all(fd, encode_exiting(context->thread_name));
  }
}

void send(const std::string& record) {
  static const std::string no_room = encode_no_room();
  if (g_link != nullptr && !os::send_records(*g_link, record, no_room)) {
    // The parent is gone: the run goes on, reported by this process alone.
    g_link = nullptr;
  }
}

// Sends each event's record before the reports write it.
class LinkBefore final : public Reporter {
 public:
  void run_start(const RunStart&) override {
    static const std::string record = encode_run_start();
    enter(record);
  }
  void case_start(const Case& c) override {
    append_case_start(frame_, c.name);
    enter(frame_);
  }
  void long_running(const Case& c) override {
    append_long_running(frame_, c.name);
    enter(frame_);
  }
  void case_result(const CompletedCase& result) override {
    append_case_result(frame_, result);
    enter(frame_);
  }
  void run_finish(const Tally& tally) override { enter(encode_run_finish(tally.suite_time)); }

 private:
  void enter(const std::string& record) {
    os::report_section(true);
    send(record);
    // The room of a large record goes with it.
    if (frame_.capacity() > (std::size_t{1} << 16)) {
      std::string().swap(frame_);
    } else {
      frame_.clear();
    }
  }

  std::string frame_;  // the record being sent
};

// Says, once the reports are flushed, that they show the event.
class LinkAfter final : public Reporter {
 public:
  explicit LinkAfter(std::function<void()> flush) : flush_(std::move(flush)) {}

  void run_start(const RunStart&) override { leave(); }
  void case_start(const Case&) override { leave(); }
  void long_running(const Case&) override { leave(); }
  void case_result(const CompletedCase&) override { leave(); }
  void run_finish(const Tally&) override { leave(); }

 private:
  void leave() {
    static const std::string shown = encode_shown();
    flush_();
    send(shown);
    os::report_section(false);
  }

  std::function<void()> flush_;
};

}  // namespace

void link_to_parent(os::RecordLink* records, int last) {
  g_link = records;
  g_last = last;
}

ParentLinks parent_links(std::function<void()> flush) {
  if (g_link == nullptr) return {};
  os::defer_stop_signals();
  os::set_fault_notice(send_crash_notice);
  os::set_exit_notice(send_exit_notice);
  return {std::make_unique<LinkBefore>(), std::make_unique<LinkAfter>(std::move(flush))};
}

void tell_parent_done(int status) {
  // The pipes stay open until the process ends: a case thread that crashes
  // late may still write a notice, which the parent no longer reads. The
  // records stay mapped too; no event comes after the last record.
  const int fd = g_last.exchange(-1);
  if (fd < 0) return;
  (void)os::write_all(fd, encode_final(status));
}

}  // namespace casework::parent
