// Output capture through a dispatching stream buffer on the standard C++ streams.
#include "exec/capture.hpp"

#include <atomic>
#include <ios>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

namespace casework::exec {
namespace {

thread_local CaptureSink* t_capture = nullptr;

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

// Unbuffered: every write reaches the dispatcher, which decides per thread.
class DispatchBuffer final : public std::streambuf {
 public:
  explicit DispatchBuffer(std::streambuf* console) : console_(console) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (CaptureSink* sink = t_capture) {
      const Writing writing(*sink);
      sink->text.push_back(traits_type::to_char_type(ch));
      return ch;
    }
    return console_->sputc(traits_type::to_char_type(ch));
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (CaptureSink* sink = t_capture) {
      const Writing writing(*sink);
      sink->text.append(s, static_cast<std::size_t>(n));
      return n;
    }
    return console_->sputn(s, n);
  }

  int sync() override {
    if (t_capture != nullptr) return 0;
    return console_->pubsync();
  }

 private:
  std::streambuf* console_;
};

}  // namespace

void install_capture() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The dispatchers are never destroyed: threads left running at exit may
    // still write, and the streams flush at exit.
    std::cout.rdbuf(new DispatchBuffer(std::cout.rdbuf()));
    std::cerr.rdbuf(new DispatchBuffer(std::cerr.rdbuf()));
    std::clog.rdbuf(new DispatchBuffer(std::clog.rdbuf()));
  });
}

ScopedCapture::ScopedCapture(CaptureSink* sink) : previous_(t_capture) { t_capture = sink; }

ScopedCapture::~ScopedCapture() { t_capture = previous_; }

}  // namespace casework::exec
