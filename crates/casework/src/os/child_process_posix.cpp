// Child processes on POSIX systems: fork() without exec, a ring of records in memory both share, a
// pipe, and a self-pipe for stop signals.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <span>
#include <string_view>
#include <thread>

#include "os/child_process.hpp"
#include "os/fault.hpp"
#include "os/record_ring.hpp"

namespace casework::os {

// The ring of a child's records, mapped by the parent before the split and
// so shared with the child.
struct RecordLink {
  void* memory = nullptr;  // the mapping
  std::size_t mapped = 0;  // its size
  RecordRing ring;         // this side's handle on it
  int last = -1;           // the child's: the pipe of the last record
  pid_t parent = 0;        // the child's: the parent's process id
};

struct ChildProcess {
  pid_t pid = 0;
};

namespace {

// Room for the records of a while: the parent reads them when it wakes
// (every few milliseconds, and at once when the child has no room left).
constexpr std::size_t kRecordsRoom = std::size_t{1} << 20;

RecordLink* open_records() {
  const std::size_t size = RecordRing::kHeaderSize + kRecordsRoom;
  void* const memory =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  auto* const link = new (std::nothrow)
      RecordLink{memory, size, RecordRing(std::span(static_cast<std::byte*>(memory), size))};
  if (link == nullptr) munmap(memory, size);
  return link;
}

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_stop{0};
// The self-pipe: the handler writes, wait_readable() and wait_child_end() poll.
int g_wake[2] = {-1, -1};
bool g_watching = false;
struct sigaction g_before[3]{};

// Runs as a signal handler, so it keeps to atomics and write(), and restores errno for the code it
// interrupted. The exchange succeeds only from 0, so the first signal stays. The pipe does not
// block, so a full one cannot hang the handler.
void on_stop_signal(int signal) {
  const int saved = errno;
  int none = 0;
  g_stop.compare_exchange_strong(none, signal);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_wake[1], &byte, 1);
  errno = saved;
}

// Whether the first stop signal has been told (by wait_readable() or
// wait_child_end()); it is told once.
bool g_stop_told = false;

bool tell_stop() {
  if (g_stop_told || g_stop.load() == 0) return false;
  g_stop_told = true;
  return true;
}

std::atomic<bool> g_in_section{false};
std::atomic<int> g_deferred{0};
std::atomic<bool> g_ending{false};
std::atomic<ExitNotice> g_exit_notice{nullptr};

// Runs first among the exit handlers of a child.
void wait_for_section() {
  if (const ExitNotice notice = g_exit_notice.load(); notice != nullptr) notice();
  g_ending.store(true);
  for (int i = 0; i < 1000 && g_in_section.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void end_by(int signal) {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal, &by_default, nullptr);
  // Raising the signal rather than exiting lets the parent see a death by signal. Inside the
  // handler for it the signal is blocked, so there it takes effect when the handler returns.
  raise(signal);
}

void on_stop_in_child(int signal) {
  if (!g_in_section.load()) {
    end_by(signal);
    return;
  }
  int none = 0;
  // The handler stores the signal and then looks at the flag again; report_section(false) clears
  // the flag and then takes the signal. With these opposite orders at least one of them finds it,
  // and exchange() lets only one act on it.
  g_deferred.compare_exchange_strong(none, signal);
  // The section may have ended meanwhile.
  if (!g_in_section.load() && g_deferred.exchange(0) != 0) end_by(signal);
}

void defaults_in_forked_child() {
  // A process that a case forks is no child of the parent: its exit is its own.
  g_exit_notice.store(nullptr);
  g_in_section.store(false);
  g_ending.store(false);
  g_deferred.store(0);
  for (const int signal : kStopSignals) {
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    sigaction(signal, &by_default, nullptr);
  }
}

// The value of the field `name` ("TracerPid:") of /proc/self/status, or -1.
long status_field(std::string_view text, std::string_view name) {
  const std::size_t at = text.find(name);
  if (at == std::string_view::npos) return -1;
  std::size_t i = at + name.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    digits = true;
  }
  return digits ? value : -1;
}

}  // namespace

bool can_split() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t got = read(fd, buffer + size, sizeof buffer - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  const std::string_view text(buffer, size);
  // fork() copies only the calling thread, so a lock held by another would stay locked in the
  // child. A field beyond the 4096 bytes read gives -1 and so forbids the split.
  return status_field(text, "TracerPid:") == 0 && status_field(text, "Threads:") == 1;
}

bool split_restarts() { return false; }

bool started_as_child() { return false; }

std::optional<Split> split_process() {
  int last[2];
  if (pipe2(last, O_CLOEXEC) != 0) return std::nullopt;
  RecordLink* const records = open_records();
  auto* const process = new (std::nothrow) ChildProcess;
  if (records == nullptr || process == nullptr) {
    close(last[0]);
    close(last[1]);
    close_records(records);
    delete process;
    return std::nullopt;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(last[0]);
    close(last[1]);
    close_records(records);
    delete process;
    return std::nullopt;
  }
  if (pid == 0) {
#if defined(__linux__)
    // The child dies with its parent (killed by a CI timeout, say): nobody
    // would report what it does, and a stuck one would never end.
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(kStatusFailed);
    // Processes that a case forks get no share of the records.
    (void)madvise(records->memory, records->mapped, MADV_DONTFORK);
#endif
    records->last = last[1];
    records->parent = parent;
    close(last[0]);
    stop_watching();
    delete process;
    return Split{true, nullptr, records, last[1], -1};
  }
  close(last[1]);
  (void)fcntl(last[0], F_SETFL, fcntl(last[0], F_GETFL) | O_NONBLOCK);
  process->pid = pid;
  return Split{false, process, records, last[0], -1};
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool send_records(RecordLink& link, std::string_view bytes, std::string_view no_room) {
  using std::chrono::microseconds;
  constexpr microseconds first_pause(20);
  microseconds pause = first_pause;
  bool told = false;  // the parent knows that the ring is full
  while (true) {
    const std::size_t put = link.ring.put(bytes);
    bytes.remove_prefix(put);
    if (bytes.empty()) return true;
    if (put != 0) {
      told = false;
      pause = first_pause;
    }
    if (!told) {
      if (!write_all(link.last, no_room)) return false;
      told = true;
    }
    if (getppid() != link.parent) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, microseconds(1000));
  }
}

std::string_view records_come(RecordLink& link) { return link.ring.committed(); }

void records_read(RecordLink& link, std::size_t size) { link.ring.take(size); }

void close_records(RecordLink* link) {
  if (link == nullptr) return;
  munmap(link->memory, link->mapped);
  delete link;
}

Wait wait_readable(int fd, std::chrono::milliseconds timeout) {
  // A stop signal is told once; after it the pipe is watched as before.
  pollfd watched[2] = {{fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  const nfds_t count = g_watching && !g_stop_told ? 2 : 1;
  if (tell_stop()) return Wait::stopped;
  const int ready = poll(watched, count, static_cast<int>(timeout.count()));
  if (tell_stop()) return Wait::stopped;
  if (ready <= 0) return Wait::quiet;
  if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return Wait::quiet;
  return Wait::readable;
}

Wait wait_child_end(ChildProcess& process, std::chrono::milliseconds timeout) {
  const pid_t pid = process.pid;
  const auto ended = [pid] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
  };
  // Where the system gives a descriptor that turns readable as the child
  // ends, the wait ends with it; elsewhere the child is looked at every
  // millisecond.
  int child = -1;
#if defined(__linux__) && defined(SYS_pidfd_open)
  child = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  const auto until = std::chrono::steady_clock::now() + timeout;
  Wait result = Wait::quiet;
  while (true) {
    if (tell_stop()) {
      result = Wait::stopped;
      break;
    }
    if (ended()) {
      result = Wait::readable;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watched[2] = {{child, POLLIN, 0},
                         {g_watching && !g_stop_told ? g_wake[0] : -1, POLLIN, 0}};
    const auto slice = child >= 0 ? left : std::chrono::milliseconds(1);
    (void)poll(watched, 2, static_cast<int>(std::min(left, slice).count()));
  }
  if (child >= 0) close(child);
  return result;
}

ReadResult read_now(int fd, std::span<char> buffer) {
  while (true) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {ReadEnd::empty, 0};
    // Zero bytes mean that all writers are gone; other errors count as closed too. `buffer` must
    // not be empty, since such a read gives 0 as well.
    if (got <= 0) return {ReadEnd::closed, 0};
    return {ReadEnd::data, static_cast<std::size_t>(got)};
  }
}

void close_fd(int fd) {
  if (fd >= 0) close(fd);
}

void watch_stop_signals() {
  if (g_watching) return;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], nullptr, &g_before[i]);
    // A signal the program was started with ignored (nohup) stays ignored.
    if (g_before[i].sa_handler == SIG_IGN) continue;
    struct sigaction noting {};
    noting.sa_handler = on_stop_signal;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    sigaction(kStopSignals[i], &noting, nullptr);
  }
  g_watching = true;
}

void stop_watching() {
  if (!g_watching) return;
  // The dispositions go back before the pipe is closed, because the handler writes to it. `g_stop`
  // is kept, so stop_signal() still tells a signal noted earlier.
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &g_before[i], nullptr);
  }
  close(g_wake[0]);
  close(g_wake[1]);
  g_wake[0] = g_wake[1] = -1;
  g_watching = false;
}

int stop_signal() { return g_stop.load(); }

void set_exit_notice(ExitNotice notice) { g_exit_notice.store(notice); }

void defer_stop_signals() {
  static const bool registered = [] {
    pthread_atfork(nullptr, nullptr, defaults_in_forked_child);
    std::atexit(wait_for_section);
    std::at_quick_exit(wait_for_section);
    return true;
  }();
  (void)registered;
  for (const int signal : kStopSignals) {
    struct sigaction current {};
    // A signal the program was started with ignored stays ignored.
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction deferring {};
    deferring.sa_handler = on_stop_in_child;
    sigemptyset(&deferring.sa_mask);
    deferring.sa_flags = SA_RESTART;
    sigaction(signal, &deferring, nullptr);
  }
}

void report_section(bool inside) {
  if (inside && g_ending.load()) {
    // The process is ending on another thread: nothing more is reported.
    for (;;) pause();
  }
  g_in_section.store(inside);
  if (inside) return;
  if (const int deferred = g_deferred.exchange(0); deferred != 0) end_by(deferred);
}

std::optional<ChildEnd> child_ended(ChildProcess& child, bool wait) {
  int status = 0;
  while (true) {
    const pid_t got = waitpid(child.pid, &status, wait ? 0 : WNOHANG);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    break;
  }
  if (WIFSIGNALED(status)) return ChildEnd{true, WTERMSIG(status)};
  return ChildEnd{false, WEXITSTATUS(status)};
}

void signal_child(ChildProcess& child, int signal) { kill(child.pid, signal); }

void close_child(ChildProcess* child) { delete child; }

int kill_signal() { return SIGKILL; }

std::string exit_status_text(int code) { return std::to_string(code); }

std::string signal_text(int signal) {
  std::string text = std::to_string(signal);
  // sigabbrev_np() gives "TERM" for 15, without the prefix, and null for an unknown number, which
  // then stands alone.
  if (const char* name = sigabbrev_np(signal); name != nullptr) {
    text += " (SIG";
    text += name;
    text += ')';
  }
  return text;
}

}  // namespace casework::os
