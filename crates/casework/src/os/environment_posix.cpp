// The process environment on POSIX systems: getenv, UTF-8 values only.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "casework/detail/environment.hpp"
#include "lifetime/no_destructor.hpp"
#include "text/utf8.hpp"

namespace casework {
namespace {

// Looks variables up with getenv behind the Environment interface, through one object built on
// first use. An unset variable and a value that is not valid UTF-8 both come back as nullopt, so
// callers cannot tell them apart.
class ProcessEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    // getenv needs a terminated name, which a string_view does not promise.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    if (!text::is_valid_utf8(text)) return std::nullopt;
    return text;
  }
};

}  // namespace

const Environment& process_environment() {
  static lifetime::NoDestructor<ProcessEnvironment> env;
  return *env;
}

}  // namespace casework
