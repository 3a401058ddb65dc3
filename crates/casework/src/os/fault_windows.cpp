// Fatal faults on Windows: a vectored exception handler for case threads, the C runtime's SIGABRT.
#include <windows.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "os/fault.hpp"
#include "os/fault_handler.hpp"

namespace casework::os {
namespace {

// The calling thread's record and whether its handler runs, in the system's
// own thread-local slots: they keep their values while the thread's C++
// thread-local objects are destroyed, which may still fault.
const DWORD g_record_slot = TlsAlloc();
const DWORD g_in_handler_slot = TlsAlloc();

FaultRecord* thread_record() { return static_cast<FaultRecord*>(TlsGetValue(g_record_slot)); }
void set_thread_record(FaultRecord* record) { TlsSetValue(g_record_slot, record); }
bool in_handler() { return TlsGetValue(g_in_handler_slot) != nullptr; }
void set_in_handler(bool on) {
  TlsSetValue(g_in_handler_slot, on ? reinterpret_cast<void*>(std::uintptr_t{1}) : nullptr);
}

thread_local bool t_guarantee_set = false;

// Room the handler has after a stack overflow.
constexpr ULONG kStackGuarantee = 64 * 1024;

// Exceptions that end a case: faults of the processor and the memory system.
// Everything else (C++ exceptions, debugger notices, guard pages) goes on to
// its ordinary handlers.
bool is_fatal(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
      return true;
    default:
      return false;
  }
}

void describe(DWORD code, FaultRecord& fault) {
  fault.kind = code == EXCEPTION_STACK_OVERFLOW ? FaultKind::stack_overflow : FaultKind::exception;
  fault.code = static_cast<std::uint32_t>(code);
}

[[noreturn]] void last_resort(DWORD code) {
  FaultRecord fault;
  describe(code, fault);
  last_resort(fault);
}

// Whether `address` lies in a function with unwind data, as every function
// that calls another does.
bool in_unwound_function(DWORD64 address) {
  DWORD64 image_base = 0;
  return RtlLookupFunctionEntry(address, &image_base, nullptr) != nullptr;
}

// Notes in `record` where the faulting code was: a walk with the unwind
// tables of the modules from `at` (the registers at the fault, from the
// exception record) on, so that the handler's own frames and the system's
// dispatch of the exception are left out. It ends at a frame outside the
// thread's stack or one without unwind data.
void note_faulting(const CONTEXT& at, FaultRecord& record) {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  const auto on_stack = [low, high](DWORD64 sp) {
    return sp >= low && sp + sizeof(DWORD64) <= high;
  };
  CONTEXT context = at;
  void* frames[FaultRecord::kFrameCapacity];
  std::size_t count = 0;
  frames[count++] = reinterpret_cast<void*>(context.Rip);
  DWORD64 image_base = 0;
  RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
  if (function == nullptr) {
    // A function without unwind data leaves the stack pointer alone, but for
    // GCC's stack probe (___chkstk_ms), which pushes two registers first: the
    // return address is the first of three slots that lies in a function.
    bool found = false;
    for (int slot = 0; slot < 3 && !found; ++slot) {
      const DWORD64 sp = context.Rsp + slot * sizeof(DWORD64);
      if (!on_stack(sp)) break;
      const DWORD64 candidate = *reinterpret_cast<const DWORD64*>(sp);
      if (in_unwound_function(candidate)) {
        context.Rip = candidate;
        context.Rsp = sp + sizeof(DWORD64);
        found = true;
      }
    }
    if (found) frames[count++] = reinterpret_cast<void*>(context.Rip);
    function = found ? RtlLookupFunctionEntry(context.Rip, &image_base, nullptr) : nullptr;
  }
  while (function != nullptr && count < FaultRecord::kFrameCapacity && on_stack(context.Rsp)) {
    void* handler_data = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context, &handler_data,
                     &establisher, nullptr);
    if (context.Rip == 0) break;
    frames[count++] = reinterpret_cast<void*>(context.Rip);
    function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
  }
  keep_frames(record, frames, count, true);
}

// First in line, so that no handler of the case's own frames (a C++
// `catch (...)` sees these too) takes a fault of a case thread for an exception.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (!is_fatal(code)) return EXCEPTION_CONTINUE_SEARCH;
  FaultRecord* record = thread_record();
  if (record == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  if (in_handler()) last_resort(code);
  set_in_handler(true);
  describe(code, *record);
  if (fault_frames_asked()) note_faulting(*info->ContextRecord, *record);
  publish_and_park(*record);
}

// Last in line: a fault that nothing handled on a thread outside the cases.
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (is_fatal(code)) last_resort(code);
  return g_previous_filter != nullptr ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) {
  // The C runtime puts the default back before it calls a handler.
  std::signal(SIGABRT, on_abort);
  FaultRecord fault;
  fault.kind = FaultKind::abort;
  fault.code = SIGABRT;
  record_fault_and_park(fault);
}

}  // namespace

void install_fault_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    AddVectoredExceptionHandler(1, on_exception);
    g_previous_filter = SetUnhandledExceptionFilter(on_unhandled);
    std::signal(SIGABRT, on_abort);
  });
}

FaultScope::FaultScope(FaultRecord* record, std::size_t) : previous_(thread_record()) {
  set_thread_record(record);
  set_in_handler(false);
  if (!t_guarantee_set) {
    ULONG size = kStackGuarantee;
    SetThreadStackGuarantee(&size);
    t_guarantee_set = true;
  }
}

FaultScope::~FaultScope() {
  FaultRecord* const current = thread_record();
  if (previous_ != nullptr || (current != nullptr && current->cannot_park)) {
    set_thread_record(previous_);
  }
}

FaultRecord* current_fault_record() { return thread_record(); }

[[gnu::noinline]] void record_fault_and_park(const FaultRecord& fault) {
  FaultRecord* record = thread_record();
  if (record == nullptr || in_handler()) last_resort(fault);
  set_in_handler(true);
  copy_fault(fault, *record);
  if (fault_frames_asked()) {
    void* frames[FaultRecord::kFrameCapacity + 16] = {};
    const USHORT count =
        RtlCaptureStackBackTrace(0, static_cast<DWORD>(std::size(frames)), frames, nullptr);
    keep_frames_beyond(*record, frames, count, __builtin_return_address(0));
  }
  publish_and_park(*record);
}

// The system's stack walks need nothing readied.
void ready_frame_walk() {}

void prepare_timeouts() {}

bool stop_at_timeout(FaultRecord&) { return false; }

void park() {
  for (;;) Sleep(INFINITE);
}

void die_now(std::string_view text, int status) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);
}

}  // namespace casework::os
