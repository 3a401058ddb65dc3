// Every check: when it passes, and the exact message and report when it fails.
#include "casework/checks.hpp"

#include <cstdint>
#include <expected>
#include <forward_list>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "body_run.hpp"
#include "casework/casework.hpp"
#include "support/host_path.hpp"

namespace check_fixtures {

// Runs checks in small bodies of their own and compares each outcome with a table row: a row
// without a message must leave no report and reach the end of its body, a row with one must
// produce exactly that text. The tables hold plain function pointers, which run() plays as case
// bodies on the calling thread, while a thread-local flag tells whether the last statement was
// reached. Fatal and soft tables are judged by separate code, since a soft failure reports and
// then goes on. The last table looks at the file and line that a report names.
struct Oops {};

enum class Fault { none, broken };
// Gives the text that the rows with Fault::broken expect in their messages. It stands in the
// enum's own namespace, where argument-dependent lookup finds it for an unqualified call from
// elsewhere.
[[nodiscard]] std::string debug_text(Fault fault) {
  return fault == Fault::broken ? "Fault::broken" : "Fault::none";
}

}  // namespace check_fixtures

namespace every_check {
namespace {

using namespace casework;
using testing::BodyRun;

using Body = void (*)();

// The hint comes with the first report of a FailureReports object, and run_body() makes a new one
// for each call. A body with a single failure therefore ends its report with this text, final
// newline included.
constexpr const char* hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";

// Set by a body that got to its end; each case runs its bodies on its own thread.
thread_local bool t_ran_to_end = false;

// What run_body() returned, with a copy of the flag taken right after it, so that a later run on
// the same thread cannot change the answer.
struct Run {
  BodyRun body;
  bool ran_to_end = false;
};

// Runs `body` as a case body of its own on this thread (testing::run_body()).
Run run(Body body) {
  // The thread may have finished another body before; without this reset, a body that a fatal
  // check cut short would still seem to have reached its end.
  t_ran_to_end = false;
  Run out{testing::run_body(body), false};
  out.ran_to_end = t_ran_to_end;
  return out;
}

// One row of a check table. The body sets t_ran_to_end as its last step, and the message is the
// text of the failure alone, without the location line before it and the hint after it.
struct CheckCase {
  const char* label;
  Body body;
  std::optional<std::string> message;  // none: the check passes
};

// A fatal check: it passes, or its failure writes one report and ends the body.
void pass_or_fail_with_the_message(const CheckCase& c) {
  // The qualified name is needed: the new variable hides the function of the same name from its
  // own initializer on, so a plain run(c.body) would try to call the Run object.
  const Run run = every_check::run(c.body);
  // The left side is the text carried by the caught CheckFailure, or nothing when the body
  // returned. Being soft, this comparison lets the report be examined too when the messages
  // differ.
  soft::eq(run.body.message, c.message);
  if (c.message) {
    // The report carries the message once, after the location line, then the hint.
    const std::string& report = run.body.report;
    // The newline in front ties the message to the start of a line, the hint ties it to the end of
    // the report. As only the first report has the hint, a second report after it would break the
    // match as well.
    const std::string tail = "\n" + *c.message + "\n" + hint;
    const casework::context shown("report: ", report);
    // This check is fatal because the substr() below starts at the difference of the two sizes.
    // For a report shorter than the tail, that unsigned difference would wrap around to a huge
    // number and substr() would throw std::out_of_range.
    ge(report.size(), tail.size());
    soft::eq(report.substr(report.size() - tail.size()), tail);
    // The first and the last position are equal only if the message occurs once. They are also
    // equal, both npos, when it does not occur at all, but then the comparison of the tail has
    // already failed.
    soft::eq(report.find(*c.message), report.rfind(*c.message));
    soft::eq(run.ran_to_end, false);
  } else {
    soft::eq(run.body.report, "");
    soft::eq(run.ran_to_end, true);
  }
}

// Builds the message of a failed two-sided comparison. The operands come already in printed form,
// texts with their quotes: "<", "2" and "1" give the headline with left < right, then a line with
// left: 2 and one with right: 1.
std::string relation(std::string_view op, std::string_view left, std::string_view right) {
  return "assertion `left " + std::string(op) + " right` failed\n  left: " + std::string(left) +
         "\n right: " + std::string(right);
}

// The counterpart of relation() for near(). The three labels are padded to ten characters, the
// width of the tolerance label with its leading space, so that the values start in the same
// column.
std::string near_message(std::string_view left, std::string_view right,
                         std::string_view tolerance) {
  return "assertion `|left - right| <= tolerance` failed\n      left: " + std::string(left) +
         "\n     right: " + std::string(right) + "\n tolerance: " + std::string(tolerance);
}

// What the harness keeps of a failed check's reports is what the case's
// thread wrote to its standard error (with the run's output capture on).
TC(a_failed_checks_report_is_what_its_thread_writes_to_standard_error) {
  // The soft check reports and lets the body go on to fail(), which ends it. One body thus gives
  // two reports, which shows that both are kept and in which order.
  const BodyRun run = testing::run_body([] {
    soft::eq(1, 2);
    fail("stopped here");
  });
  soft::eq(run.messages, std::vector<std::string>{relation("==", "1", "2"), "stopped here"});
  // The messages are compared before this line, so a run without capture still tests them. The
  // next line needs a value in run.output, since dereferencing an empty optional is undefined.
  if (!run.output) skip("the run does not capture output (--no-capture): nothing to compare");
  // The output covers both standard streams, so equality also means that the checks wrote nothing
  // there besides their reports.
  soft::eq(*run.output, run.report);
}

// On the console (capture off) a report shows the control characters of its
// message and contexts escaped, keeping its lines and tabs; what the harness
// keeps of it for the report formats stays as the check wrote it.
TC(a_report_written_to_the_console_shows_control_characters_escaped) {
  static constexpr std::string_view raw_message = "bell \x07 esc \x1b[2J\ttab\nnext \xc2\x9b";
  static constexpr std::string_view raw_context = "in \x1b[31mred";
  for (const bool console : {false, true}) {
    const context on("console: ", console);
    const BodyRun run = testing::run_body(
        [] {
          const context scope(raw_context);
          fail(raw_message);
        },
        {.console = console});
    soft::eq(run.messages, std::vector<std::string>{std::string(raw_message)});
    if (!run.output) skip("the run does not capture output (--no-capture): nothing to compare");
    std::string shown = run.report;
    if (console) {
      shown.replace(shown.find(raw_message), raw_message.size(),
                    "bell \\u{7} esc \\u{1b}[2J\ttab\nnext \\u{9b}");
      shown.replace(shown.find(raw_context), raw_context.size(), "in \\u{1b}[31mred");
    }
    soft::eq(*run.output, shown);
  }
}

// The values used by the table bodies stand at namespace scope: a lambda that captures nothing can
// name them, and only such a lambda converts to the function pointer in Body.
const std::vector<int> one_element{7};
// The same characters as in xy_text but at another address, so a comparison of the pointers would
// call them unequal where a comparison of the texts finds them equal.
const char xy_buffer[] = "xy";
const std::string xy_text = "xy";
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The unary plus converts the lambda to a function pointer. The variadic parameter lets a body
// contain commas outside parentheses, as in a brace list, and several statements. The flag is set
// last, so an exception from the check leaves it false.
#define BODY(...)        \
  +[] {                  \
    __VA_ARGS__;         \
    t_ran_to_end = true; \
  }

// Operands of different types are compared by value, without the usual conversions: as 32-bit
// unsigned numbers -1 and 4294967295 would be equal, yet eq() fails on them and ne() passes. An
// integer against a double is exact too: 9007199254740993 is 2^53 + 1, which no double holds, and
// converting it would give 9007199254740992 and a false match. Doubles are printed with enough
// digits to tell them apart, so 0.1 + 0.2 shows as 0.30000000000000004. A null C text is printed
// as nullptr, and an empty optional equals nullopt but not 3.
const CheckCase kComparisons[] = {
    CheckCase{"eq_size_against_int", BODY(eq(one_element.size(), 1)), std::nullopt},
    CheckCase{"eq_minus_one_against_unsigned_max", BODY(eq(-1, 4294967295u)),
              relation("==", "-1", "4294967295")},
    CheckCase{"eq_unsigned_max_against_minus_one",
              BODY(eq(std::numeric_limits<std::uint64_t>::max(), -1)),
              relation("==", "18446744073709551615", "-1")},
    CheckCase{"eq_count", BODY(eq(std::size_t{3}, std::size_t{4})), relation("==", "3", "4")},
    CheckCase{"eq_char_and_its_code", BODY(eq('a', 97)), std::nullopt},
    CheckCase{"eq_byte_and_int", BODY(eq(std::uint8_t{200}, 200)), std::nullopt},
    CheckCase{"eq_int_and_double", BODY(eq(3, 3.0)), std::nullopt},
    CheckCase{"eq_integer_and_double_by_value",
              BODY(eq(std::int64_t{9007199254740993}, 9007199254740992.0)),
              relation("==", "9007199254740993", "9007199254740992")},
    CheckCase{"eq_texts", BODY(eq(std::string("a\"b"), "a\"c")),
              relation("==", R"("a\"b")", R"("a\"c")")},
    CheckCase{"eq_c_texts_by_text", BODY(eq(xy_buffer, xy_text.c_str())), std::nullopt},
    CheckCase{"eq_c_texts_differ", BODY(eq(xy_buffer, "xz")), relation("==", R"("xy")", R"("xz")")},
    CheckCase{"eq_null_c_text", BODY(eq(static_cast<const char*>(nullptr), "x")),
              relation("==", "nullptr", R"("x")")},
    CheckCase{"eq_list_of_texts",
              BODY(eq(std::vector<std::string>{"octocat"}, std::vector<std::string>{})),
              relation("==", R"(["octocat"])", "[]")},
    CheckCase{"eq_vectors", BODY(eq(std::vector<int>{1, 2}, std::vector<int>{1, 3})),
              relation("==", "[1, 2]", "[1, 3]")},
    CheckCase{"eq_optional_and_value", BODY(eq(std::optional<int>(), 3)),
              relation("==", "nullopt", "3")},
    CheckCase{"eq_optional_and_nullopt", BODY(eq(std::optional<int>(), std::nullopt)),
              std::nullopt},
    CheckCase{"eq_maps",
              BODY(eq(std::map<std::string, int>{{"a", 1}}, std::map<std::string, int>{})),
              relation("==", R"({"a": 1})", "{}")},
    CheckCase{"eq_enum_with_name",
              BODY(eq(check_fixtures::Fault::broken, check_fixtures::Fault::none)),
              relation("==", "Fault::broken", "Fault::none")},
    CheckCase{"eq_doubles", BODY(eq(0.1 + 0.2, 0.3)), relation("==", "0.30000000000000004", "0.3")},
    CheckCase{"ne_holds", BODY(ne(-1, 4294967295u)), std::nullopt},
    CheckCase{"ne_mixed_signedness", BODY(ne(3, 3u)), relation("!=", "3", "3")},
    CheckCase{"ne_texts", BODY(ne(std::string("x"), "x")), relation("!=", R"("x")", R"("x")")},
    CheckCase{"lt_minus_one_below_zero_unsigned", BODY(lt(-1, 0u)), std::nullopt},
    CheckCase{"lt_unsigned_not_below_minus_one", BODY(lt(5u, -1)), relation("<", "5", "-1")},
    CheckCase{"lt_texts", BODY(lt(std::string("b"), std::string("a"))),
              relation("<", R"("b")", R"("a")")},
    CheckCase{"le_equal", BODY(le(std::size_t{2}, 2)), std::nullopt},
    CheckCase{"le_fails", BODY(le(2, 1)), relation("<=", "2", "1")},
    CheckCase{"gt_zero_size_above_minus_one", BODY(gt(std::size_t{0}, -1)), std::nullopt},
    CheckCase{"gt_fails", BODY(gt(1.5, 2)), relation(">", "1.5", "2")},
    CheckCase{"ge_equal", BODY(ge(std::int8_t{-1}, -1L)), std::nullopt},
    CheckCase{"ge_minus_one_below_zero_unsigned", BODY(ge(-1, 0u)), relation(">=", "-1", "0")}};

// rows() and row() name the same table, here and in the cases below; the body judges the single
// CheckCase that row() returns.
TC(comparisons_pass_or_fail_with_their_message, rows(kComparisons)) {
  pass_or_fail_with_the_message(row(kComparisons));
}

// The bound is inclusive: 1.0 and 1.25 differ by exactly 0.25 and pass with that tolerance. 0.1 +
// 0.2 is about 5.6e-17 away from 0.3, which 1e-9 accepts and 1e-17 does not. Equal infinities pass
// although their difference is NaN, so the subtraction alone cannot decide that row. NaN fails
// even against itself, and an infinity is too far from 1 for a tolerance of 1e300.
const CheckCase kNear[] = {
    CheckCase{"within", BODY(near(0.1 + 0.2, 0.3, 1e-9)), std::nullopt},
    CheckCase{"at_the_tolerance", BODY(near(1.0f, 1.25, 0.25)), std::nullopt},
    CheckCase{"outside", BODY(near(0.1 + 0.2, 0.3, 1e-17)),
              near_message("0.30000000000000004", "0.3", "1e-17")},
    CheckCase{"float_outside", BODY(near(1.0f, 1.5, 0.25)), near_message("1", "1.5", "0.25")},
    CheckCase{"integer_expected", BODY(near(2.5, 2, 0.25)), near_message("2.5", "2", "0.25")},
    CheckCase{"nan_never_passes", BODY(near(nan, nan, 1.0)), near_message("nan", "nan", "1")},
    CheckCase{"equal_infinities", BODY(near(inf, inf, 0.0)), std::nullopt},
    CheckCase{"infinity_and_a_number", BODY(near(inf, 1.0, 1e300)),
              near_message("inf", "1", "1e+300")}};

TC(near_tolerance_pass_or_fail_with_their_message, rows(kNear)) {
  pass_or_fail_with_the_message(row(kNear));
}

// The rows append what was thrown to this headline. Strings at namespace scope are initialized in
// the order of their definitions, so it has to stand above the tables that are built from it.
const std::string throws_head = "assertion `throws<std::invalid_argument>(callable)` failed\n";

// Types match as in a catch clause: std::invalid_argument satisfies its base std::logic_error, and
// a class outside the std::exception family can be asked for too. On a mismatch the message names
// the type thrown. A what line follows for std::runtime_error, with the quote in its text escaped,
// but not for an int or Oops. A value returned by the callable is ignored and counts as nothing
// thrown.
const CheckCase kThrows[] = {
    CheckCase{"the_type",
              BODY(throws<std::invalid_argument>([] { throw std::invalid_argument("x"); })),
              std::nullopt},
    CheckCase{"a_derived_type",
              BODY(throws<std::logic_error>([] { throw std::invalid_argument("x"); })),
              std::nullopt},
    CheckCase{"not_a_std_exception",
              BODY(throws<check_fixtures::Oops>([] { throw check_fixtures::Oops{}; })),
              std::nullopt},
    CheckCase{"nothing", BODY(throws<std::invalid_argument>([] {})),
              throws_head + "  thrown: nothing"},
    CheckCase{"a_returning_callable", BODY(throws<std::invalid_argument>([] { return 3; })),
              throws_head + "  thrown: nothing"},
    CheckCase{"another_std_exception",
              BODY(throws<std::invalid_argument>([] { throw std::runtime_error("bo\"om"); })),
              throws_head + "  thrown: std::runtime_error\n    what: \"bo\\\"om\""},
    CheckCase{"an_int", BODY(throws<std::invalid_argument>([] { throw 42; })),
              throws_head + "  thrown: int"},
    CheckCase{"another_class",
              BODY(throws<std::invalid_argument>([] { throw check_fixtures::Oops{}; })),
              throws_head + "  thrown: check_fixtures::Oops"},
    // A check that fails inside the callable fails the case with its own message.
    CheckCase{"a_failed_check_inside", BODY(throws<std::exception>([] { eq(1, 2); })),
              relation("==", "1", "2")},
    // A fatal check inside a soft throws<> still ends the body.
    CheckCase{"a_failed_check_inside_soft_throws",
              BODY(soft::throws<std::exception>([] { eq(1, 2); })), relation("==", "1", "2")}};

// In the two rows where a check fails inside the callable, the expected message is that of eq()
// alone. The throws<> around it has to let that failure through, even when asked for
// std::exception, and add no report of its own.
TC(throws_type_pass_or_fail_with_their_message, rows(kThrows)) {
  pass_or_fail_with_the_message(row(kThrows));
}

// A message given to check() is shown as written, with no quotes around it and no escapes, whereas
// an error text from get() is quoted: load: "gone". On success get() stores the value in `out`,
// where the eq() after it must find 4 and not the initial 0. The enum error is shown by its
// debug_text() name.
const CheckCase kCheckFailGet[] = {
    CheckCase{"check_holds", BODY(check(true, "never shown")), std::nullopt},
    CheckCase{"check_fails", BODY(check(false, "rows must \"map\"")),
              std::string("rows must \"map\"")},
    CheckCase{"check_without_message_holds", BODY(check(true)), std::nullopt},
    CheckCase{"check_without_message_fails", BODY(check(false)),
              std::string("assertion `check(condition)` failed")},
    CheckCase{"fail", BODY(fail("stopped here")), std::string("stopped here")},
    CheckCase{"get_value",
              BODY(int out = 0; get(out, std::expected<int, std::string>(4), "load"); eq(out, 4)),
              std::nullopt},
    CheckCase{"get_text_error",
              BODY(int out = 0;
                   get(out, std::expected<int, std::string>(std::unexpected("gone")), "load")),
              std::string(R"(load: "gone")")},
    CheckCase{"get_error_with_debug_text",
              BODY(int out = 0; get(out,
                                    std::expected<int, check_fixtures::Fault>(
                                        std::unexpected(check_fixtures::Fault::broken)),
                                    "ingest")),
              std::string("ingest: Fault::broken")}};

TC(check_fail_get_pass_or_fail_with_their_message, rows(kCheckFailGet)) {
  pass_or_fail_with_the_message(row(kCheckFailGet));
}

// The messages of the text and container checks, shared by the fatal and the soft tables.
const std::string contains_text_message =
    "assertion `contains(text, part)` failed\n text: \"abc\"\n part: \"x\"";
// A char is printed in single quotes, a text part in double quotes; otherwise this message is the
// same as the one above.
const std::string contains_char_message =
    "assertion `contains(text, part)` failed\n text: \"abc\"\n part: 'x'";
// For a range the message speaks of range and element, not of text and part, so the two kinds of
// search can be told apart in a report.
const std::string contains_range_message =
    "assertion `contains(range, element)` failed\n   range: [1, 2]\n element: 3";
const std::string contains_map_message =
    "assertion `contains(map, key)` failed\n map: {\"a\": 1}\n key: \"b\"";
// The text does contain "b", but neither at its start nor at its end. A search anywhere in the
// text would pass, so this message and the next show that the position counts.
const std::string starts_with_message =
    "assertion `starts_with(text, prefix)` failed\n   text: \"abc\"\n prefix: \"b\"";
const std::string ends_with_message =
    "assertion `ends_with(text, suffix)` failed\n   text: \"abc\"\n suffix: \"b\"";
// The pattern fits the first two characters of "abc". The failure shows that it has to cover the
// whole text and not just a part.
const std::string matches_message =
    "assertion `matches(text, pattern)` failed\n    text: \"abc\"\n pattern: \"a.\"";
const std::string size_message =
    "assertion `size_is(range, expected)` failed\n    range: [1, 2]\n     size: 2\n expected: 3";
// Repeats are counted: the 3 and one 1 of the actual list pair up with the expected 1, 2, 3. That
// leaves the 2 missing and the second 1 extra.
const std::string same_elements_message =
    "assertion `same_elements(actual, expected)` failed\n   actual: [3, 1, 1]\n expected: [1, 2, "
    "3]\n  missing: [2]\n    extra: [1]";
// The form of throws<> with a text names both arguments in its headline, so throws_head cannot
// serve here.
const std::string throws_text_head =
    "assertion `throws<std::invalid_argument>(callable, text)` failed\n";
// The type is right but "digit x" does not occur in "bad digit y"; the message shows both texts,
// one below the other.
const std::string throws_text_message = throws_text_head +
                                        "  thrown: std::invalid_argument\n"
                                        "    what: \"bad digit y\"\n    text: \"digit x\"";

// Shared by table rows whose expected messages contain the printed forms [1, 2] and {"a": 1}. A
// change to either value has to be made in those messages as well.
const std::vector<int> one_two{1, 2};
const std::map<std::string, int> a_one{{"a", 1}};

// Elements are compared by value across types, so 2u is found in a vector of int. A null C text
// behaves like an empty one: the empty part is found in it.
const CheckCase kContains[] = {
    CheckCase{"text_in_text", BODY(contains(std::string("abc"), "bc")), std::nullopt},
    CheckCase{"text_missing", BODY(contains(std::string("abc"), "x")), contains_text_message},
    CheckCase{"char_in_text", BODY(contains("abc", 'b')), std::nullopt},
    CheckCase{"char_missing", BODY(contains("abc", 'x')), contains_char_message},
    CheckCase{"empty_text_in_null_c_text", BODY(contains(static_cast<const char*>(nullptr), "")),
              std::nullopt},
    CheckCase{"element_in_range", BODY(contains(one_two, 2)), std::nullopt},
    CheckCase{"element_by_value_across_types", BODY(contains(one_two, 2u)), std::nullopt},
    CheckCase{"element_missing", BODY(contains(one_two, 3)), contains_range_message},
    CheckCase{"element_of_a_set", BODY(contains(std::set<int>{4}, 4)), std::nullopt},
    CheckCase{"key_in_map", BODY(contains(a_one, "a")), std::nullopt},
    // A map is searched by key, not by its (key, value) elements.
    CheckCase{"key_missing", BODY(contains(a_one, "b")), contains_map_message}};

TC(contains_pass_or_fail_with_their_message, rows(kContains)) {
  pass_or_fail_with_the_message(row(kContains));
}

// Values are shown escaped, the pattern included: a tab in the text becomes \t, and the single
// backslash of the pattern is doubled. An invalid pattern does not let an exception of another
// kind out of the body. It fails the check like a mismatch, with an extra error line that gives
// the reason.
const CheckCase kTextChecks[] = {
    CheckCase{"starts_with", BODY(starts_with(std::string_view("abc"), "ab")), std::nullopt},
    CheckCase{"starts_with_fails", BODY(starts_with("abc", "b")), starts_with_message},
    CheckCase{"ends_with", BODY(ends_with(std::string("abc"), "bc")), std::nullopt},
    CheckCase{"ends_with_fails", BODY(ends_with("abc", std::string("b"))), ends_with_message},
    CheckCase{"matches_whole_text", BODY(matches("a1", "a\\d")), std::nullopt},
    CheckCase{"matches_only_the_whole_text", BODY(matches("abc", "a.")), matches_message},
    CheckCase{"matches_with_escapes_shown", BODY(matches("x\ty", "x\\d")),
              std::string("assertion `matches(text, pattern)` failed\n    text: \"x\\ty\"\n "
                          "pattern: \"x\\\\d\"")},
    CheckCase{"matches_invalid_pattern", BODY(matches("a", "a(")),
              std::string("assertion `matches(text, pattern)` failed\n    text: \"a\"\n "
                          "pattern: \"a(\"\n   error: Mismatched '(' and ')' in regular "
                          "expression")}};

TC(text_checks_pass_or_fail_with_their_message, rows(kTextChecks)) {
  pass_or_fail_with_the_message(row(kTextChecks));
}

// size_is() also takes arrays and std::forward_list, which has no size() and has to be counted
// element by element. same_elements() ignores order and container type but not repeats: one "a"
// against two leaves one "a" missing and nothing extra, and the empty side is still printed, as
// [].
const CheckCase kSizes[] = {
    CheckCase{"size_of_a_vector", BODY(size_is(one_two, 2)), std::nullopt},
    CheckCase{"size_of_an_array", BODY(const int three[] = {1, 2, 3}; size_is(three, 3)),
              std::nullopt},
    CheckCase{"size_counted", BODY(size_is(std::forward_list<int>{1, 2, 3}, 3)), std::nullopt},
    CheckCase{"size_differs", BODY(size_is(one_two, 3)), size_message},
    CheckCase{"same_elements_in_any_order",
              BODY(same_elements(std::vector<int>{1, 2, 2}, std::list<int>{2, 1, 2})),
              std::nullopt},
    CheckCase{
        "same_elements_of_a_set_and_a_vector",
        BODY(same_elements(std::set<std::string>{"a", "b"}, std::vector<std::string>{"b", "a"})),
        std::nullopt},
    CheckCase{"same_elements_missing_and_extra",
              BODY(same_elements(std::vector<int>{3, 1, 1}, std::vector<int>{1, 2, 3})),
              same_elements_message},
    CheckCase{
        "same_elements_counts_repeats",
        BODY(same_elements(std::vector<std::string>{"a"}, std::vector<std::string>{"a", "a"})),
        std::string("assertion `same_elements(actual, expected)` failed\n   actual: "
                    "[\"a\"]\n expected: [\"a\", \"a\"]\n  missing: [\"a\"]\n    "
                    "extra: []")}};

TC(sizes_pass_or_fail_with_their_message, rows(kSizes)) {
  pass_or_fail_with_the_message(row(kSizes));
}

// Both the type and the text have to fit, and the text may stand anywhere in what(): "digit x" is
// found in "bad digit x". The failing rows end with the text that was asked for. The what line is
// left out where there is none to show, for an int or when nothing was thrown.
const CheckCase kThrowsWithText[] = {
    CheckCase{"text_in_what",
              BODY(throws<std::invalid_argument>([] { throw std::invalid_argument("bad digit x"); },
                                                 "digit x")),
              std::nullopt},
    CheckCase{"text_not_in_what",
              BODY(throws<std::invalid_argument>([] { throw std::invalid_argument("bad digit y"); },
                                                 "digit x")),
              throws_text_message},
    // The thrown object's own type, not the one asked for.
    CheckCase{"derived_type_named",
              BODY(throws<std::logic_error>([] { throw std::invalid_argument("a"); }, "b")),
              std::string("assertion `throws<std::logic_error>(callable, text)` failed\n"
                          "  thrown: std::invalid_argument\n    what: \"a\"\n    text: \"b\"")},
    CheckCase{"nothing_thrown", BODY(throws<std::invalid_argument>([] {}, "x")),
              throws_text_head + "  thrown: nothing\n    text: \"x\""},
    CheckCase{
        "another_exception",
        BODY(throws<std::invalid_argument>([] { throw std::runtime_error("boom"); }, "x")),
        throws_text_head + "  thrown: std::runtime_error\n    what: \"boom\"\n    text: \"x\""},
    CheckCase{"an_int", BODY(throws<std::invalid_argument>([] { throw 42; }, "x")),
              throws_text_head + "  thrown: int\n    text: \"x\""}};

TC(throws_with_text_pass_or_fail_with_their_message, rows(kThrowsWithText)) {
  pass_or_fail_with_the_message(row(kThrowsWithText));
}

// Soft checks: each failure writes the same report as the fatal check's, and
// the body runs on to its end.
const CheckCase kSoftChecks[] = {
    CheckCase{"eq", BODY(soft::eq(1, 2)), relation("==", "1", "2")},
    CheckCase{"eq_holds", BODY(soft::eq(2, 2u)), std::nullopt},
    CheckCase{"ne", BODY(soft::ne(1, 1)), relation("!=", "1", "1")},
    CheckCase{"lt", BODY(soft::lt(2, 1)), relation("<", "2", "1")},
    CheckCase{"le", BODY(soft::le(2, 1)), relation("<=", "2", "1")},
    CheckCase{"gt", BODY(soft::gt(1, 2)), relation(">", "1", "2")},
    CheckCase{"ge", BODY(soft::ge(1, 2)), relation(">=", "1", "2")},
    CheckCase{"near", BODY(soft::near(1.0f, 1.5, 0.25)), near_message("1", "1.5", "0.25")},
    CheckCase{"throws", BODY(soft::throws<std::invalid_argument>([] {})),
              throws_head + "  thrown: nothing"},
    CheckCase{"throws_with_text",
              BODY(soft::throws<std::invalid_argument>(
                  [] { throw std::invalid_argument("bad digit y"); }, "digit x")),
              throws_text_message},
    CheckCase{"check", BODY(soft::check(false, "soft")), std::string("soft")},
    CheckCase{"check_without_message", BODY(soft::check(false)),
              std::string("assertion `check(condition)` failed")},
    CheckCase{"fail", BODY(soft::fail("noted")), std::string("noted")},
    CheckCase{"contains", BODY(soft::contains(std::string("abc"), "x")), contains_text_message},
    CheckCase{"starts_with", BODY(soft::starts_with("abc", "b")), starts_with_message},
    CheckCase{"ends_with", BODY(soft::ends_with("abc", "b")), ends_with_message},
    CheckCase{"matches", BODY(soft::matches("abc", "a.")), matches_message},
    CheckCase{"size_is", BODY(soft::size_is(one_two, 3)), size_message},
    CheckCase{"same_elements",
              BODY(soft::same_elements(std::vector<int>{3, 1, 1}, std::vector<int>{1, 2, 3})),
              same_elements_message}};

// A passing and a failing soft check both leave the body's message empty and the flag set. Only
// the report tells them apart, so these rows cannot go through pass_or_fail_with_the_message().
TC(soft_checks_report_and_let_the_body_go_on, rows(kSoftChecks)) {
  const CheckCase& c = row(kSoftChecks);
  const Run run = every_check::run(c.body);
  // run_body() sets this message only when it catches a CheckFailure, so a value here would mean
  // that the soft check threw.
  soft::eq(run.body.message, std::nullopt);
  soft::eq(run.ran_to_end, true);
  if (c.message) {
    const std::string& report = run.body.report;
    const std::string tail = "\n" + *c.message + "\n" + hint;
    const casework::context shown("report: ", report);
    // Guards the subtraction inside substr() below, as in the judging of the fatal checks.
    ge(report.size(), tail.size());
    soft::eq(report.substr(report.size() - tail.size()), tail);
  } else {
    soft::eq(run.body.report, "");
  }
}

#undef BODY

// The location line of each check: the file and line of its call. The bodies
// stand outside any macro, whose expansion would be the location instead.
thread_local std::uint_least32_t t_line = 0;

// clang-format off
void eq_at_line() { t_line = __LINE__; eq(1, 2); }
// In these bodies the assignment of __LINE__ and the check share one source line. Broken into two
// lines, t_line would hold another number than the one in the report, which is why formatting is
// switched off around them.
void ne_at_line() { t_line = __LINE__; ne(1, 1); }
void lt_at_line() { t_line = __LINE__; lt(2, 1); }
void le_at_line() { t_line = __LINE__; le(2, 1); }
void gt_at_line() { t_line = __LINE__; gt(1, 2); }
void ge_at_line() { t_line = __LINE__; ge(1, 2); }
void near_at_line() { t_line = __LINE__; near(1.0, 2.0, 0.5); }
void throws_at_line() { t_line = __LINE__; throws<std::exception>([] {}); }
void check_at_line() { t_line = __LINE__; check(false, "m"); }
void fail_at_line() { t_line = __LINE__; fail("m"); }
void soft_eq_at_line() { t_line = __LINE__; soft::eq(1, 2); }
void contains_at_line() { t_line = __LINE__; contains("a", "b"); }
void matches_at_line() { t_line = __LINE__; soft::matches("a", "b"); }
// The literal is an array of two characters, its closing null included, so as a range it has size
// 2 and the check against 1 fails, as the case needs.
void size_is_at_line() { t_line = __LINE__; size_is("a", 1); }
void same_elements_at_line() { t_line = __LINE__; soft::same_elements("a", "b"); }
void get_at_line() {
  int out = 0;
  // std::unexpect builds the error state directly, here with the error 1. The object is made ahead
  // of the line below, which keeps the call short enough to share its line with the assignment.
  std::expected<int, int> broken(std::unexpect, 1);
  t_line = __LINE__; get(out, std::move(broken), "l");
}
// clang-format on

struct LocatedCase {
  const char* label;
  // Has to store the line of its check in t_line and then fail that check: a check that passes
  // would leave no report to look at.
  Body body;
};

const LocatedCase kLocated[] = {LocatedCase{"eq", eq_at_line},
                                LocatedCase{"ne", ne_at_line},
                                LocatedCase{"lt", lt_at_line},
                                LocatedCase{"le", le_at_line},
                                LocatedCase{"gt", gt_at_line},
                                LocatedCase{"ge", ge_at_line},
                                LocatedCase{"near", near_at_line},
                                LocatedCase{"throws", throws_at_line},
                                LocatedCase{"check", check_at_line},
                                LocatedCase{"fail", fail_at_line},
                                LocatedCase{"get", get_at_line},
                                LocatedCase{"soft_eq", soft_eq_at_line},
                                LocatedCase{"contains", contains_at_line},
                                LocatedCase{"soft_matches", matches_at_line},
                                LocatedCase{"size_is", size_is_at_line},
                                LocatedCase{"soft_same_elements", same_elements_at_line}};

TC(report_names_the_line_of_the_call, rows(kLocated)) {
  // The body runs on this same thread, so the t_line read below is the value it has just stored; a
  // case on another thread has its own copy.
  const Run run = every_check::run(row(kLocated).body);
  const std::string& report = run.body.report;
  // Fatal, so an empty report, the sign of a check that passed, ends the case before the location
  // is compared.
  ne(report, "");
  // The thread name and number are the defaults of BodySetting and have to change together with
  // them. The file name is that of this source, since the bodies stand here too, passed through
  // host() as the report prints it. The expected text stops at the colon after the line number;
  // what follows it is not compared.
  const std::string head = "\nthread 'checks_case' (2) failed at " +
                           testing::host(std::source_location::current().file_name()) + ":" +
                           std::to_string(t_line) + ":";
  const casework::context shown("report: ", report);
  // Starting at 0, substr() just returns less when the report is shorter than the head, so no size
  // check is needed first.
  soft::eq(report.substr(0, head.size()), head);
}

}  // namespace
}  // namespace every_check
