// A suite that uses every check on many kinds of values, fatal and soft; the cases that must fail
// say how.
#ifdef _WIN32
// Before the checks, as in many Windows programs: its `near` macro must not break them.
#define NOMINMAX
#include <windows.h>
#endif

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>
#include <version>
#ifdef __cpp_lib_expected
#include <expected>
#endif

#include "casework/casework.hpp"

#ifdef _WIN32
#undef near  // <windows.h>'s, so that casework::near can be called
#endif

namespace shop {

// Puts the checks through many argument types, so that a type they cannot compare or show breaks
// the build and a wrong report breaks a case. The types in `shop` differ in what they offer for
// display: a debug_text() hook, a stream operator or neither. The first cases hold checks that
// succeed; the `fails_` cases are marked should_fail with text from the expected report, so they
// succeed only when the check fails in those words. main() hands the `cases` array to the runner,
// so a new case needs an entry there.
enum class Tier { basic, gold };
[[nodiscard]] std::string debug_text(Tier tier) { return tier == Tier::gold ? "gold" : "basic"; }

enum class Code : std::uint16_t { ok = 200, missing = 404 };
// Unscoped, so it converts to integers by itself, and its underlying type is a character type;
// neither holds for Code.
enum Flag : unsigned char { flag_off, flag_on };

struct Order {
  int id;
  std::string item;
  friend bool operator==(const Order&, const Order&) = default;
};
// Declared after casework.hpp is included, so a template there can find it only by
// argument-dependent lookup; it must stay in the namespace of Order.
[[nodiscard]] std::string debug_text(const Order& order) {
  return "Order#" + std::to_string(order.id) + "(" + order.item + ")";
}

struct Money {
  long cents;
  friend auto operator<=>(const Money&, const Money&) = default;
};
// 150 cents come out as 1.50 and 200 as 2.0, the very texts fails_gt looks for, so a change of
// format here must change that case too.
std::ostream& operator<<(std::ostream& out, const Money& money) {
  return out << money.cents / 100 << "." << money.cents % 100;
}

// Comparable, with neither hook: still compiles, shown by its type and size.
struct Token {
  // fails_eq_token quotes the size of this struct, 8 bytes, so another width changes the expected
  // text.
  std::uint64_t bits;
  friend bool operator==(const Token&, const Token&) = default;
};

// Derives from a standard exception so that throws<> can be tried with both the base and the exact
// type.
struct BadInput : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

}  // namespace shop

using namespace std::chrono_literals;
using namespace std::string_literals;
using casework::eq, casework::ne, casework::lt, casework::le, casework::gt, casework::ge;

TC(comparisons_of_integers_of_every_kind) {
  const std::vector<int> one{1};
  eq(one.size(), 1);
  eq(std::size_t{3}, 3u);
  eq(std::int8_t{-4}, -4L);
  eq(std::uint8_t{250}, 250);
  eq(static_cast<unsigned short>(65535), 65535);
  eq(-1LL, -1);
  // The built-in operator would convert -1 to 4294967295 and call the two equal; the checks must
  // compare by mathematical value. The same holds for the mixed-sign lines below, such as -1 < 0u.
  ne(-1, 4294967295u);
  ne(std::uint64_t{18446744073709551615u}, -1);
  lt(-1, 0u);
  lt(std::size_t{0}, 1);
  le(-5, std::size_t{0});
  gt(std::size_t{1}, -1);
  ge(0u, -1LL);
  // std::cmp_equal does not accept character types or bool, so a check built on it alone would not
  // compile for these lines.
  eq('a', 97);
  eq(u8'b', 98u);
  eq(U'\u00e9', 0xE9);
  eq(L'w', 'w');
  eq(true, true);
  ne(false, true);
}

TC(comparisons_of_floating_point_and_mixed_values) {
  eq(0.5, 0.5);
  eq(0.5f, 0.5);
  eq(3, 3.0);
  // 2 to the 40th is a power of two, so the double holds it exactly and equality is exact.
  eq(std::int64_t{1} << 40, 1099511627776.0);
  lt(1.5f, 2);
  ge(2.0L, 2.0);
  // In doubles 0.1 + 0.2 is 0.30000000000000004, so eq() would fail here.
  casework::near(0.1 + 0.2, 0.3, 1e-12);
  casework::near(1.0f, 1.0, 1e-6);
  // The difference is exactly 0.5, which shows that the tolerance itself is still accepted.
  casework::near(2.5, 2, 0.5);
  casework::near(100.0L, 100.001, 0.01f);
}

TC(comparisons_of_texts) {
  const std::string name = "octocat";
  const char buffer[] = "octocat";
  const char* pointer = buffer;
  eq(name, "octocat");
  eq("octocat", name);
  eq(std::string_view(name), name);
  // The two sides are stored at different addresses, so this passes only if character pointers are
  // compared as text.
  eq(buffer, name.c_str());
  eq(pointer, "octocat");
  ne(name, "hubot"s);
  lt("a"s, "b");
  eq(std::u8string(u8"caf\u00e9"), u8"caf\u00e9");
  eq(std::u16string(u"x"), u"x");
  eq(std::u32string(U"y"), U"y");
  eq(std::wstring(L"z"), L"z");
}

TC(comparisons_of_containers_and_wrappers) {
  eq(std::vector<int>{1, 2}, std::vector<int>{1, 2});
  eq(std::vector<std::string>{"a"}, std::vector<std::string>{"a"});
  eq(std::array<double, 2>{1.0, 2.0}, std::array<double, 2>{1.0, 2.0});
  eq(std::list<char>{'x'}, std::list<char>{'x'});
  eq(std::deque<bool>{true}, std::deque<bool>{true});
  // Elements of vector<bool> are read through proxy objects or plain bools, not bool references,
  // which generic code has to cope with.
  eq(std::vector<bool>{true, false}, std::vector<bool>{true, false});
  eq(std::set<unsigned>{3, 1}, std::set<unsigned>{1, 3});
  eq(std::map<std::string, int>{{"a", 1}}, std::map<std::string, int>{{"a", 1}});
  eq(std::unordered_map<int, std::string>{{1, "x"}},
     std::unordered_map<int, std::string>{{1, "x"}});
  eq(std::map<int, std::vector<std::optional<int>>>{{1, {2, std::nullopt}}},
     std::map<int, std::vector<std::optional<int>>>{{1, {2, std::nullopt}}});
  eq(std::optional<int>(4), 4);
  eq(std::optional<std::string>(), std::nullopt);
  eq(std::pair<int, std::string>(1, "a"), std::pair<int, std::string>(1, "a"));
  eq(std::tuple<int, char, double>(1, 'c', 2.5), std::make_tuple(1, 'c', 2.5));
  eq(std::tuple<>(), std::tuple<>());
  eq(std::variant<int, std::string>("v"), std::variant<int, std::string>("v"));
  eq(std::variant<std::monostate, int>(), std::variant<std::monostate, int>());
#ifdef __cpp_lib_expected
  eq(std::expected<int, std::string>(5), 5);
  eq(std::expected<int, std::string>(std::unexpected("e")), std::unexpected("e"s));
  eq(std::expected<void, int>(), std::expected<void, int>());
#endif
  eq(1500ms, 1500ms);
  // Different units and representations meet in their common type: 0.25 seconds equals 250
  // milliseconds.
  eq(std::chrono::duration<double>(0.25), 250ms);
  lt(1s, 2min);
  // Iterating a path yields paths again, so code that showed it as a range of elements would
  // recurse without end.
  eq(std::filesystem::path("a/b"), std::filesystem::path("a/b"));
}

TC(comparisons_of_the_projects_own_types) {
  eq(shop::Tier::gold, shop::Tier::gold);
  ne(shop::Code::ok, shop::Code::missing);
  eq(shop::flag_on, shop::flag_on);
  eq(shop::Order{1, "book"}, shop::Order{1, "book"});
  eq(std::vector<shop::Order>{{1, "a"}}, std::vector<shop::Order>{{1, "a"}});
  lt(shop::Money{150}, shop::Money{200});
  eq(shop::Token{7}, shop::Token{7});
  eq(std::optional<shop::Token>(shop::Token{1}), shop::Token{1});
  const int x = 1;
  const int* p = &x;
  eq(p, &x);
  eq(static_cast<const int*>(nullptr), nullptr);
  const auto owned = std::make_unique<int>(3);
  // A unique_ptr cannot be copied, so the check has to take its arguments by reference.
  ne(owned, nullptr);
  eq(std::byte{0x2a}, std::byte{0x2a});
}

TC(throws_check_fail_and_get) {
  // The thrown type is derived from the named one, and that counts as a match.
  casework::throws<std::invalid_argument>([] { throw shop::BadInput("no"); });
  casework::throws<shop::BadInput>([] { throw shop::BadInput("no"); });
  // An int has no what(), so the check cannot rely on std::exception.
  casework::throws<int>([] { throw 1; });
  int calls = 0;
  casework::throws<std::out_of_range>([&calls] {
    // The counter proves that the callable runs exactly once. It also returns a value, which the
    // check must accept although at(1) on an empty vector throws first.
    ++calls;
    return std::vector<int>{}.at(1);
  });
  eq(calls, 1);
  casework::check(calls == 1, "called once");
  casework::throws<shop::BadInput>([] { throw shop::BadInput("no digit"); }, "digit");
#ifdef __cpp_lib_expected
  int out = 0;
  // `out` starts at 0, so the eq() after it proves that the value was stored.
  casework::get(out, std::expected<int, std::string>(9), "load");
  eq(out, 9);
  shop::Order order{0, ""};
  casework::get(order, std::expected<shop::Order, shop::Tier>(shop::Order{2, "pen"}), "order");
  eq(order.item, "pen");
#endif
}

TC(text_and_container_checks) {
  const std::string line = "say \"hi\"";
  casework::contains(line, "hi");
  casework::contains(line, 'y');
  casework::contains(std::string_view(line), std::string("say"));
  // The elements are signed and the sought value is unsigned, so the search needs the same mixed
  // comparison as eq().
  casework::contains(std::vector<long>{1, 2}, 2u);
  // A map is searched by key: "a" is found without naming the Order it maps to.
  casework::contains(std::map<std::string, shop::Order>{{"a", {1, "x"}}}, "a");
  casework::contains(std::set<shop::Tier>{shop::Tier::gold}, shop::Tier::gold);
  casework::starts_with(line, "say");
  casework::ends_with("path/to/file.txt", ".txt");
  casework::matches(line, "say \"[a-z]+\"");
  casework::size_is(std::deque<int>{1, 2, 3}, 3);
  casework::size_is(std::list<std::string>{}, 0);
  // Neither order nor container type counts, only which elements are there.
  casework::same_elements(std::vector<int>{3, 1, 2}, std::set<int>{1, 2, 3});
  casework::same_elements(std::unordered_map<int, char>{{1, 'a'}}, std::map<int, char>{{1, 'a'}});
}

// Soft checks pass silently, beside contexts and sections.
TC(soft_checks_context_and_sections) {
  for (int row = 0; row < 3; ++row) {
    const casework::context note("row ", row, " of ", std::string("table"));
    casework::soft::ge(row, 0);
    casework::soft::lt(static_cast<std::size_t>(row), 3u);
  }
  casework::section("texts", [] {
    casework::soft::contains("abc", "b");
    casework::soft::starts_with(std::string("abc"), "a");
    casework::soft::ends_with("abc", "c");
    casework::soft::matches("abc", "a.c");
  });
  int step = 0;
  casework::section("ranges", casework::independent, [&step] {
    // Captured by reference, so the eq() after the section can tell that its body ran once.
    ++step;
    casework::soft::size_is(std::vector<int>{1}, 1);
    casework::soft::same_elements(std::vector<int>{1, 2}, std::vector<int>{2, 1});
    casework::soft::throws<std::out_of_range>([] { return std::vector<int>{}.at(0); }, "");
  });
  casework::soft::eq(step, 1);
  casework::soft::near(0.1 + 0.2, 0.3, 1e-9);
  casework::soft::check(true, "never");
}

// The second soft failure holds the required text: the body went on past the first.
TC(fails_soft_checks_and_goes_on, casework::should_fail("part: \"x\"")) {
  casework::soft::eq(1, 2);
  casework::soft::contains(std::string("abc"), "x");
}

TC(fails_in_an_independent_section_and_goes_on, casework::should_fail("after the section")) {
  // The fail() ends only this section; the required text comes from the one after it, which is
  // reached because the section is independent.
  casework::section("first", casework::independent, [] { casework::fail("in the section"); });
  casework::fail("after the section");
}

TC(fails_same_elements, casework::should_fail("missing: [2]\n    extra: [4]")) {
  // 1 is on both sides. 2 is only on the right and is reported missing, 4 only on the left and is
  // extra, so the right side is the expected one.
  casework::same_elements(std::vector<int>{1, 4}, std::vector<int>{2, 1});
}

// Each case below passes only by failing with the message it names.
TC(fails_eq_minus_one_against_unsigned,
   casework::should_fail("assertion `left == right` failed\n  left: -1\n right: 4294967295")) {
  eq(-1, 4294967295u);
}

TC(fails_ne, casework::should_fail("assertion `left != right` failed\n  left: [1]\n right: [1]")) {
  ne(std::vector<int>{1}, std::vector<int>{1});
}

TC(fails_lt, casework::should_fail("assertion `left < right` failed\n  left: 5\n right: -1")) {
  // With built-in conversion -1 would become 4294967295, the check would pass, and this case would
  // then fail.
  lt(5u, -1);
}

TC(fails_le, casework::should_fail("assertion `left <= right` failed\n  left: 2.5\n right: 2")) {
  // Each side is shown in its own type: the report has 2 for the int, not 2.0.
  le(2.5, 2);
}

TC(fails_gt, casework::should_fail("assertion `left > right` failed\n  left: 1.50\n right: 2.0")) {
  gt(shop::Money{150}, shop::Money{200});
}

TC(fails_ge, casework::should_fail("assertion `left >= right` failed\n  left: 1s\n right: 2min")) {
  // The comparison is 1 second against 120, yet the report keeps the units as written.
  ge(1s, 2min);
}

TC(fails_eq_optional,
   casework::should_fail("assertion `left == right` failed\n  left: nullopt\n right: \"x\"")) {
  eq(std::optional<std::string>(), "x"s);
}

TC(fails_eq_map, casework::should_fail("  left: {\"a\": [1, 2]}\n right: {}")) {
  eq(std::map<std::string, std::vector<int>>{{"a", {1, 2}}},
     std::map<std::string, std::vector<int>>{});
}

TC(fails_eq_enum, casework::should_fail("  left: gold\n right: basic")) {
  eq(shop::Tier::gold, shop::Tier::basic);
}

TC(fails_eq_order, casework::should_fail("  left: Order#1(a)\n right: Order#2(a)")) {
  eq(shop::Order{1, "a"}, shop::Order{2, "a"});
}

TC(fails_eq_token, casework::should_fail("  left: <value of type shop::Token (8 bytes) cannot "
                                         "be shown; define debug_text(const shop::Token&)>")) {
  eq(shop::Token{1}, shop::Token{2});
}

TC(fails_near, casework::should_fail("assertion `|left - right| <= tolerance` failed\n"
                                     "      left: 0.30000000000000004\n"
                                     "     right: 0.3\n"
                                     " tolerance: 1e-17")) {
  // The two doubles differ by about 5.6e-17, just over the tolerance. The report needs all 17
  // digits on the left, or both sides would read 0.3.
  casework::near(0.1 + 0.2, 0.3, 1e-17);
}

TC(fails_throws_nothing,
   casework::should_fail("assertion `throws<std::invalid_argument>(callable)` failed\n"
                         "  thrown: nothing")) {
  casework::throws<std::invalid_argument>([] {});
}

TC(fails_throws_other, casework::should_fail("  thrown: std::runtime_error\n    what: \"boom\"")) {
  // runtime_error and invalid_argument are on separate branches under std::exception, so this one
  // does not match, and the report names its type and what().
  casework::throws<std::invalid_argument>([] { throw std::runtime_error("boom"); });
}

TC(fails_check, casework::should_fail("rows must map")) { casework::check(false, "rows must map"); }

TC(fails_fail, casework::should_fail("not written yet")) { casework::fail("not written yet"); }

#ifdef __cpp_lib_expected
TC(fails_get, casework::should_fail("order: gold")) {
  shop::Order order{0, ""};
  // The report joins the label to the error as debug_text() shows it: "order" and Tier::gold give
  // "order: gold".
  casework::get(order, std::expected<shop::Order, shop::Tier>(std::unexpected(shop::Tier::gold)),
                "order");
}
#endif

namespace {

// The array's length is deduced, so a new entry needs no count. An entry for a conditional case
// must sit under the same #ifdef as its TC, as fails_get does, or the name is undeclared where
// std::expected is absent.
constexpr std::array cases{
    comparisons_of_containers_and_wrappers,
    comparisons_of_floating_point_and_mixed_values,
    comparisons_of_integers_of_every_kind,
    comparisons_of_texts,
    comparisons_of_the_projects_own_types,
    fails_check,
    fails_eq_enum,
    fails_eq_map,
    fails_eq_minus_one_against_unsigned,
    fails_eq_optional,
    fails_eq_order,
    fails_eq_token,
    fails_fail,
    fails_ge,
#ifdef __cpp_lib_expected
    fails_get,
#endif
    fails_gt,
    fails_in_an_independent_section_and_goes_on,
    fails_le,
    fails_lt,
    fails_ne,
    fails_near,
    fails_same_elements,
    fails_soft_checks_and_goes_on,
    fails_throws_nothing,
    fails_throws_other,
    soft_checks_context_and_sections,
    text_and_container_checks,
    throws_check_fail_and_get,
};

}  // namespace

int main(int argc, char** argv) { return casework::run_static(argc, argv, cases); }
