// Fault texts: what a crashed case's failure report and the last-resort line say, in plain words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "os/fault.hpp"

namespace casework::os {

// Fixed-size text that never allocates, for use inside a signal handler:
// what does not fit is cut off.
class FaultText {
 public:
  explicit FaultText(std::span<char> storage) : storage_(storage) {}
  FaultText& operator<<(std::string_view text);
  FaultText& decimal(std::uint64_t value);
  FaultText& hex32(std::uint32_t value);  // "0x" and eight upper-case digits
  [[nodiscard]] std::string_view view() const { return {storage_.data(), size_}; }

 private:
  std::span<char> storage_;
  std::size_t size_ = 0;
};

// The signal's name and what it means ("SIGSEGV", "invalid memory access");
// empty texts for a signal the harness does not handle.
struct SignalWords {
  std::string_view name;
  std::string_view meaning;
};
[[nodiscard]] SignalWords signal_words(int signal);

// What a structured exception code means ("access violation"); empty for
// codes the harness does not know.
[[nodiscard]] std::string_view exception_meaning(std::uint32_t code);

// The message of a crashed case's failure report, e.g.
// "the case crashed: signal 11 (SIGSEGV, invalid memory access)".
void write_case_message(FaultText& out, const FaultRecord& fault);
[[nodiscard]] std::string case_message(const FaultRecord& fault);

// What a case still running at its time limit of `seconds` (as the setting
// gave it) fails with: "the case did not finish within 0.5 s".
void write_unfinished_within(FaultText& out, std::string_view seconds);
[[nodiscard]] std::string unfinished_within(std::string_view seconds);

// The line that ends the process when a thread outside the cases faults.
void write_last_resort_line(FaultText& out, const FaultRecord& fault);

}  // namespace casework::os
