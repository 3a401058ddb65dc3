// Cases per row and per type as start-up expands them: names, spans, bodies, rows, labels.
#include "exec/families.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "casework/define.hpp"

namespace casework::exec {
namespace {

// Rows of this type are labelled by the `name` field, so `{"one", 1}` in case `named` becomes
// `named::one`.
struct Named {
  std::string_view name;
  int value;
};
struct Labelled {
  const char* label;
};
// With neither a name nor a label to read, rows of this type fall back to their index: `plain::0`,
// `plain::1`, `plain::2`.
struct Plain {
  int value;
};

constexpr Named kNamed[] = {{"one", 1}, {"two", 2}};
// The empty second label is deliberate: row 1 must be refused, while row 0 with `x` draws no
// error.
constexpr Labelled kLabelled[] = {{"x"}, {""}};
const std::vector<Plain> kPlain = {{5}, {6}, {7}};
const std::map<int, std::string> kMap = {{1, "a"}, {2, "b"}};

// Written by `sized<T>` and overwritten on each call, so a test has to read it right after running
// the body it checks.
int g_seen = 0;

template <class T>
void sized() {
  g_seen = static_cast<int>(sizeof(T));
}

// Turns a type into a body. T appears in no parameter, so it cannot be deduced and must be given
// explicitly; each T yields a different function pointer.
struct BodyFor {
  template <class T>
  constexpr CaseBody operator()() const {
    return &sized<T>;
  }
};

void plain_body() {}

// Builds a case by hand, then applies the modifiers from left to right. With no modifiers the case
// stays as it is, as with `single`.
template <class... Modifiers>
constexpr Case family_case(std::string_view name, Modifiers... modifiers) {
  Case c;
  c.name = name;
  c.source_path = "t.cpp";
  c.start_line = 3;
  c.start_col = 4;
  c.end_line = 3;
  // The span covers exactly the unexpanded name: `named` runs from column 4 to column 9.
  c.end_col = 4 + name.size();
  c.body = &plain_body;
  (detail::apply_with(c, BodyFor{}, modifiers), ...);
  return c;
}

std::vector<std::string> names_of(const std::vector<Case>& cases) {
  std::vector<std::string> names;
  for (const Case& c : cases) names.emplace_back(c.name);
  return names;
}

TEST(Families, RowsAreLabelledByNameLabelFunctionOrIndex) {
  // The parameter spells out the map's own element type, const key included; with a plain `int`
  // key each call would bind to a converted copy.
  const auto by_function = rows(kMap, [](const std::pair<const int, std::string>& row) {
    return row.second + "!";
  });
  const Case table[] = {family_case("named", rows(kNamed)), family_case("plain", rows(kPlain)),
                        family_case("single"), family_case("keyed", by_function)};
  // Results keep table order, so index 3 below is `plain::1`: two `named` rows come first, then
  // `plain::0`.
  const auto expanded = expand_families(table);
  ASSERT_TRUE(expanded) << expanded.error();
  EXPECT_EQ(names_of(*expanded),
            (std::vector<std::string>{"named::one", "named::two", "plain::0", "plain::1",
                                      "plain::2", "single", "keyed::a!", "keyed::b!"}));
  for (const Case& c : *expanded) {
    EXPECT_EQ(c.start_line, 3u);
    // Expansion must leave the span on the base name: `named::one` still measures 5, the position
    // of its first `::`.
    EXPECT_EQ(c.end_col - c.start_col, c.name.find("::") == std::string_view::npos
                                           ? c.name.size()
                                           : c.name.find("::"));
    EXPECT_EQ(c.body, &plain_body);
  }
  // Rows of one case share a body, so `member` tells them apart, and `rows` must point at the
  // original container rather than a copy.
  EXPECT_EQ((*expanded)[3].member, 1u);
  EXPECT_EQ((*expanded)[3].rows, &kPlain);
}

TEST(Families, EachTypeHasItsOwnBodyAndReadableName) {
  const Case table[] = {family_case("sized", types<char, std::string, std::vector<int>>)};
  const auto expanded = expand_families(table);
  ASSERT_TRUE(expanded) << expanded.error();
  EXPECT_EQ(names_of(*expanded), (std::vector<std::string>{"sized::char", "sized::std::string",
                                                           "sized::std::vector<int>"}));
  (*expanded)[0].body();
  // `sizeof(char)` is 1 by definition, so this shows that the first body was made for `char`.
  EXPECT_EQ(g_seen, 1);
  (*expanded)[1].body();
  EXPECT_EQ(g_seen, static_cast<int>(sizeof(std::string)));
}

TEST(Families, EmptyAndRepeatedLabelsAreRefusedWithTheCasesLocation) {
  const Case table[] = {family_case("labelled", rows(kLabelled)),
                        family_case("twice", types<int, long, int, long>)};
  const auto expanded = expand_families(table);
  ASSERT_FALSE(expanded);
  // One bad case does not hide the next: both are reported, in table order, with one line for each
  // repeated label listing every index that has it.
  EXPECT_EQ(expanded.error(),
            "error: row 1 of case `labelled` at t.cpp:3 has an empty label\n"
            "error: types 0, 2 of case `twice` at t.cpp:3 have the same label `int`\n"
            "error: types 1, 3 of case `twice` at t.cpp:3 have the same label `long`\n");
}

TEST(Families, ACaseInsideANamespaceIsNamedWithItsPath) {
  const auto named = [](const char* scope) {
    Case c;
    c.name = "trim";
    c.scope = scope;
    const Case table[] = {c};
    // The name is copied into a string before the temporary result of `qualify_names` is
    // destroyed.
    return std::string(qualify_names(table).front().name);
  };
  EXPECT_EQ(named("constexpr const char* text::trim_case_scope()"), "text::trim");
  EXPECT_EQ(named("constexpr const char* a::b::trim_case_scope()"), "a::b::trim");
  EXPECT_EQ(named("constexpr const char* trim_case_scope()"), "trim");
  // GCC writes unnamed namespaces as `{anonymous}` and Clang as `(anonymous namespace)`; both are
  // dropped from the path wherever they occur, and the named parts around them stay.
  EXPECT_EQ(named("constexpr const char* {anonymous}::trim_case_scope()"), "trim");
  EXPECT_EQ(named("constexpr const char* text::{anonymous}::inner::trim_case_scope()"),
            "text::inner::trim");
  EXPECT_EQ(named("constexpr const char* (anonymous namespace)::text::trim_case_scope()"),
            "text::trim");
  // A null scope leaves the name unqualified.
  EXPECT_EQ(named(nullptr), "trim");
}

TEST(Families, ReadableTypeNames) {
  EXPECT_EQ(detail::readable_type_name("const char* f() [with T = std::__cxx11::basic_string<char>]"),
            "std::string");
  // The string type is also shortened inside template arguments, and the space in `> >` goes with
  // it.
  EXPECT_EQ(detail::readable_type_name(
                "const char* f() [with T = std::map<int, std::__cxx11::basic_string<char> >]"),
            "std::map<int, std::string>");
  // Clang's form of the signature has `[T = ` where GCC's has `[with T = `.
  EXPECT_EQ(detail::readable_type_name("const char* f() [T = std::basic_string_view<char>]"),
            "std::string_view");
}

}  // namespace
}  // namespace casework::exec
