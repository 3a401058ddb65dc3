// Fault texts: the plain-words message of each kind of crash, and the last-resort line.
#include "os/fault_text.hpp"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "casework/casework.hpp"

namespace fault_text {
namespace {

using namespace casework::os;

// Fills fault records by hand, with no real crash, and compares the two texts made from them:
// case_message() for a fault inside a case, and the last-resort line for one on a thread outside
// the cases. The kind decides which other fields matter: the code for signals and exceptions, the
// detail for a timeout or a standard exception. set_detail() copies the text without its ending
// null and checks no bound, so the text must fit in kDetailCapacity.
void set_detail(FaultRecord& fault, const char* text) {
  fault.detail_size = std::strlen(text);
  std::memcpy(fault.detail, text, fault.detail_size);
}

std::string last_resort_line(const FaultRecord& fault) {
  // Room for the longest detail plus 256 bytes for the fixed words around it; a text that doesn't
  // fit is cut, which would make the comparisons fail. The returned string copies the view,
  // because the storage ends with this function.
  char storage[FaultRecord::kDetailCapacity + 256];
  FaultText out(storage);
  write_last_resort_line(out, fault);
  return std::string(out.view());
}

TC(each_signal_is_named_with_its_number_and_meaning) {
  struct Row {
    int signal;
    std::string words;
  };
  const Row rows[] = {
      {SIGSEGV, "SIGSEGV, invalid memory access"},
#ifdef SIGBUS
      {SIGBUS, "SIGBUS, invalid memory access"},
#endif
      {SIGFPE, "SIGFPE, arithmetic error"},
      {SIGILL, "SIGILL, illegal instruction"},
  };
  for (const Row& row : rows) {
    FaultRecord fault;
    fault.kind = FaultKind::signal;
    // The expected text is built from the same constant, since signal numbers differ between
    // systems; SIGBUS, for one, is 7 on Linux for x86 and 10 on macOS.
    fault.code = static_cast<std::uint32_t>(row.signal);
    casework::soft::eq(
        case_message(fault),
        "the case crashed: signal " + std::to_string(row.signal) + " (" + row.words + ")");
  }
}

TC(segmentation_fault_reads_as_on_linux) {
  FaultRecord fault;
  fault.kind = FaultKind::signal;
  fault.code = SIGSEGV;
#ifdef __linux__
  casework::soft::eq(case_message(fault),
                     "the case crashed: signal 11 (SIGSEGV, invalid memory access)");
#else
  casework::soft::contains(case_message(fault), "(SIGSEGV, invalid memory access)");
#endif
}

TC(an_unknown_signal_is_given_by_number_only) {
  FaultRecord fault;
  fault.kind = FaultKind::signal;
  // A number without a known name leaves out the brackets altogether rather than showing them
  // empty.
  fault.code = 200;
  casework::soft::eq(case_message(fault), "the case crashed: signal 200");
}

TC(abort_stack_overflow_and_terminate) {
  FaultRecord aborted;
  aborted.kind = FaultKind::abort;
  aborted.code = SIGABRT;
  casework::soft::eq(case_message(aborted), "the case aborted (SIGABRT)");

  FaultRecord overflowed;
  overflowed.kind = FaultKind::stack_overflow;
  // A stack overflow arrives as SIGSEGV too, so the kind and not the code has to choose the
  // message.
  overflowed.code = SIGSEGV;
  casework::soft::eq(case_message(overflowed), "the case overflowed its stack");

  FaultRecord standard;
  standard.kind = FaultKind::terminate;
  standard.exception = FaultRecord::Exception::standard;
  // The quotes inside the detail come through as they are, without escaping.
  set_detail(standard, "bad \"thing\"");
  casework::soft::eq(case_message(standard), "std::terminate was called: bad \"thing\"");

  FaultRecord other;
  other.kind = FaultKind::terminate;
  other.exception = FaultRecord::Exception::other;
  casework::soft::eq(case_message(other),
                     "std::terminate was called: the active exception is not a std::exception");

  // The exception field keeps its default here, which has to mean that no exception was active.
  FaultRecord none;
  none.kind = FaultKind::terminate;
  casework::soft::eq(case_message(none), "std::terminate was called without an active exception");
}

TC(structured_exceptions_are_given_by_code_and_meaning) {
  struct Row {
    std::uint32_t code;
    std::string text;
  };
  // Codes are padded to eight hexadecimal digits, so 0xABCD shows as 0x0000ABCD, and a code
  // without a known meaning gets no brackets.
  const Row rows[] = {
      {0xC0000005u, "the case crashed: exception 0xC0000005 (access violation)"},
      {0xC000001Du, "the case crashed: exception 0xC000001D (illegal instruction)"},
      {0xC0000094u, "the case crashed: exception 0xC0000094 (integer division by zero)"},
      {0x80000002u, "the case crashed: exception 0x80000002 (misaligned memory access)"},
      {0x0000ABCDu, "the case crashed: exception 0x0000ABCD"},
  };
  for (const Row& row : rows) {
    FaultRecord fault;
    fault.kind = FaultKind::exception;
    fault.code = row.code;
    casework::soft::eq(case_message(fault), row.text);
  }
}

TC(a_thread_stopped_at_its_timeout_is_told_by_the_timeout) {
  FaultRecord stopped;
  stopped.kind = FaultKind::timeout;
  // The detail holds the limit as text already formatted, and the message adds only the unit.
  set_detail(stopped, "2.5");
  casework::soft::eq(case_message(stopped), "the case did not finish within 2.5 s");
  // The last-resort line leaves the 2.5 s out, although the record still holds it.
  casework::soft::eq(last_resort_line(stopped),
                     "error: a thread outside the cases ran past its timeout; the run ends here\n");
}

// The words for the fault match those of case_message(), but the line names a thread outside the
// cases and adds that the run ends. It also ends in a newline, which case_message() does not add.
TC(the_last_resort_line_says_what_ended_the_run) {
  FaultRecord segv;
  segv.kind = FaultKind::signal;
  segv.code = SIGSEGV;
  casework::soft::eq(last_resort_line(segv),
                     "error: a thread outside the cases crashed: signal " +
                         std::to_string(SIGSEGV) +
                         " (SIGSEGV, invalid memory access); the run ends here\n");
  FaultRecord aborted;
  aborted.kind = FaultKind::abort;
  aborted.code = SIGABRT;
  casework::soft::eq(last_resort_line(aborted),
                     "error: a thread outside the cases aborted (SIGABRT); the run ends here\n");
  FaultRecord terminated;
  terminated.kind = FaultKind::terminate;
  terminated.exception = FaultRecord::Exception::standard;
  set_detail(terminated, "oops");
  casework::soft::eq(
      last_resort_line(terminated),
      "error: a thread outside the cases ended: std::terminate was called: oops; the run "
      "ends here\n");
}

TC(text_that_does_not_fit_is_cut_at_the_end_of_the_storage) {
  // "abc" and "12345" fill the eight bytes exactly, so "more" finds no room and is dropped without
  // harming what is already there.
  char storage[8];
  FaultText out(storage);
  out << "abc";
  out.decimal(12345);
  out << "more";
  casework::soft::eq(out.view(), "abc12345");
  // Exactly the ten characters of "0x" and eight digits. No ending null is stored, so the text has
  // to be read through view(), which knows its length.
  char hex[10];
  FaultText code(hex);
  code.hex32(0xC00000FDu);
  casework::soft::eq(code.view(), "0xC00000FD");
  char zero[4];
  FaultText digits(zero);
  // Zero needs a digit of its own: a loop that takes digits off until nothing is left would write
  // none.
  digits.decimal(0);
  casework::soft::eq(digits.view(), "0");
}

TC(a_long_exception_text_is_kept_up_to_the_records_capacity) {
  FaultRecord fault;
  fault.kind = FaultKind::terminate;
  fault.exception = FaultRecord::Exception::standard;
  // The detail is filled to its last byte with no null after it, so the message must go by
  // detail_size; reading on to a null would run past the array.
  fault.detail_size = FaultRecord::kDetailCapacity;
  std::memset(fault.detail, 'x', fault.detail_size);
  casework::soft::eq(case_message(fault), "std::terminate was called: " +
                                              std::string(FaultRecord::kDetailCapacity, 'x'));
}

}  // namespace
}  // namespace fault_text
