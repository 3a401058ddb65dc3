// The platform-neutral part of fault handling: the count, the notice, publishing, the last resort.
#include "os/fault.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "os/fault_handler.hpp"
#include "os/fault_text.hpp"

namespace casework::os {

namespace {
// Keeps the process-wide state of fault handling in three atomics, since faulting threads and the
// reporting thread touch it without locks. A platform handler fills a record, with keep_frames()
// or keep_frames_beyond() for its place, and ends in publish_and_park(), which does not return.
std::atomic<FaultNotice> g_notice{nullptr};
std::atomic<std::uint64_t> g_faults{0};
std::atomic<bool> g_frames_asked{false};
}  // namespace

std::uint64_t faults_recorded() { return g_faults.load(std::memory_order_acquire); }

void set_fault_notice(FaultNotice notice) { g_notice.store(notice); }

bool tell_fault_recorded(const FaultRecord& record) {
  // Loaded once, so that the pointer tested is the one called even if another thread changes it in
  // between.
  const FaultNotice notice = g_notice.load();
  if (notice == nullptr) return false;
  notice(record);
  return true;
}

void note_fault_frames() {
  // The walk is readied before the flag is set: a thread that sees the flag may walk at once,
  // inside a handler.
  ready_frame_walk();
  g_frames_asked.store(true, std::memory_order_release);
}

bool fault_frames_asked() { return g_frames_asked.load(std::memory_order_acquire); }

void keep_frames(FaultRecord& record, void* const* frames, std::size_t count, bool interrupted) {
  std::size_t kept = 0;
  for (; kept < count && kept < FaultRecord::kFrameCapacity; ++kept)
    record.frames[kept] = frames[kept];
  // Looked up as a return address is, at the byte before: the instruction itself.
  if (interrupted && kept > 0 && record.frames[0] != nullptr) {
    record.frames[0] = static_cast<char*>(record.frames[0]) + 1;
  }
  record.frame_count = kept;
}

void keep_frames_beyond(FaultRecord& record, void* const* frames, std::size_t count,
                        const void* handler_return) {
  std::size_t own = 0;
  while (own < count && frames[own] != handler_return) ++own;
  // With five frames and handler_return at index 2, own becomes 3 and the last two are kept; when
  // it is not found, own is 1 and four are kept.
  own = own < count ? own + 1 : (count > 0 ? 1 : 0);
  keep_frames(record, frames + own, count - own, false);
}

void copy_fault(const FaultRecord& from, FaultRecord& to) {
  to.kind = from.kind;
  to.code = from.code;
  to.exception = from.exception;
  to.detail_size = from.detail_size < FaultRecord::kDetailCapacity ? from.detail_size
                                                                   : FaultRecord::kDetailCapacity;
  for (std::size_t i = 0; i < to.detail_size; ++i) to.detail[i] = from.detail[i];
}

void last_resort(const FaultRecord& fault) {
  static char storage[FaultRecord::kDetailCapacity + 256];
  FaultText out(storage);
  write_last_resort_line(out, fault);
  die_now(out.view(), kStatusFailed);
}

void publish_and_park(FaultRecord& record) {
  // Raised before counted, so that a thread that sees the new count also finds the record marked
  // and filled.
  record.raised.store(true, std::memory_order_release);
  g_faults.fetch_add(1, std::memory_order_acq_rel);
  const bool told = tell_fault_recorded(record);
  if (record.cannot_park) {
    if (told) die_now({}, kStatusFailed);
    last_resort(record);
  }
  park();
}

}  // namespace casework::os
