// The fault record's one platform-neutral operation: copying it.
#include "os/fault.hpp"

#include <cstddef>

namespace casework::os {

namespace {
std::atomic<FaultNotice> g_notice{nullptr};
}  // namespace

void set_fault_notice(FaultNotice notice) { g_notice.store(notice); }

bool tell_fault_recorded(const FaultRecord& record) {
  const FaultNotice notice = g_notice.load();
  if (notice == nullptr) return false;
  notice(record);
  return true;
}

void copy_fault(const FaultRecord& from, FaultRecord& to) {
  to.kind = from.kind;
  to.code = from.code;
  to.exception = from.exception;
  to.detail_size = from.detail_size < FaultRecord::detail_capacity ? from.detail_size
                                                                   : FaultRecord::detail_capacity;
  for (std::size_t i = 0; i < to.detail_size; ++i) to.detail[i] = from.detail[i];
}

}  // namespace casework::os
