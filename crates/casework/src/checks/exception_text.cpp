// Caught exceptions in words: demangled type names and what().
#include "checks/exception_text.hpp"

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define CASEWORK_HAS_CXXABI 1
#endif

namespace casework::checks {

std::string readable_type(const std::type_info& type) {
#ifdef CASEWORK_HAS_CXXABI
  int status = 0;
  // __cxa_demangle() allocates its result with malloc(), so it has to be released with std::free()
  // rather than delete.
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // On a failed demangling the raw name from type_info is used instead.
  if (status == 0 && name) return name.get();
#endif
  return type.name();
}

ThrownText current_exception_text() {
  ThrownText text;
#ifdef CASEWORK_HAS_CXXABI
  // The type of the object thrown, whatever it derives from.
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    text.type = readable_type(*type);
  }
#endif
  // Rethrowing is how what() is reached; with no exception being handled this would call
  // std::terminate().
  try {
    throw;
  } catch (const std::exception& error) {
    if (text.type.empty()) text.type = readable_type(typeid(error));
    // A what() may give no text at all.
    const char* what = error.what();
    // A null what() still engages text.what, with an empty string; null_what alone tells the two
    // cases apart.
    text.what = what != nullptr ? std::string(what) : std::string();
    text.null_what = what == nullptr;
  } catch (...) {
    if (text.type.empty()) text.type = "an exception of unknown type";
  }
  return text;
}

std::string uncaught_message(std::string_view who) {
  const ThrownText thrown = current_exception_text();
  std::string message = "the ";
  message += who;
  message += " threw " + thrown.type;
  // Tested before thrown.what, which is also set for a null pointer and would end the message in
  // an empty text.
  if (thrown.null_what) return message + ", a std::exception whose what() is a null pointer";
  if (thrown.what) return message + ": " + *thrown.what;
  return message + " (not a std::exception)";
}

}  // namespace casework::checks
