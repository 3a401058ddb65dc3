// The report's own stream: the buffer and the stream in the classic locale.
#include "os/report_stream.hpp"

#include <locale>

#include "os/standard_output.hpp"

namespace casework::os {

ReportBuffer::ReportBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }

ReportBuffer::~ReportBuffer() { (void)drain(); }

bool ReportBuffer::drain() {
  const char* at = pbase();
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  // Resetting before the write drops the bytes even if it fails; `at` and `size` are taken first
  // because setp() moves pptr().
  setp(buffer_, buffer_ + sizeof buffer_);
  if (size == 0) return true;
  flush_c_stdout();
  return write_standard_output(at, size);
}

ReportBuffer::int_type ReportBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int ReportBuffer::sync() { return drain() ? 0 : -1; }

ReportStream::ReportStream() : std::ostream(nullptr) {
  // The base is built before `buffer_`, so it starts with no buffer and badbit set; rdbuf()
  // attaches the finished one and clears that state.
  rdbuf(&buffer_);
  imbue(std::locale::classic());
}

}  // namespace casework::os
