// Fatal signals on POSIX systems: handlers on an alternate signal stack per case thread.
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "os/fault.hpp"
#include "os/fault_handler.hpp"

namespace casework::os {
namespace {

constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

thread_local FaultRecord* t_record = nullptr;
thread_local std::uintptr_t t_stack_top = 0;
thread_local std::size_t t_stack_size = 0;
thread_local bool t_in_handler = false;
// Where a fault inside walk_stack() goes on, while it walks.
thread_local sigjmp_buf* t_walk_escape = nullptr;

std::size_t alternate_stack_size() {
  std::size_t size = 64 * 1024;
#ifdef _SC_MINSIGSTKSZ
  const long minimum = sysconf(_SC_MINSIGSTKSZ);
  if (minimum > 0) size += static_cast<std::size_t>(minimum);
#endif
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t p = page > 0 ? static_cast<std::size_t>(page) : 4096;
  return (size + p - 1) / p * p;
}

// One alternate signal stack and what it replaced on the thread that uses it.
struct AltStack {
  void* memory = nullptr;
  std::size_t size = 0;
  stack_t replaced{};
};

// Alternate stacks of ended case threads, kept for the next ones. A thread
// parked after a fault keeps its stack for good.
class AltStackPool {
 public:
  AltStack* take() {
    {
      std::lock_guard guard(lock_);
      if (!free_.empty()) {
        AltStack* stack = free_.back();
        free_.pop_back();
        return stack;
      }
    }
    const std::size_t size = alternate_stack_size();
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    // Out of memory: the thread goes without an alternate stack.
    auto* stack = new (std::nothrow) AltStack{memory, size, {}};
    if (stack == nullptr) munmap(memory, size);
    return stack;
  }

  // Runs as a case thread ends, where nothing may throw: a stack the pool has
  // no room for when memory runs out is handed back to the system.
  void give_back(AltStack* stack) noexcept {
    try {
      std::lock_guard guard(lock_);
      free_.push_back(stack);
    } catch (...) {
      munmap(stack->memory, stack->size);
      delete stack;
    }
  }

 private:
  std::mutex lock_;
  std::vector<AltStack*> free_;
};

AltStackPool& alt_stacks() {
  // Never destroyed: parked threads keep running on stacks it handed out. Built
  // in static storage, since the first case thread to get here may find memory
  // exhausted: an allocation that failed here would end that thread while it
  // holds the guard of this initialisation, and every other case thread would
  // wait on it for good.
  alignas(AltStackPool) static unsigned char storage[sizeof(AltStackPool)];
  static AltStackPool& pool = *::new (storage) AltStackPool;
  return pool;
}

// A SIGSEGV or SIGBUS whose address lies at the low end of the thread's
// stack (around the guard page) is a stack overflow.
bool at_stack_end(const void* address) {
  if (t_stack_top == 0 || t_stack_size == 0) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  if (at >= t_stack_top || t_stack_size >= t_stack_top) return false;
  const std::uintptr_t low = t_stack_top - t_stack_size;
  constexpr std::uintptr_t kBelow = 1024 * 1024;  // a large frame can jump past the guard page
  const std::uintptr_t above = t_stack_size / 2 < 256 * 1024 ? t_stack_size / 2 : 256 * 1024;
  return at + kBelow >= low && at < low + above;
}

// The stack pointer of the interrupted code, or 0 where it is not known.
std::uintptr_t interrupted_stack_pointer(const void* context) {
  if (context == nullptr) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__linux__) && defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__linux__) && defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
  return 0;
#endif
}

// The instruction the signal interrupted, or null where it is not known.
void* interrupted_instruction(const void* context) {
  if (context == nullptr) return nullptr;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__linux__) && defined(__x86_64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__linux__) && defined(__aarch64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

// Walks the calling thread's stack with backtrace() into `frames` (zeroed by
// the caller), innermost first; inside a signal handler the walk goes on
// through the signal's frame into the interrupted code. Once
// ready_frame_walk() has run, backtrace() neither loads nor allocates, so it
// may run in a handler. A fault while walking (a stack the unwinder cannot
// read) ends the walk with the frames found so far. Returns how many.
std::size_t walk_stack(void** frames, std::size_t capacity) {
  sigjmp_buf escape;
  if (sigsetjmp(escape, 1) == 0) {
    t_walk_escape = &escape;
    const int count = backtrace(frames, static_cast<int>(capacity));
    t_walk_escape = nullptr;
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }
  t_walk_escape = nullptr;
  std::size_t found = 0;
  while (found < capacity && frames[found] != nullptr) ++found;
  return found;
}

// Notes in `record` where the code that a signal interrupted was: the
// frames from the interrupted instruction on, leaving out the handler's own
// and the signal's return trampoline. Where the walk does not reach the
// interrupted code, that instruction alone. Async-signal-safe.
void note_interrupted(FaultRecord& record, const void* context) {
  void* frames[FaultRecord::kFrameCapacity + 16] = {};
  const std::size_t count = walk_stack(frames, std::size(frames));
  void* const at = interrupted_instruction(context);
  std::size_t own = 0;
  while (own < count && frames[own] != at) ++own;
  if (at == nullptr) {
    own = count < 2 ? count : 2;  // this handler and the trampoline
  } else if (own == count) {
    keep_frames(record, &at, 1, true);
    return;
  }
  keep_frames(record, frames + own, count - own, at != nullptr);
}

// An access just below the stack pointer, into memory that is not there, is
// the stack growing past its end (the guard page, or beyond it with a large frame).
bool just_below(const void* address, std::uintptr_t sp) {
  if (sp == 0) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  constexpr std::uintptr_t kReach = 256 * 1024;
  return at <= sp + 256 && at + kReach >= sp;
}

FaultKind kind_of(int signal, const siginfo_t* info, const void* context) {
  if (signal == SIGABRT) return FaultKind::abort;
  if ((signal == SIGSEGV || signal == SIGBUS) && info != nullptr &&
      (at_stack_end(info->si_addr) ||
       just_below(info->si_addr, interrupted_stack_pointer(context)))) {
    return FaultKind::stack_overflow;
  }
  return FaultKind::signal;
}

void on_fault(int signal, siginfo_t* info, void* context) {
  // A fault of a stack walk: the walk ends there.
  if (sigjmp_buf* escape = t_walk_escape) siglongjmp(*escape, 1);
  FaultRecord* record = t_record;
  const FaultKind kind = kind_of(signal, info, context);
  if (record == nullptr || t_in_handler) {
    FaultRecord fault;
    fault.kind = kind;
    fault.code = static_cast<std::uint32_t>(signal);
    last_resort(fault);
  }
  t_in_handler = true;
  record->kind = kind;
  record->code = static_cast<std::uint32_t>(signal);
  if (fault_frames_asked()) note_interrupted(*record, context);
  publish_and_park(*record);
}

// A case past its timeout: where it is, then parked like a crashed case.
void on_timeout(int, siginfo_t*, void* context) {
  FaultRecord* record = t_record;
  if (record == nullptr || t_in_handler || !record->stop_asked.load(std::memory_order_acquire)) {
    return;
  }
  t_in_handler = true;
  note_interrupted(*record, context);
  record->kind = FaultKind::timeout;
  publish_and_park(*record);
}

int timeout_signal() { return SIGRTMIN + 3; }

// The main thread's alternate stack, so that its own stack overflow reaches
// the last resort.
alignas(16) char g_main_alt_stack[64 * 1024];

void give_main_thread_an_alternate_stack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t stack{};
  stack.ss_sp = g_main_alt_stack;
  stack.ss_size = sizeof g_main_alt_stack;
  sigaltstack(&stack, nullptr);
}

// A process that a case forks is no case thread: its faults end it as usual.
void default_faults_in_forked_child() {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  for (const int signal : kHandledSignals) sigaction(signal, &by_default, nullptr);
}

}  // namespace

void install_fault_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_atfork(nullptr, nullptr, default_faults_in_forked_child);
    give_main_thread_an_alternate_stack();
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : kHandledSignals) sigaction(signal, &action, nullptr);
  });
}

FaultScope::FaultScope(FaultRecord* record, std::size_t stack_size) : previous_(t_record) {
  t_record = record;
  t_in_handler = false;
  record->thread.store(static_cast<std::uintptr_t>(pthread_self()), std::memory_order_release);
  t_stack_top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  t_stack_size = stack_size;
  if (AltStack* alt = alt_stacks().take()) {
    stack_t stack{};
    stack.ss_sp = alt->memory;
    stack.ss_size = alt->size;
    if (sigaltstack(&stack, &alt->replaced) == 0) {
      state_ = alt;
    } else {
      alt_stacks().give_back(alt);
    }
  }
}

FaultScope::~FaultScope() {
  if (auto* alt = static_cast<AltStack*>(state_)) {
    stack_t replaced = alt->replaced;
    if ((replaced.ss_flags & SS_DISABLE) != 0) {
      replaced = stack_t{};
      replaced.ss_flags = SS_DISABLE;
    }
    sigaltstack(&replaced, nullptr);
    alt_stacks().give_back(alt);
  }
  if (previous_ != nullptr || (t_record != nullptr && t_record->cannot_park)) t_record = previous_;
  t_stack_top = 0;
  t_stack_size = 0;
}

FaultRecord* current_fault_record() { return t_record; }

void ready_frame_walk() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The first backtrace() loads the unwinder (the C library opens its
    // shared object), and the unwinder's first search of a statically linked
    // program sorts the program's frame tables into memory it allocates: no
    // signal handler may do either, so both happen here, on a walk of this
    // thread's stack.
    void* frames[FaultRecord::kFrameCapacity];
    (void)backtrace(frames, static_cast<int>(std::size(frames)));
  });
}

void prepare_timeouts() {
  ready_frame_walk();
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = on_timeout;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(timeout_signal(), &action, nullptr);
  });
}

bool stop_at_timeout(FaultRecord& record) {
  const std::uintptr_t thread = record.thread.load(std::memory_order_acquire);
  if (thread == 0) return false;
  record.stop_asked.store(true, std::memory_order_release);
  return pthread_kill(static_cast<pthread_t>(thread), timeout_signal()) == 0;
}

[[gnu::noinline]] void record_fault_and_park(const FaultRecord& fault) {
  FaultRecord* record = t_record;
  if (record == nullptr || t_in_handler) last_resort(fault);
  t_in_handler = true;
  copy_fault(fault, *record);
  if (fault_frames_asked()) {
    void* frames[FaultRecord::kFrameCapacity + 16] = {};
    const std::size_t count = walk_stack(frames, std::size(frames));
    keep_frames_beyond(*record, frames, count, __builtin_return_address(0));
  }
  publish_and_park(*record);
}

void park() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, nullptr);
  for (;;) pause();
}

void die_now(std::string_view text, int status) {
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
#if defined(__linux__)
  // Straight to the kernel: a sanitizer's _exit() flushes the C streams
  // first, and their lock may be held for good by a crashed thread.
  syscall(SYS_exit_group, status);
#endif
  _exit(status);
}

}  // namespace casework::os
