// What a caught exception is, in words: its type as its source writes it, and its what().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

namespace casework::checks {

// The name of a type as its source writes it, where the runtime can tell.
[[nodiscard]] std::string readable_type(const std::type_info& type);

struct ThrownText {
  std::string type;                 // "std::runtime_error", "int"
  std::optional<std::string> what;  // a std::exception's what()
  bool null_what = false;           // that what() gave a null pointer
};

// Only inside a catch handler: the exception being handled.
[[nodiscard]] ThrownText current_exception_text();

// Only inside a catch handler: "the <who> threw std::runtime_error: <what()>",
// or, for what is not a std::exception, "the <who> threw int (not a std::exception)".
[[nodiscard]] std::string uncaught_message(std::string_view who);

}  // namespace casework::checks
