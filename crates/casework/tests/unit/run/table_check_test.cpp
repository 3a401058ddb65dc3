// check_table(): names with control characters, names used twice and TC()s missing from a table,
// with whole error texts.
#include "run/table_check.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"

namespace table_check {
namespace {

using namespace casework::run;
using casework::Case;
using casework::CaseBody;
using namespace std::string_view_literals;

void body_a() {}
void body_b() {}
void body_c() {}

Case make(std::string_view name, CaseBody body, std::string_view path, std::size_t line) {
  Case c;
  c.name = name;
  c.body = body;
  c.source_path = path;
  c.start_line = line;
  c.start_col = 4;
  c.end_line = line;
  c.end_col = 4 + name.size();
  return c;
}

const Case kA = make("alpha", body_a, "src/a.cpp", 10);
const Case kB = make("beta", body_b, "src/a.cpp", 20);
const Case kC = make("gamma", body_c, "src/c.cpp", 5);

Case with_name(Case c, std::string_view name) {
  c.name = name;
  return c;
}

Case ignored(Case c) {
  c.ignore = true;
  c.ignore_message = "later";
  return c;
}

struct Row {
  const char* label;
  std::vector<Case> table;
  std::vector<Case> registered;
  std::string error;  // empty: the table is fine
};

const std::string kMissingA =
    "error: case `alpha` at src/a.cpp:10 is defined with TC() but missing from the case table\n";
const std::string kMissingC =
    "error: case `gamma` at src/c.cpp:5 is defined with TC() but missing from the case table\n";

const Row kRows[] = {
    {"empty", {}, {}, ""},
    {"every case, table out of order", {kC, kA, kB}, {kA, kB, kC}, ""},
    {"cases that are no TC()", {kA, kB}, {}, ""},
    {"marks changed in the table", {ignored(kA), kB, kC}, {kA, kB, kC}, ""},
    {"one missing", {kB, kC}, {kA, kB, kC}, kMissingA},
    {"two missing", {kB}, {kA, kB, kC}, kMissingA + kMissingC},
    {"nothing but missing", {}, {kA, kC}, kMissingA + kMissingC},
    {"listed twice",
     {kA, kB, kA},
     {kA, kB},
     "error: more than one case is named `alpha`: src/a.cpp:10, src/a.cpp:10\n"},
    {"two bodies of one name, in table order",
     {kC, with_name(kB, "gamma"), kA, with_name(kA, "beta"), kB},
     {},
     "error: more than one case is named `beta`: src/a.cpp:10, src/a.cpp:20\n"
     "error: more than one case is named `gamma`: src/c.cpp:5, src/a.cpp:20\n"},
    {"three of one name",
     {kB, kB, kB},
     {},
     "error: more than one case is named `beta`: src/a.cpp:20, src/a.cpp:20, src/a.cpp:20\n"},
    // The name is held, but by another body: the TC() does not run.
    {"its name with another body", {with_name(kB, "alpha")}, {kA}, kMissingA},
    // Its body is held, under another name.
    {"its body under another name", {with_name(kA, "alpha2")}, {kA}, kMissingA},
    {"both at once",
     {kB, kB},
     {kA, kB},
     "error: more than one case is named `beta`: src/a.cpp:20, src/a.cpp:20\n" + kMissingA},
    // What a terminal acts on, and a line break that would forge a line of the
    // report or of the listing: in table order, each shown escaped.
    {"names with control characters",
     {with_name(kC, "title \x1b]0;x\x07"), kA, with_name(kB, "two\nlines: test")},
     {},
     "error: case `title \\u{1b}]0;x\\u{7}` at src/c.cpp:5 has a control character in its "
     "name\n"
     "error: case `two\\nlines: test` at src/a.cpp:20 has a control character in its name\n"},
    {"every kind of control character",
     {with_name(kA, "nul \0"sv), with_name(kA, "tab\t"), with_name(kA, "cr\r"),
      with_name(kA, "del \x7f"), with_name(kA, "c1 \xc2\x80"), with_name(kA, "c1 \xc2\x9f")},
     {},
     "error: case `nul \\0` at src/a.cpp:10 has a control character in its name\n"
     "error: case `tab\\t` at src/a.cpp:10 has a control character in its name\n"
     "error: case `cr\\r` at src/a.cpp:10 has a control character in its name\n"
     "error: case `del \\u{7f}` at src/a.cpp:10 has a control character in its name\n"
     "error: case `c1 \\u{80}` at src/a.cpp:10 has a control character in its name\n"
     "error: case `c1 \\u{9f}` at src/a.cpp:10 has a control character in its name\n"},
    // Next to the C1 controls, and bytes that are no UTF-8: names like any other.
    {"printable characters and broken bytes",
     {with_name(kA, "caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac"), with_name(kB, "broken \xff\x9b")},
     {},
     ""},
    // Refused twice over: the name is shown escaped in each error.
    {"a name with a control character twice",
     {with_name(kA, "esc\x1b"), with_name(kB, "esc\x1b")},
     {},
     "error: case `esc\\u{1b}` at src/a.cpp:10 has a control character in its name\n"
     "error: case `esc\\u{1b}` at src/a.cpp:20 has a control character in its name\n"
     "error: more than one case is named `esc\\u{1b}`: src/a.cpp:10, src/a.cpp:20\n"},
};

TC(names_used_twice_and_missing_cases, casework::rows(kRows)) {
  const Row& row = casework::row(kRows);
  const auto checked = check_table(row.table, row.registered);
  if (row.error.empty()) {
    casework::soft::check(checked.has_value(), checked ? std::string() : checked.error());
  } else {
    casework::eq(checked.has_value(), false);
    casework::soft::eq(checked.error(), row.error);
  }
}

// Two TC()s of one name in two files: the table holds one, the other is missing.
TC(two_registrations_of_one_name) {
  const Case other = make("alpha", body_c, "src/other.cpp", 3);
  const auto checked = check_table(std::vector<Case>{kA}, std::vector<Case>{kA, other});
  casework::eq(checked.has_value(), false);
  casework::soft::eq(checked.error(),
                     "error: case `alpha` at src/other.cpp:3 is defined with TC() but missing "
                     "from the case table\n");
}

}  // namespace
}  // namespace table_check
