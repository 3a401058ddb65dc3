// Cases per row and per type as start-up expands them: names, spans, bodies, rows, labels.
#include "run/families.hpp"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "casework/casework.hpp"

namespace families {
namespace {

using namespace casework;
using namespace casework::run;

struct Named {
  std::string_view name;
  int value;
};
struct Labelled {
  const char* label;
};
// It has neither a name nor a label, so its rows are labelled by index, as in "plain::0".
struct Plain {
  int value;
};

constexpr Named kNamed[] = {{"one", 1}, {"two", 2}};
constexpr Labelled kLabelled[] = {{"x"}, {""}};
const std::vector<Plain> kPlain = {{5}, {6}, {7}};
const std::map<int, std::string> kMap = {{1, "a"}, {2, "b"}};

// The last body of sized() to run leaves its size here, so read it before another one runs.
int g_seen = 0;

template <class T>
void sized() {
  g_seen = static_cast<int>(sizeof(T));
}

// Supplies the body for each type of a types<...> family; cases without types keep plain_body.
struct BodyFor {
  template <class T>
  constexpr CaseBody operator()() const {
    return &sized<T>;
  }
};

void plain_body() {}

// The modifiers are applied last, from left to right, on a case that is already filled in, so they
// can replace its body. With none, the fold is empty and the case stays single.
template <class... Modifiers>
constexpr Case family_case(std::string_view name, Modifiers... modifiers) {
  Case c;
  c.name = name;
  c.source_path = "t.cpp";
  c.start_line = 3;
  c.start_col = 4;
  c.end_line = 3;
  // The span covers the name alone: "named" runs from column 4 to 9.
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

TC(rows_are_labelled_by_name_label_function_or_index) {
  // A map's pair has neither a name nor a label, so a function makes the label: row {1, "a"} gives
  // "keyed::a!".
  const auto by_function =
      rows(kMap, [](const std::pair<const int, std::string>& row) { return row.second + "!"; });
  const Case table[] = {family_case("named", rows(kNamed)), family_case("plain", rows(kPlain)),
                        family_case("single"), family_case("keyed", by_function)};
  std::vector<Case> expanded;
  casework::get(expanded, expand_families(table), "expand_families");
  casework::soft::eq(names_of(expanded),
                     (std::vector<std::string>{"named::one", "named::two", "plain::0", "plain::1",
                                               "plain::2", "single", "keyed::a!", "keyed::b!"}));
  for (const Case& c : expanded) {
    casework::soft::eq(c.start_line, 3u);
    // Expansion lengthens the name but not the span: "named::one" still covers the five columns of
    // "named", the part before "::".
    casework::soft::eq(c.end_col - c.start_col, c.name.find("::") == std::string_view::npos
                                                    ? c.name.size()
                                                    : c.name.find("::"));
    casework::soft::eq(c.body, &plain_body);
  }
  // Index 3 is "plain::1", after two named rows and "plain::0"; `member` counts within the family,
  // hence 1.
  casework::soft::eq(expanded[3].member, 1u);
  // The case points at the table itself and not at a copy, so a table must outlive the cases
  // expanded from it.
  casework::soft::eq(expanded[3].rows, &kPlain);
}

TC(each_type_has_its_own_body_and_readable_name) {
  const Case table[] = {family_case("sized", types<char, std::string, std::vector<int>>)};
  std::vector<Case> expanded;
  casework::get(expanded, expand_families(table), "expand_families");
  casework::soft::eq(
      names_of(expanded),
      (std::vector<std::string>{"sized::char", "sized::std::string", "sized::std::vector<int>"}));
  // Running the body shows which instantiation it is: sized<char> stores 1, the next one the size
  // of std::string.
  expanded[0].body();
  casework::soft::eq(g_seen, 1);
  expanded[1].body();
  casework::soft::eq(g_seen, static_cast<int>(sizeof(std::string)));
}

TC(empty_and_repeated_labels_are_refused_with_the_cases_location) {
  const Case table[] = {family_case("labelled", rows(kLabelled)),
                        family_case("twice", types<int, long, int, long>)};
  // Both families are at fault, and the expected text names both: expansion gathers the errors of
  // the whole table and does not stop at the first. Equal labels are grouped, so int at positions
  // 0 and 2 gives one line.
  const auto expanded = expand_families(table);
  // This check comes before error() is read, since there is an error only when there is no value.
  casework::eq(expanded.has_value(), false);
  casework::soft::eq(expanded.error(),
                     "error: row 1 of case `labelled` at t.cpp:3 has an empty label\n"
                     "error: types 0, 2 of case `twice` at t.cpp:3 have the same label `int`\n"
                     "error: types 1, 3 of case `twice` at t.cpp:3 have the same label `long`\n");
}

// An empty label is refused wherever its row stands: first, between two,
// last, alone.
TC(an_empty_label_is_refused_at_any_row) {
  constexpr Labelled kFirst[] = {{""}, {"x"}};
  constexpr Labelled kBetween[] = {{"x"}, {""}, {"y"}};
  constexpr Labelled kAlone[] = {{""}};
  const Case table[] = {family_case("first", rows(kFirst)), family_case("between", rows(kBetween)),
                        family_case("last", rows(kLabelled)), family_case("alone", rows(kAlone))};
  const auto expanded = expand_families(table);
  casework::eq(expanded.has_value(), false);
  casework::soft::eq(expanded.error(),
                     "error: row 0 of case `first` at t.cpp:3 has an empty label\n"
                     "error: row 1 of case `between` at t.cpp:3 has an empty label\n"
                     "error: row 1 of case `last` at t.cpp:3 has an empty label\n"
                     "error: row 0 of case `alone` at t.cpp:3 has an empty label\n");
}

// A label becomes part of a case name: one with a control character is
// refused, shown escaped; the case's name in the message has none (the table
// check has seen to that).
TC(labels_with_control_characters_are_refused_with_the_label_escaped) {
  // Row 0 is fine and has no message. The last label ends in the two bytes of U+009B, a single
  // control character, so it is shown as one escape and not as two bytes.
  constexpr Labelled kControls[] = {
      {"fine"}, {"clear \x1b[2J"}, {"two\nlines"}, {"del\x7f"}, {"c1 \xc2\x9b"}};
  // These labels are also equal, but the expected text has only the control character errors and
  // no line about a repeated label.
  constexpr Labelled kTwice[] = {{"esc\x1b"}, {"esc\x1b"}};
  const Case table[] = {family_case("controls", rows(kControls)),
                        family_case("twice", rows(kTwice))};
  const auto expanded = expand_families(table);
  casework::eq(expanded.has_value(), false);
  casework::soft::eq(
      expanded.error(),
      "error: row 1 of case `controls` at t.cpp:3 has a control character in its label "
      "`clear \\u{1b}[2J`\n"
      "error: row 2 of case `controls` at t.cpp:3 has a control character in its label "
      "`two\\nlines`\n"
      "error: row 3 of case `controls` at t.cpp:3 has a control character in its label "
      "`del\\u{7f}`\n"
      "error: row 4 of case `controls` at t.cpp:3 has a control character in its label "
      "`c1 \\u{9b}`\n"
      "error: row 0 of case `twice` at t.cpp:3 has a control character in its label "
      "`esc\\u{1b}`\n"
      "error: row 1 of case `twice` at t.cpp:3 has a control character in its label "
      "`esc\\u{1b}`\n");
}

TC(a_case_inside_a_namespace_is_named_with_its_path) {
  // Returns a copy of the qualified name. The scope text imitates what a compiler reports as a
  // function's signature; the namespaces before "trim_case_scope" become the path.
  const auto named = [](const char* scope) {
    Case c;
    c.name = "trim";
    c.scope = scope;
    const Case table[] = {c};
    return std::string(qualify_names(table).front().name);
  };
  casework::soft::eq(named("constexpr const char* text::trim_case_scope()"), "text::trim");
  casework::soft::eq(named("constexpr const char* a::b::trim_case_scope()"), "a::b::trim");
  casework::soft::eq(named("constexpr const char* trim_case_scope()"), "trim");
  // Unnamed namespaces drop out of the path, in the spelling of GCC here and of Clang further
  // down, wherever they stand among the named ones.
  casework::soft::eq(named("constexpr const char* {anonymous}::trim_case_scope()"), "trim");
  casework::soft::eq(named("constexpr const char* text::{anonymous}::inner::trim_case_scope()"),
                     "text::inner::trim");
  casework::soft::eq(named("constexpr const char* (anonymous namespace)::text::trim_case_scope()"),
                     "text::trim");
  // Without a scope the name stays as it is.
  casework::soft::eq(named(nullptr), "trim");
}

TC(tables_prepared_on_several_threads_at_once_keep_every_name) {
  // Each thread names its own cases in a namespace of its own; the names kept
  // for them must come back whole while the others keep theirs.
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  // Each thread writes only its own element, so no lock is needed, and the main thread reads them
  // after the joins.
  std::array<std::string, kThreads> wrong;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      // The case keeps a bare pointer into this string, so the string must live as long as the
      // case is used.
      const std::string scope =
          "constexpr const char* ns" + std::to_string(t) + "::trim_case_scope()";
      Case c = family_case("trim");
      c.scope = scope.c_str();
      const Case table[] = {c};
      // A thread stops at its first wrong name, which then appears in the failure message; an
      // empty string means that all rounds matched.
      for (int round = 0; round < kRounds && wrong[t].empty(); ++round) {
        const std::string name(qualify_names(table).front().name);
        if (name != "ns" + std::to_string(t) + "::trim") wrong[t] = name;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& name : wrong) casework::soft::eq(name, "");
}

TC(readable_type_names) {
  // The type is taken from the signature text, which GCC writes as "[with T = ...]" and Clang as
  // "[T = ...]".
  casework::soft::eq(
      detail::readable_type_name("const char* f() [with T = std::__cxx11::basic_string<char>]"),
      "std::string");
  // The shortening also reaches template arguments, and the space in "> >" goes: the result ends
  // in "std::string>".
  casework::soft::eq(
      detail::readable_type_name(
          "const char* f() [with T = std::map<int, std::__cxx11::basic_string<char> >]"),
      "std::map<int, std::string>");
  casework::soft::eq(
      detail::readable_type_name("const char* f() [T = std::basic_string_view<char>]"),
      "std::string_view");
}

}  // namespace
}  // namespace families
