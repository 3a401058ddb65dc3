// Output capture through a dispatching stream buffer on the standard C++ streams.
#include "exec/capture.hpp"

#include <cstddef>
#include <ios>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace casework::exec {
namespace {

thread_local std::string* t_capture = nullptr;
thread_local bool t_lost = false;

// Adds to the capture buffer; when memory runs out the bytes are dropped and
// the loss remembered: a failing write would leave the shared stream, which
// the report goes to as well, in a failed state.
void append(std::string& buffer, const char* s, std::size_t n) {
  try {
    buffer.append(s, n);
  } catch (const std::bad_alloc&) {
    t_lost = true;
  } catch (const std::length_error&) {
    t_lost = true;
  }
}

// Unbuffered: every write reaches the dispatcher, which decides per thread.
class DispatchBuffer final : public std::streambuf {
 public:
  explicit DispatchBuffer(std::streambuf* console) : console_(console) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (std::string* buffer = t_capture) {
      const char c = traits_type::to_char_type(ch);
      append(*buffer, &c, 1);
      return ch;
    }
    return console_->sputc(traits_type::to_char_type(ch));
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (std::string* buffer = t_capture) {
      append(*buffer, s, static_cast<std::size_t>(n));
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
  // A function-local static rather than std::call_once: an exception (out of
  // memory) leaving a call_once callable unwinds through the C library, which
  // loads its unwinder on first use and ends the process when that fails.
  static const bool installed = [] {
    std::ostream* const streams[] = {&std::cout, &std::cerr, &std::clog};
    std::unique_ptr<DispatchBuffer> buffers[3];
    for (std::size_t i = 0; i < 3; ++i) {
      buffers[i] = std::make_unique<DispatchBuffer>(streams[i]->rdbuf());
    }
    // The dispatchers are never destroyed: threads left running at exit may
    // still write, and the streams flush at exit.
    for (std::size_t i = 0; i < 3; ++i) {
      // Setting a buffer clears the stream's state: a write that has failed
      // before must still be seen.
      const std::ios::iostate state = streams[i]->rdstate();
      streams[i]->rdbuf(buffers[i].release());
      streams[i]->setstate(state);
    }
    return true;
  }();
  (void)installed;
}

ScopedCapture::ScopedCapture(std::string* buffer) : previous_(t_capture), lost_before_(t_lost) {
  t_capture = buffer;
  t_lost = false;
}

ScopedCapture::~ScopedCapture() {
  t_capture = previous_;
  t_lost = lost_before_;
}

bool ScopedCapture::lost() const { return t_lost; }

}  // namespace casework::exec
