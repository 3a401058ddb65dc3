// A failed check: its message, the failure report on the thread's standard error, the unwinding.
#include "casework/checks.hpp"

#include <cstdlib>
#include <exception>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define CASEWORK_HAS_CXXABI 1
#endif
#if defined(__GLIBCXX__) && !defined(_WIN32)
#define CASEWORK_FORCED_UNWIND 1
#endif

#include "checks/check_failure.hpp"
#include "checks/failure_report.hpp"

namespace casework::detail {
namespace {

// Inlined into each fail_*(): the report then leaves out exactly the harness's
// two frames, report_failure() and the fail_*() that called it.
[[gnu::always_inline]] [[noreturn]] inline void report_and_unwind(std::string message,
                                                                  std::source_location at) {
  checks::report_failure(message, {at.file_name(), at.line(), at.column()});
  throw checks::CheckFailure{std::move(message)};
}

// The name of a type as its source writes it, where the runtime can tell.
std::string readable(const std::type_info& type) {
#ifdef CASEWORK_HAS_CXXABI
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  if (status == 0 && name) return name.get();
#endif
  return type.name();
}

std::string throws_head(std::string_view expected) {
  std::string out = "assertion `throws<";
  out += expected;
  out += ">(callable)` failed\n  thrown: ";
  return out;
}

}  // namespace

[[gnu::noinline]] void fail_check(std::string message, std::source_location at) {
  report_and_unwind(std::move(message), at);
}

[[gnu::noinline]] void fail_relation(std::string_view op, const std::string& left,
                                     const std::string& right, std::source_location at) {
  std::string message = "assertion `left ";
  message += op;
  message += " right` failed\n  left: ";
  message += left;
  message += "\n right: ";
  message += right;
  report_and_unwind(std::move(message), at);
}

[[gnu::noinline]] void fail_near(const std::string& left, const std::string& right,
                                 const std::string& tolerance, std::source_location at) {
  std::string message = "assertion `|left - right| <= tolerance` failed\n      left: ";
  message += left;
  message += "\n     right: ";
  message += right;
  message += "\n tolerance: ";
  message += tolerance;
  report_and_unwind(std::move(message), at);
}

[[gnu::noinline]] void fail_nothing_thrown(std::string_view expected, std::source_location at) {
  report_and_unwind(throws_head(expected) + "nothing", at);
}

[[gnu::noinline]] void fail_other_thrown(std::string_view expected, std::source_location at) {
  std::string message = throws_head(expected);
  try {
    throw;
  } catch (const checks::CheckFailure&) {
    throw;  // a check inside the callable failed: its report is written already
#ifdef CASEWORK_FORCED_UNWIND
  } catch (const abi::__forced_unwind&) {
    throw;  // thread cancellation must go on unwinding
#endif
  } catch (const std::exception& error) {
    message += readable(typeid(error));
    message += "\n    what: ";
    message += render_text(error.what());
#ifdef CASEWORK_HAS_CXXABI
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    message += type != nullptr ? readable(*type) : std::string("an exception of unknown type");
#else
  } catch (...) {
    message += "an exception of unknown type";
#endif
  }
  report_and_unwind(std::move(message), at);
}

[[gnu::noinline]] void fail_get(std::string_view label, const std::string& error,
                                std::source_location at) {
  std::string message(label);
  message += ": ";
  message += error;
  report_and_unwind(std::move(message), at);
}

}  // namespace casework::detail
