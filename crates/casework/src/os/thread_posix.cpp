// Case threads on POSIX systems: pthreads with an explicit stack size.
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "lifetime/no_destructor.hpp"
#include "os/thread.hpp"

namespace casework::os {
namespace {

// The CPUs a thread started under a CpuHold takes back: the process's CPUs at
// the first hold.
class Placement {
 public:
  Placement() {
#if defined(__linux__)
    CPU_ZERO(&process_cpus_);
    usable_ = sched_getaffinity(0, sizeof process_cpus_, &process_cpus_) == 0;
#endif
  }

  // Holds the calling thread to the CPU it runs on; false when that cannot
  // be done. Threads it starts inherit that one CPU, so the system places
  // them there at once (a CPU set in the thread attributes would be applied
  // to a new thread only after it first woke elsewhere).
  [[nodiscard]] bool hold_current_thread() const {
#if defined(__linux__)
    if (!usable_) return false;
    const int cpu = sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(cpu), &one);
    return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
#else
    return false;
#endif
  }

  // Gives the calling thread the process's CPUs again.
  void release_current_thread() const {
#if defined(__linux__)
    pthread_setaffinity_np(pthread_self(), sizeof process_cpus_, &process_cpus_);
#endif
  }

 private:
#if defined(__linux__)
  cpu_set_t process_cpus_{};
  bool usable_ = false;
#endif
};

const Placement& placement() {
  // Read once, by the first hold: the process's CPUs at that time.
  static lifetime::NoDestructor<Placement> cpus;
  return *cpus;
}

// The calling thread holds a CpuHold.
thread_local bool t_holding = false;
// The calling thread was started under a CpuHold and keeps to its CPU.
thread_local bool t_held = false;

struct ThreadStart {
  std::function<void()> entry;
  bool held = false;
};

void* trampoline(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  t_held = start->held;
  start->entry();
  return nullptr;
}

std::size_t page_size() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// The platform minimum, rounded up to whole pages.
std::size_t usable_stack_size(std::size_t requested) {
  const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  std::size_t size = requested < minimum ? minimum : requested;
  const std::size_t page = page_size();
  if (size % page != 0 && size <= SIZE_MAX - page) size += page - size % page;
  return size;
}

// A thread stack of our own: a guard page below `size` usable bytes.
struct Stack {
  void* mapping = nullptr;
  std::size_t size = 0;
  [[nodiscard]] void* base() const { return static_cast<char*>(mapping) + page_size(); }
};

// Stacks of ended threads, kept for the next threads. The system would
// otherwise hand each ended thread's stack back page by page, which on
// many-core machines costs every running thread a TLB flush.
class StackPool {
 public:
  // Room for every kept stack: giving one back never allocates.
  StackPool() { free_.reserve(kMaxKept); }

  std::expected<Stack, int> take(std::size_t size) {
    {
      std::lock_guard guard(lock_);
      for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->size == size) {
          Stack stack = *it;
          free_.erase(it);
          return stack;
        }
      }
    }
    const std::size_t guard_size = page_size();
    if (size > SIZE_MAX - guard_size) return std::unexpected(EAGAIN);
    void* mapping = mmap(nullptr, size + guard_size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    // Like the system's own stack allocation: no memory means "try again".
    if (mapping == MAP_FAILED) return std::unexpected(EAGAIN);
    if (mprotect(mapping, guard_size, PROT_NONE) != 0) {
      const int error = errno;
      munmap(mapping, size + guard_size);
      return std::unexpected(error);
    }
    return Stack{mapping, size};
  }

  void give_back(Stack stack) {
    {
      std::lock_guard guard(lock_);
      if (free_.size() < kMaxKept) {
        free_.push_back(stack);
        return;
      }
    }
    munmap(stack.mapping, stack.size + page_size());
  }

 private:
  static constexpr std::size_t kMaxKept = 256;
  std::mutex lock_;
  std::vector<Stack> free_;
};

StackPool& stack_pool() {
  // Never destroyed: detached threads may still run on stacks it handed out.
  static lifetime::NoDestructor<StackPool> pool;
  return *pool;
}

class PosixThread final : public CaseThread {
 public:
  PosixThread(pthread_t thread, Stack stack) : thread_(thread), stack_(stack) {}
  ~PosixThread() override { detach(); }
  void join() override {
    if (!joinable_) return;
    pthread_join(thread_, nullptr);
    ended();
  }
  bool join_for(std::chrono::nanoseconds limit) override {
    if (!joinable_) return true;
    if (limit <= std::chrono::nanoseconds(0)) {
      // Without a system call while the thread runs.
      if (pthread_tryjoin_np(thread_, nullptr) != 0) return false;
      ended();
      return true;
    }
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    const auto ns = limit.count();
    deadline.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
    deadline.tv_nsec += static_cast<long>(ns % 1'000'000'000);
    if (deadline.tv_nsec >= 1'000'000'000) {
      deadline.tv_nsec -= 1'000'000'000;
      ++deadline.tv_sec;
    }
    if (pthread_timedjoin_np(thread_, nullptr, &deadline) != 0) return false;
    ended();
    return true;
  }
  // A detached thread keeps its stack for good.
  void detach() override {
    if (joinable_) pthread_detach(thread_);
    joinable_ = false;
  }

 private:
  void ended() {
    joinable_ = false;
    if (stack_.mapping != nullptr) stack_pool().give_back(stack_);
  }

  pthread_t thread_;
  Stack stack_;
  bool joinable_ = true;
};

class PosixThreads final : public ThreadSpawner {
 public:
  std::expected<std::unique_ptr<CaseThread>, SpawnRefusal> spawn(
      std::size_t stack_size, std::function<void()> entry) override {
    const std::size_t size = usable_stack_size(stack_size);
    auto* arg = new ThreadStart{std::move(entry)};
    pthread_t thread{};
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer warns of any stack handed to it that is smaller than
    // its own per-thread data needs: the system places and sizes them.
    const int system_rc = start(thread, arg, nullptr, size);
    if (system_rc == 0) return std::make_unique<PosixThread>(thread, Stack{});
    delete arg;
    return refusal(system_rc);
#endif
    auto stack = stack_pool().take(size);
    if (!stack) {
      delete arg;
      return refusal(stack.error());
    }
    int rc = start(thread, arg, &*stack, size);
    if (rc == 0) return std::make_unique<PosixThread>(thread, *stack);
    stack_pool().give_back(*stack);
    if (rc == EINVAL) {
      // Too small for the thread's own data (large thread-local storage, as
      // under sanitizers): let the system allocate and size the stack.
      rc = start(thread, arg, nullptr, size);
      if (rc == 0) return std::make_unique<PosixThread>(thread, Stack{});
    }
    delete arg;
    return refusal(rc);
  }

 private:
  static int start(pthread_t& thread, ThreadStart* arg, const Stack* stack, std::size_t size) {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) return rc;
    rc = stack != nullptr ? pthread_attr_setstack(&attr, stack->base(), stack->size)
                          : pthread_attr_setstacksize(&attr, size);
    if (rc == 0) {
      // `arg` belongs to the new thread once it is created.
      arg->held = t_holding;
      rc = pthread_create(&thread, &attr, trampoline, arg);
    }
    pthread_attr_destroy(&attr);
    return rc;
  }

  static std::unexpected<SpawnRefusal> refusal(int rc) {
    return std::unexpected(SpawnRefusal{rc == EAGAIN, std::generic_category().message(rc)});
  }
};

}  // namespace

ThreadSpawner& platform_threads() {
  static lifetime::NoDestructor<PosixThreads> threads;
  return *threads;
}

CpuHold::CpuHold() : held_(placement().hold_current_thread()) { t_holding = held_; }

CpuHold::~CpuHold() {
  if (!held_) return;
  placement().release_current_thread();
  t_holding = false;
}

void release_cpu_hold() {
  if (!t_held) return;
  t_held = false;
  placement().release_current_thread();
}

void name_current_thread(std::string_view name) {
#if defined(__linux__)
  // Linux keeps 15 bytes; cut at a character boundary.
  std::size_t n = name.size() < 15 ? name.size() : 15;
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  const std::string shortened(name.substr(0, n));
  pthread_setname_np(pthread_self(), shortened.c_str());
#elif defined(__APPLE__)
  const std::string full(name);
  pthread_setname_np(full.c_str());
#else
  (void)name;
#endif
}

std::string current_thread_os_name() {
#if defined(__linux__)
  char buffer[64] = {};
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
  return buffer;
#else
  return {};
#endif
}

}  // namespace casework::os
