// Fault texts, written without allocating so that a signal handler can use them.
#include "os/fault_text.hpp"

#include <csignal>

namespace casework::os {

// Builds the messages about faults in storage that the caller provides, so that the writers
// themselves allocate nothing. Text is appended piece by piece through FaultText, and whatever no
// longer fits is dropped silently. Both write_case_message() and write_last_resort_line() choose
// their words by the fault's kind and share write_cause() and write_terminate() for the details.
// Only the functions that return a std::string allocate, so those are for ordinary code and not
// for a handler.
FaultText& FaultText::operator<<(std::string_view text) {
  for (const char c : text) {
    if (size_ == storage_.size()) break;
    storage_[size_++] = c;
  }
  return *this;
}

FaultText& FaultText::decimal(std::uint64_t value) {
  // Twenty digits hold the greatest 64-bit value, 18446744073709551615.
  char kDigits[20];
  std::size_t n = 0;
  // The digits come out last first and are then appended from the end: 139 is stored as 9, 3, 1
  // and written as 139. The body runs once even for zero, which gives "0".
  do {
    kDigits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *this << std::string_view(&kDigits[--n], 1);
  return *this;
}

FaultText& FaultText::hex32(std::uint32_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  *this << "0x";
  // Goes from the highest four bits to the lowest, so eight digits are written, leading zeros
  // included: for 0xC0000005, shift 28 picks C and shift 0 picks 5.
  for (int shift = 28; shift >= 0; shift -= 4) {
    *this << kDigits.substr((value >> static_cast<unsigned>(shift)) & 0xFu, 1);
  }
  return *this;
}

SignalWords signal_words(int signal) {
  switch (signal) {
    case SIGSEGV:
      return {"SIGSEGV", "invalid memory access"};
#ifdef SIGBUS
    // Standard C++ does not define SIGBUS, hence the guard.
    case SIGBUS:
      return {"SIGBUS", "invalid memory access"};
#endif
    case SIGFPE:
      return {"SIGFPE", "arithmetic error"};
    case SIGILL:
      return {"SIGILL", "illegal instruction"};
    case SIGABRT:
      return {"SIGABRT", "abort"};
    default:
      // The empty name tells write_cause() to give the number alone.
      return {};
  }
}

// The codes are spelled out as numbers, so this needs no Windows header and compiles on POSIX
// systems too. An unknown code gives an empty text, and the message then shows just the code.
std::string_view exception_meaning(std::uint32_t code) {
  switch (code) {
    case 0xC0000005u:
      return "access violation";
    case 0xC0000006u:
      return "the memory could not be read in";
    case 0x80000002u:
      return "misaligned memory access";
    case 0xC000008Cu:
      return "array bounds exceeded";
    case 0xC00000FDu:
      return "stack overflow";
    case 0xC000001Du:
      return "illegal instruction";
    case 0xC0000096u:
      return "privileged instruction";
    case 0xC0000094u:
      return "integer division by zero";
    case 0xC0000095u:
      return "integer overflow";
    case 0xC000008Eu:
      return "floating-point division by zero";
    case 0xC0000090u:
      return "invalid floating-point operation";
    case 0xC0000091u:
      return "floating-point overflow";
    case 0xC0000093u:
      return "floating-point underflow";
    case 0xC000008Fu:
      return "inexact floating-point result";
    default:
      return {};
  }
}

namespace {

// "signal 11 (SIGSEGV, invalid memory access)" or "exception 0xC0000005 (access violation)".
void write_cause(FaultText& out, const FaultRecord& fault) {
  if (fault.kind == FaultKind::exception) {
    out << "exception ";
    out.hex32(fault.code);
    const std::string_view meaning = exception_meaning(fault.code);
    if (!meaning.empty()) out << " (" << meaning << ")";
    return;
  }
  out << "signal ";
  out.decimal(fault.code);
  const SignalWords words = signal_words(static_cast<int>(fault.code));
  if (!words.name.empty()) out << " (" << words.name << ", " << words.meaning << ")";
}

void write_terminate(FaultText& out, const FaultRecord& fault) {
  out << "std::terminate was called";
  switch (fault.exception) {
    case FaultRecord::Exception::none:
      out << " without an active exception";
      break;
    case FaultRecord::Exception::standard:
      out << ": " << fault.detail_text();
      break;
    case FaultRecord::Exception::other:
      out << ": the active exception is not a std::exception";
      break;
  }
}

}  // namespace

void write_case_message(FaultText& out, const FaultRecord& fault) {
  switch (fault.kind) {
    case FaultKind::signal:
    case FaultKind::exception:
      out << "the case crashed: ";
      write_cause(out, fault);
      break;
    case FaultKind::abort:
      out << "the case aborted (SIGABRT)";
      break;
    case FaultKind::stack_overflow:
      out << "the case overflowed its stack";
      break;
    case FaultKind::terminate:
      write_terminate(out, fault);
      break;
    case FaultKind::timeout:
      // For a timeout the detail holds the seconds as text, so "5" gives "the case did not finish
      // within 5 s".
      write_unfinished_within(out, fault.detail_text());
      break;
  }
}

void write_unfinished_within(FaultText& out, std::string_view seconds) {
  out << "the case did not finish within " << seconds << " s";
}

std::string unfinished_within(std::string_view seconds) {
  // The fixed words take 33 bytes, so 64 beyond the length of `seconds` leave room for the whole
  // sentence. The result copies only what was written, not the padding.
  std::string storage(seconds.size() + 64, '\0');
  FaultText out(storage);
  write_unfinished_within(out, seconds);
  return std::string(out.view());
}

std::string case_message(const FaultRecord& fault) {
  // The longest message is that of std::terminate: 27 bytes of words and a full detail of 480 make
  // 507, within the 608 here.
  char storage[FaultRecord::kDetailCapacity + 128];
  FaultText out(storage);
  write_case_message(out, fault);
  return std::string(out.view());
}

void write_last_resort_line(FaultText& out, const FaultRecord& fault) {
  out << "error: a thread outside the cases ";
  switch (fault.kind) {
    case FaultKind::signal:
    case FaultKind::exception:
      out << "crashed: ";
      write_cause(out, fault);
      break;
    case FaultKind::abort:
      out << "aborted (SIGABRT)";
      break;
    case FaultKind::stack_overflow:
      out << "overflowed its stack";
      break;
    case FaultKind::terminate:
      out << "ended: ";
      write_terminate(out, fault);
      break;
    case FaultKind::timeout:
      out << "ran past its timeout";
      break;
  }
  // The newline comes last, so it would be the first thing lost in a storage too small. With a
  // full detail the longest line takes 568 bytes, and last_resort() provides 736.
  out << "; the run ends here\n";
}

}  // namespace casework::os
