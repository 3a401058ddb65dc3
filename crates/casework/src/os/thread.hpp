// Case threads: starting, joining and naming threads through the platform's own thread API.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace casework::os {

// Why the platform refused a thread.
struct SpawnRefusal {
  bool at_limit = false;  // the system would have to wait (its thread limit is reached)
  std::string description;
};

// A started thread. Dropping it without join() detaches it.
class CaseThread {
 public:
  virtual ~CaseThread() = default;
  virtual void join() = 0;
  // Waits at most `limit` for the thread to end (to the millisecond where the
  // system counts no finer; not at all for 0); true when it ended and was
  // joined.
  [[nodiscard]] virtual bool join_for(std::chrono::nanoseconds limit) = 0;
  virtual void detach() = 0;
};

class ThreadSpawner {
 public:
  virtual ~ThreadSpawner() = default;
  [[nodiscard]] virtual std::expected<std::unique_ptr<CaseThread>, SpawnRefusal> spawn(
      std::size_t stack_size, std::function<void()> entry) = 0;
};

// The platform's threads (pthreads, or the Windows thread API).
[[nodiscard]] ThreadSpawner& platform_threads();

// While alive, holds the calling thread to the CPU it runs on, where the
// system allows it (Linux). Threads it starts meanwhile start on that CPU too
// and keep to it until they call release_cpu_hold(). A thread that only waits
// for the threads it starts, one at a time, is then woken on their CPU, and
// they on its: each wake-up stays on one CPU, which costs a fraction of a
// wake-up on another, idle CPU.
class CpuHold {
 public:
  CpuHold();
  ~CpuHold();
  CpuHold(const CpuHold&) = delete;
  CpuHold& operator=(const CpuHold&) = delete;

 private:
  bool held_ = false;
};

// Called by a thread started under a CpuHold: gives it every CPU the process
// had when the hold began. Does nothing on any other thread, and on a second
// call.
void release_cpu_hold();

// Gives the calling thread `name` in the system's view (debuggers, process
// listings), shortened where the system limits the length.
void name_current_thread(std::string_view name);

// The calling thread's name in the system's view, when the system gives it.
[[nodiscard]] std::string current_thread_os_name();

}  // namespace casework::os
