// Output capture through a dispatching stream buffer on the standard C++ streams.
#include "exec/capture.hpp"

#include <ios>
#include <iostream>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace casework::exec {
namespace {

thread_local std::string* t_capture = nullptr;

// Unbuffered: every write reaches the dispatcher, which decides per thread.
class DispatchBuffer final : public std::streambuf {
 public:
  explicit DispatchBuffer(std::streambuf* console) : console_(console) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (std::string* buffer = t_capture) {
      buffer->push_back(traits_type::to_char_type(ch));
      return ch;
    }
    return console_->sputc(traits_type::to_char_type(ch));
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (std::string* buffer = t_capture) {
      buffer->append(s, static_cast<std::size_t>(n));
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
    for (std::ostream* stream : {&std::cout, &std::cerr, &std::clog}) {
      // Setting a buffer clears the stream's state: a write that has failed
      // before must still be seen.
      const std::ios::iostate state = stream->rdstate();
      stream->rdbuf(new DispatchBuffer(stream->rdbuf()));
      stream->setstate(state);
    }
  });
}

ScopedCapture::ScopedCapture(std::string* buffer) : previous_(t_capture) { t_capture = buffer; }

ScopedCapture::~ScopedCapture() { t_capture = previous_; }

}  // namespace casework::exec
