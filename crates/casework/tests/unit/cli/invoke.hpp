// Test helpers: run parse_invocation on words after the program name "prog".
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "casework/detail/environment.hpp"
#include "cli/invocation.hpp"

namespace casework::cli::testing {

inline Invocation invoke(std::vector<std::string> words, const Environment& env) {
  words.insert(words.begin(), "prog");
  return parse_invocation(words, env);
}

inline Invocation invoke(std::vector<std::string> words) {
  return invoke(std::move(words), FakeEnvironment{});
}

// What an invocation came to, for failure messages.
inline std::string describe(const Invocation& invocation) {
  if (const auto* e = std::get_if<UsageError>(&invocation)) return "usage error: " + e->message;
  if (const auto* e = std::get_if<SettingError>(&invocation)) return "setting error: " + e->message;
  if (std::holds_alternative<ShowHelp>(invocation)) return "help";
  return "resolved";
}

inline std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "[" : " [") + w + "]";
  return out;
}

}  // namespace casework::cli::testing
