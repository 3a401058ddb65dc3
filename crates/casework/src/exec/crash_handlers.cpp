// std::terminate on a case thread becomes a recorded fault with the active exception's text.
#include "exec/crash_handlers.hpp"

#include <cstring>
#include <exception>
#include <mutex>

#include "os/fault.hpp"

namespace casework::exec {
namespace {

// Copies into the record's own buffer, so it allocates nothing. Null counts as empty, longer text
// is cut at the capacity, and no terminating null is added: detail_size tells where the text ends.
void keep_text(os::FaultRecord& fault, const char* text) {
  const std::size_t size = text == nullptr ? 0 : std::strlen(text);
  fault.detail_size =
      size < os::FaultRecord::kDetailCapacity ? size : os::FaultRecord::kDetailCapacity;
  if (fault.detail_size > 0) std::memcpy(fault.detail, text, fault.detail_size);
}

[[noreturn]] void on_terminate() {
  os::FaultRecord fault;
  fault.kind = os::FaultKind::terminate;
  // Terminate can also come without an active exception, for instance when a joinable std::thread
  // is destroyed; the record's exception field then keeps its default.
  if (const std::exception_ptr active = std::current_exception()) {
    try {
      // Rethrowing is how the type behind the pointer is found; the two handlers between them
      // catch everything.
      std::rethrow_exception(active);
    } catch (const std::exception& error) {
      fault.exception = os::FaultRecord::Exception::standard;
      keep_text(fault, error.what());
    } catch (...) {
      fault.exception = os::FaultRecord::Exception::other;
    }
  }
  os::record_fault_and_park(fault);
}

}  // namespace

void install_crash_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    os::install_fault_handlers();
    std::set_terminate(on_terminate);
  });
}

}  // namespace casework::exec
