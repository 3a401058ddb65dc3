// Output capture through a dispatching stream buffer on the standard C++ streams.
#include "exec/capture.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "lifetime/no_destructor.hpp"
#include "os/fault.hpp"
#include "os/stream_lock.hpp"

namespace casework::exec {
namespace {

thread_local CaptureSink* t_capture = nullptr;
thread_local bool t_lost = false;
// The thread that writes the report: its own stream output is not stray.
thread_local bool t_reports = false;

std::atomic<bool> g_keep_stray{false};
std::atomic<bool> g_installed{false};

// Stray output since it was last taken. Never destroyed: threads left
// running may write while the process ends.
struct Stray {
  std::mutex lock;
  std::string text;
};

Stray& stray() {
  static lifetime::NoDestructor<Stray> kept;
  return *kept;
}

void append_stray(const char* s, std::size_t n) {
  Stray& kept = stray();
  const std::lock_guard guard(kept.lock);
  try {
    kept.text.append(s, n);
  } catch (const std::bad_alloc&) {
    // Stray output is dropped when memory runs out.
  } catch (const std::length_error&) {
  }
}

// Where the calling thread's stream output goes.
enum class Route : std::uint8_t { sink, console, stray };

Route route() {
  if (CaptureSink* sink = t_capture) {
    return sink->ended.load(std::memory_order_acquire) ? Route::stray : Route::sink;
  }
  return t_reports || !g_keep_stray.load(std::memory_order_relaxed) ? Route::console : Route::stray;
}

// Marks the sink busy for the duration of one write.
class Writing {
 public:
  explicit Writing(CaptureSink& sink) : sink_(sink) {
    sink_.writing.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~Writing() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    sink_.writing.store(false, std::memory_order_relaxed);
  }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;

 private:
  CaptureSink& sink_;
};

// Adds to the capture buffer; when memory runs out the bytes are dropped and
// the loss remembered: a failing write would leave the shared stream, which
// the report goes to as well, in a failed state.
void append(CaptureSink& sink, const char* s, std::size_t n) {
  const Writing writing(sink);
  try {
    sink.text.append(s, n);
  } catch (const std::bad_alloc&) {
    t_lost = true;
  } catch (const std::length_error&) {
    t_lost = true;
  }
}

// Unbuffered: every write reaches the dispatcher, which decides per thread.
class DispatchBuffer final : public std::streambuf {
 public:
  DispatchBuffer(std::streambuf* console, os::StandardStream stream)
      : console_(console), stream_(stream) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    switch (route()) {
      case Route::sink:
        append(*t_capture, s, static_cast<std::size_t>(n));
        return n;
      case Route::stray:
        append_stray(s, static_cast<std::size_t>(n));
        return n;
      case Route::console:
        break;
    }
    return to_console(s, n);
  }

  int sync() override {
    if (route() != Route::console) return 0;
    if (!lock_console()) return 0;
    const int result = console_->pubsync();
    os::unlock_stream(stream_);
    return result;
  }

 private:
  std::streamsize to_console(const char* s, std::streamsize n) {
    if (!lock_console()) {
      return os::write_past_buffer(stream_, std::string_view(s, static_cast<std::size_t>(n))) ? n
                                                                                              : 0;
    }
    const std::streamsize written = console_->sputn(s, n);
    os::unlock_stream(stream_);
    return written;
  }

  // Takes the runtime's lock of the stream; false when the lock is taken to
  // be held for good by a crashed thread.
  bool lock_console() {
    if (past_console_.load(std::memory_order_acquire)) return false;
    if (os::try_lock_stream(stream_)) return true;
    std::optional<std::chrono::steady_clock::time_point> since_crash;
    while (true) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (os::try_lock_stream(stream_)) return true;
      if (os::faults_recorded() == 0) continue;
      const auto now = std::chrono::steady_clock::now();
      if (!since_crash) since_crash = now;
      if (now - *since_crash >= kHeldForGood) {
        past_console_.store(true, std::memory_order_release);
        return false;
      }
    }
  }

  static constexpr std::chrono::seconds kHeldForGood{2};

  std::streambuf* console_;
  os::StandardStream stream_;
  std::atomic<bool> past_console_{false};
};

}  // namespace

void install_capture() {
  // A function-local static rather than std::call_once: an exception (out of
  // memory) leaving a call_once callable unwinds through the C library, which
  // loads its unwinder on first use and ends the process when that fails.
  static const bool installed = [] {
    std::ostream* const streams[] = {&std::cout, &std::cerr, &std::clog};
    const os::StandardStream kinds[] = {os::StandardStream::output, os::StandardStream::error,
                                        os::StandardStream::error};
    std::unique_ptr<DispatchBuffer> buffers[3];
    for (std::size_t i = 0; i < 3; ++i) {
      buffers[i] = std::make_unique<DispatchBuffer>(streams[i]->rdbuf(), kinds[i]);
    }
    // The dispatchers are never destroyed: threads left running at exit may
    // still write, and the streams flush at exit. They stay reachable here
    // also when a case puts a buffer of its own into a stream.
    static DispatchBuffer* kept[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
      // Setting a buffer clears the stream's state: a write that has failed
      // before must still be seen.
      const std::ios::iostate state = streams[i]->rdstate();
      kept[i] = buffers[i].release();
      streams[i]->rdbuf(kept[i]);
      streams[i]->setstate(state);
    }
    t_reports = true;
    g_installed.store(true, std::memory_order_release);
    return true;
  }();
  (void)installed;
}

void keep_stray_output(bool keep) { g_keep_stray.store(keep, std::memory_order_relaxed); }

std::string take_stray_output() {
  Stray& kept = stray();
  const std::lock_guard guard(kept.lock);
  return std::exchange(kept.text, {});
}

bool capturing() { return g_installed.load(std::memory_order_acquire) && route() == Route::sink; }

ScopedCapture::ScopedCapture(CaptureSink* sink) : previous_(t_capture), lost_before_(t_lost) {
  t_capture = sink;
  t_lost = false;
}

ScopedCapture::~ScopedCapture() {
  t_capture = previous_;
  t_lost = lost_before_;
}

bool ScopedCapture::lost() const { return t_lost; }

}  // namespace casework::exec
