// The process environment on Windows: _wgetenv, converted to UTF-8.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "casework/detail/environment.hpp"
#include "lifetime/no_destructor.hpp"

namespace casework {
namespace {

// Looks variables up by wide name and hands their values back as UTF-8. The name goes through
// widen(), then _wgetenv, then the value through narrow(); a name or value that does not convert
// gives nullopt, just as an unset variable does.
std::optional<std::wstring> widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  // The first call only measures: with an explicit length and no output it returns the wide
  // characters needed, without a terminator. Two UTF-8 bytes that encode é give a size of 1.
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), size);
  return out;
}

// Unpaired surrogates are not valid text: the conversion refuses them.
std::optional<std::string> narrow(std::wstring_view text) {
  // The conversion fails on a length of zero, so without this an empty value would look like
  // invalid text.
  if (text.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), size, nullptr, nullptr);
  return out;
}

class ProcessEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    const auto wide_name = widen(name);
    if (!wide_name) return std::nullopt;
    const wchar_t* value = _wgetenv(wide_name->c_str());
    if (value == nullptr) return std::nullopt;
    return narrow(value);
  }
};

}  // namespace

const Environment& process_environment() {
  static lifetime::NoDestructor<ProcessEnvironment> env;
  return *env;
}

}  // namespace casework
