// TC(): defines a case body together with its descriptor, spans taken from the source.
#pragma once

#include <cstddef>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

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

// A case per row: TC(name, casework::rows(table)) is one case per row of
// `table` (an array or another range of rows that lives as long as the
// program), named "name::LABEL". The label is the row's `name` or `label`
// member, or what `label(row)` returns when a lambda without captures is
// given (casework::rows(table, label)), or the row itself in a table of whole
// numbers, else the row's index. The body reads its row with
// casework::row(table).
template <class Table, class Label>
struct RowsModifier {
  const Table* table;
};

struct IndexLabel {};

template <class Table>
constexpr RowsModifier<Table, IndexLabel> rows(const Table& table) {
  return {&table};
}

// `label` is a lambda without captures (or another empty callable type) that
// takes a row and returns its label, as a std::string or what one is made
// from. A function pointer, which a plain function's name turns into, is
// refused: the label is worked out from the lambda's type alone.
template <class Table, class Label>
requires std::is_empty_v<Label> || std::is_pointer_v<Label>
constexpr auto rows(const Table& table, Label /*label*/) {
  if constexpr (std::is_pointer_v<Label>) {
    static_assert(!std::is_pointer_v<Label>,
                  "casework::rows(): give the label function as a lambda without captures");
  }
  return RowsModifier<Table, Label>{&table};
}

// A case per type: TC(name, casework::types<int, std::string>) is one case per
// type, named "name::TYPE" ("name::int", "name::std::string"); in the body the
// type is `CaseType`. casework::type_label<T> gives a type a label of your own.
template <class... Types>
struct TypesModifier {};

template <class... Types>
inline constexpr TypesModifier<Types...> types{};

template <class T>
inline constexpr std::string_view type_label{};

namespace detail {

// What the harness asks a case over rows or types when it starts: how many
// members, the label of each, and the body of each (null: the case's own).
struct CaseFamily {
  std::size_t (*count)(const void* rows);
  std::string (*label)(const void* rows, std::size_t member);
  CaseBody (*body)(std::size_t member);
};

// The member that the calling thread's case is, after checking that the case
// is a row of `rows`; fails the check otherwise.
[[nodiscard]] std::size_t current_row(const void* rows, std::source_location at);

// "int", "std::string": a type's name from a signature that names it.
[[nodiscard]] std::string readable_type_name(std::string_view signature);

template <class T>
constexpr const char* type_signature() {
  return std::source_location::current().function_name();
}

template <class T>
std::string member_type_name() {
  if constexpr (!type_label<T>.empty()) {
    return std::string(type_label<T>);
  } else {
    return readable_type_name(type_signature<T>());
  }
}

// The row's `name` or `label` member, the row itself when it is a whole
// number, else its index.
template <class Row>
std::string row_label(const Row& row, std::size_t member) {
  if constexpr (requires { std::string_view(row.name); }) {
    return std::string(std::string_view(row.name));
  } else if constexpr (requires { std::string_view(row.label); }) {
    return std::string(std::string_view(row.label));
  } else if constexpr (std::is_integral_v<Row> && !std::is_same_v<Row, bool> &&
                       !std::is_same_v<Row, char>) {
    return std::to_string(row);
  } else {
    return std::to_string(member);
  }
}

template <class Table>
const auto& nth_row(const Table& table, std::size_t member) {
  std::size_t index = 0;
  for (const auto& row : table) {
    if (index++ == member) return row;
  }
  return *std::begin(table);  // not reached: the harness asks only for members it counted
}

template <class Table, class Label>
struct RowFamily {
  static std::size_t count(const void* rows) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& row : *static_cast<const Table*>(rows)) ++n;
    return n;
  }
  static std::string label(const void* rows, std::size_t member) {
    const auto& row = nth_row(*static_cast<const Table*>(rows), member);
    if constexpr (std::is_same_v<Label, IndexLabel>) {
      return row_label(row, member);
    } else {
      return std::string(Label{}(row));
    }
  }
  static constexpr CaseFamily family{&count, &label, nullptr};
};

template <class BodyFor, class... Types>
struct TypeFamily {
  static constexpr CaseBody bodies[] = {BodyFor{}.template operator()<Types>()...};
  static std::size_t count(const void* /*rows*/) { return sizeof...(Types); }
  static std::string label(const void* /*rows*/, std::size_t member) {
    const std::string names[] = {member_type_name<Types>()...};
    return names[member];
  }
  static CaseBody body(std::size_t member) { return bodies[member]; }
  static constexpr CaseFamily family{&count, &label, &body};
};

constexpr void apply(Case& c, KindModifier m) { c.kind = m.kind; }
constexpr void apply(Case& c, IgnoreModifier m) {
  c.ignore = true;
  c.ignore_message = m.message;
}
constexpr void apply(Case& c, ShouldFailModifier m) {
  c.expected_failure = ExpectedFailure{true, m.required_message};
}
constexpr void apply(Case& c, BenchmarkModifier) { c.bench = true; }
template <class Table, class Label>
constexpr void apply(Case& c, RowsModifier<Table, Label> m) {
  c.family = &RowFamily<Table, Label>::family;
  c.rows = m.table;
}

template <class Modifier>
inline constexpr bool is_types = false;
template <class... Types>
inline constexpr bool is_types<TypesModifier<Types...>> = true;

template <class BodyFor, class Modifier>
constexpr void apply_with(Case& c, BodyFor /*body_for*/, Modifier m) {
  apply(c, m);
}
template <class BodyFor, class... Types>
constexpr void apply_with(Case& c, BodyFor /*body_for*/, TypesModifier<Types...> /*m*/) {
  static_assert(sizeof...(Types) > 0, "casework::types<>: name at least one type");
  c.family = &TypeFamily<BodyFor, Types...>::family;
  c.body = TypeFamily<BodyFor, Types...>::bodies[0];
}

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

// `body_for` gives the body for a type: `CaseType` in the body; void unless
// the case is over a list of types. The span is the name as written.
// `scope` is the signature of a function declared beside the TC(): the
// harness names the case with its namespace path when it starts.
template <class BodyFor, class... Modifiers>
constexpr Case define_case(std::string_view name, const char* scope, std::string_view path,
                           std::source_location at, std::size_t name_offset, BodyFor body_for,
                           Modifiers... modifiers) {
  Case c;
  c.name = name;
  c.scope = scope;
  c.source_path = path;
  c.start_line = at.line();
  c.start_col = at.column() + name_offset;
  c.end_line = at.line();
  c.end_col = c.start_col + name.size();
  if constexpr (!(is_types<Modifiers> || ...)) c.body = body_for.template operator()<void>();
  (apply_with(c, body_for, modifiers), ...);
  return c;
}

}  // namespace detail

// The row of the running case, a case per row of `table` (see rows()); stops
// the body when the case is not one.
template <class Table>
[[nodiscard]] const auto& row(const Table& table,
                              std::source_location at = std::source_location::current()) {
  return detail::nth_row(table, detail::current_row(&table, at));
}

}  // namespace casework

// The constants that TC() defines sit in a namespace `tc` of the TC()'s own
// namespace; at global scope (and in unnamed namespaces) they are found by
// their bare names, as if declared there.
namespace tc {}
using namespace tc;  // NOLINT(google-global-names-in-headers)
namespace {
namespace tc {}
using namespace tc;  // NOLINT(google-build-using-namespace)
}  // namespace

// TC(name[, modifiers...]) { body }
// Defines the case body and a constant `tc::name` of type casework::Case whose
// span is the name as written here, and registers that constant at start-up
// (registered_cases()). Write the name directly after "TC(". Inside a named
// namespace the case is named with the namespace path ("text::trim") and
// `name` itself is left free for the code under test; a static table refers
// to the case as `text::tc::trim`.
#define TC(name, ...)                                                               \
  template <class CaseType>                                                         \
  static void name##_case_body();                                                   \
  static constexpr const char* name##_case_scope() {                                \
    return ::std::source_location::current().function_name();                       \
  }                                                                                 \
  namespace tc {                                                                    \
  static constexpr auto name##_case_path = ::casework::detail::host_path(__FILE__); \
  static constexpr ::casework::Case name = ::casework::detail::define_case(         \
      #name, name##_case_scope(),                                                   \
      ::std::string_view(name##_case_path.data(), name##_case_path.size() - 1),     \
      ::std::source_location::current(), sizeof("TC(") - 1,                         \
      []<class CaseType>() -> ::casework::CaseBody {                                \
        return &name##_case_body<CaseType>;                                         \
      } __VA_OPT__(, ) __VA_ARGS__);                                                \
  static const ::casework::detail::CaseRegistration name##_case_registration{name}; \
  }                                                                                 \
  template <class CaseType>                                                         \
  static void name##_case_body()
