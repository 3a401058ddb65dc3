// TC(): defines a case body together with its descriptor, spans taken from the source.
#pragma once

#include <cstddef>
#include <optional>
#include <source_location>
#include <string_view>

#include "casework/case.hpp"

namespace casework {

// Modifiers that TC() takes after the name.
struct KindModifier {
  CaseKind kind;
};
inline constexpr KindModifier unit{CaseKind::unit};
inline constexpr KindModifier integration{CaseKind::integration};
inline constexpr KindModifier example{CaseKind::example};

struct IgnoreModifier {
  std::optional<std::string_view> message;
  constexpr IgnoreModifier operator()(std::string_view why) const { return {why}; }
};
inline constexpr IgnoreModifier ignore{};

struct ShouldFailModifier {
  std::optional<std::string_view> required_message;
  constexpr ShouldFailModifier operator()(std::string_view text) const { return {text}; }
};
inline constexpr ShouldFailModifier should_fail{};

struct BenchmarkModifier {};
inline constexpr BenchmarkModifier benchmark{};

namespace detail {

constexpr void apply(Case& c, KindModifier m) { c.kind = m.kind; }
constexpr void apply(Case& c, IgnoreModifier m) {
  c.ignore = true;
  c.ignore_message = m.message;
}
constexpr void apply(Case& c, ShouldFailModifier m) {
  c.expected_failure = ExpectedFailure{true, m.required_message};
}
constexpr void apply(Case& c, BenchmarkModifier) { c.bench = true; }

// One character of a source path, with the host's separator.
constexpr char host_separator(char c) {
#ifdef _WIN32
  return c == '/' ? '\\' : c;
#else
  return c;
#endif
}

template <std::size_t N>
struct HostPath {
  char text[N];
  [[nodiscard]] constexpr const char* data() const { return text; }
  [[nodiscard]] constexpr std::size_t size() const { return N; }
};

// The source path with the host's separator, as a constant of the program.
template <std::size_t N>
constexpr HostPath<N> host_path(const char (&path)[N]) {
  HostPath<N> out{};
  for (std::size_t i = 0; i < N; ++i) out.text[i] = host_separator(path[i]);
  return out;
}

// Records `c`, which must live as long as the program (registered_cases() in
// registry.hpp gives them all). TC() calls it from a static object beside each
// descriptor.
void register_case(const Case& c);

struct CaseRegistration {
  explicit CaseRegistration(const Case& c) { register_case(c); }
};

template <class... Modifiers>
constexpr Case define_case(std::string_view name, std::string_view path, std::source_location at,
                           std::size_t name_offset, CaseBody body, Modifiers... modifiers) {
  Case c;
  c.name = name;
  c.source_path = path;
  c.start_line = at.line();
  c.start_col = at.column() + name_offset;
  c.end_line = at.line();
  c.end_col = c.start_col + name.size();
  c.body = body;
  (apply(c, modifiers), ...);
  return c;
}

}  // namespace detail
}  // namespace casework

// TC(name[, modifiers...]) { body }
// Defines the case body and a constant `name` of type casework::Case whose
// span is the name as written here, and registers that constant at start-up
// (registered_cases()). Write the name directly after "TC(".
#define TC(name, ...)                                                                      \
  static void name##_case_body();                                                          \
  static constexpr auto name##_case_path = ::casework::detail::host_path(__FILE__);        \
  static constexpr ::casework::Case name = ::casework::detail::define_case(                \
      #name, ::std::string_view(name##_case_path.data(), name##_case_path.size() - 1),     \
      ::std::source_location::current(), sizeof("TC(") - 1,                                \
      &name##_case_body __VA_OPT__(, ) __VA_ARGS__);                                       \
  static const ::casework::detail::CaseRegistration name##_case_registration{name};        \
  static void name##_case_body()
