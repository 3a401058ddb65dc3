// The report's own stream on the standard output descriptor: no case can reach its state.
#pragma once

#include <ostream>
#include <streambuf>

namespace casework::os {

// Buffers the report and writes it straight to the standard output
// descriptor (or the report's own copy of it, keep_standard_output_for_report()).
// Whatever the C library's stdout holds is flushed first, so that
// what cases wrote there (without capture) keeps its place before the
// report's next piece. A write that fails leaves errno as the system set it.
class ReportBuffer final : public std::streambuf {
 public:
  ReportBuffer();
  ReportBuffer(const ReportBuffer&) = delete;
  ReportBuffer& operator=(const ReportBuffer&) = delete;
  ~ReportBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool drain();
  char buffer_[4096];
};

// The stream the harness writes its report through: its own buffer, error
// state and formatting, in the classic locale. std::cout's state (a replaced
// buffer, std::hex, a locale, badbit), which cases can change, does not
// reach it.
class ReportStream final : public std::ostream {
 public:
  ReportStream();

 private:
  ReportBuffer buffer_;
};

}  // namespace casework::os
