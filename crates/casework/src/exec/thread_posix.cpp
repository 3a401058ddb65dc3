// Case threads on POSIX systems: pthreads with an explicit stack size.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "exec/thread.hpp"

namespace casework::exec {
namespace {

void* trampoline(void* arg) {
  // Owns the function that spawn() allocated, so it is freed on the new thread once the entry has
  // returned.
  std::unique_ptr<std::function<void()>> entry(static_cast<std::function<void()>*>(arg));
  (*entry)();
  return nullptr;
}

// The platform minimum, rounded up to whole pages.
std::size_t usable_stack_size(std::size_t requested) {
  const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  std::size_t size = requested < minimum ? minimum : requested;
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) {
    const auto p = static_cast<std::size_t>(page);
    // With pages of 4096 bytes, 20000 leaves a remainder of 3616 and grows by 480 to 20480. A size
    // so near SIZE_MAX that the sum could wrap stays unrounded.
    if (size % p != 0 && size <= SIZE_MAX - p) size += p - size % p;
  }
  return size;
}

// A pthread may be joined or detached once and not again, so `joinable_` is cleared by whichever
// comes first. A thread given up without either is detached by the destructor, which therefore
// does not wait for it.
class PosixThread final : public CaseThread {
 public:
  explicit PosixThread(pthread_t thread) : thread_(thread) {}
  ~PosixThread() override {
    if (joinable_) pthread_detach(thread_);
  }
  void join() override {
    if (joinable_) pthread_join(thread_, nullptr);
    joinable_ = false;
  }
  void detach() override {
    if (joinable_) pthread_detach(thread_);
    joinable_ = false;
  }

 private:
  pthread_t thread_;
  bool joinable_ = true;
};

class PosixThreads final : public ThreadSpawner {
 public:
  std::expected<std::unique_ptr<CaseThread>, SpawnRefusal> spawn(
      std::size_t stack_size, std::function<void()> entry) override {
    pthread_attr_t attr;
    if (const int rc = pthread_attr_init(&attr); rc != 0) return refusal(rc);
    int rc = pthread_attr_setstacksize(&attr, usable_stack_size(stack_size));
    pthread_t thread{};
    // Passed as a raw pointer because pthread_create() takes a void*. The trampoline owns it only
    // if the thread was created; on failure it is deleted here.
    auto* arg = new std::function<void()>(std::move(entry));
    if (rc == 0) rc = pthread_create(&thread, &attr, trampoline, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      delete arg;
      return refusal(rc);
    }
    return std::make_unique<PosixThread>(thread);
  }

 private:
  static std::unexpected<SpawnRefusal> refusal(int rc) {
    return std::unexpected(SpawnRefusal{rc == EAGAIN, std::generic_category().message(rc)});
  }
};

}  // namespace

ThreadSpawner& platform_threads() {
  // Never deleted, so the reference stays good while static objects are destroyed at exit.
  static ThreadSpawner& threads = *new PosixThreads;
  return threads;
}

void name_current_thread(std::string_view name) {
#if defined(__linux__)
  // Linux keeps 15 bytes; cut at a character boundary.
  std::size_t n = name.size() < 15 ? name.size() : 15;
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  // Fourteen ASCII letters and a two-byte character make 16 bytes: `n` starts at 15, inside that
  // character, and drops to 14.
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

}  // namespace casework::exec
