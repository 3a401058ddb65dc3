// Checks for case bodies (eq, ne, lt, le, gt, ge, near, throws, contains, matches, ...), fatal and
// soft.
#pragma once

// A failed check writes its failure report; a fatal one (casework::eq) then unwinds
// the case body, a soft one (casework::soft::eq) lets it go on.

#include <compare>
#include <concepts>
#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "casework/render.hpp"

namespace casework {

namespace detail {

// What a failed check does after writing its failure report: a fatal check
// unwinds the case body, a soft one lets it go on (the case fails at its end).
enum class Severity : unsigned char { fatal, soft };

// Each writes the failure report to the calling thread's standard error; with
// Severity::fatal it then unwinds the case body, and only the harness catches
// what it throws.
// The message of a check() given no message of its own.
inline constexpr std::string_view kConditionFailed = "assertion `check(condition)` failed";

[[noreturn]] void fail_check(std::string message, std::source_location at);
void fail_check(Severity severity, std::string message, std::source_location at);
// "assertion `left OP right` failed" and the two values.
void fail_relation(Severity severity, std::string_view op, const std::string& left,
                   const std::string& right, std::source_location at);
void fail_near(Severity severity, const std::string& left, const std::string& right,
               const std::string& tolerance, std::source_location at);
// `text`: the rendering of the text that what() must contain, or null.
void fail_nothing_thrown(Severity severity, std::string_view expected, const std::string* text,
                         std::source_location at);
// Only inside a catch handler: tells what was thrown instead of `expected`. A
// failed check (or a thread's cancellation) goes on unwinding as it is.
void fail_other_thrown(Severity severity, std::string_view expected, const std::string* text,
                       std::source_location at);
// Only inside a catch handler: an `expected` was thrown, but its what() does
// not contain `text`.
void fail_what(Severity severity, std::string_view expected, const char* what,
               std::string_view text, std::source_location at);
[[noreturn]] void fail_get(std::string_view label, const std::string& error,
                           std::source_location at);

// What contains() looked in: a text, a map's keys or a range's elements.
enum class Haystack : unsigned char { text, map, range };
void fail_contains(Severity severity, Haystack kind, const std::string& haystack,
                   const std::string& needle, std::source_location at);
void fail_affix(Severity severity, bool prefix, const std::string& text, const std::string& affix,
                std::source_location at);
// Whether the whole of `text` matches the ECMAScript regular expression
// `pattern` (out of line, so that no suite reads <regex>); an invalid pattern
// does not match, and `problem` then says what is wrong with it.
[[nodiscard]] bool regex_matches(std::string_view text, std::string_view pattern,
                                 std::string& problem);
void fail_matches(Severity severity, std::string_view text, std::string_view pattern,
                  std::string_view problem, std::source_location at);
void fail_size(Severity severity, const std::string& range, std::size_t size, std::size_t expected,
               std::source_location at);
void fail_same_elements(Severity severity, const std::string& actual, const std::string& expected,
                        const std::string& missing, const std::string& extra,
                        std::source_location at);

// Integers and characters, whatever their signedness; not bool.
template <class T>
concept integer_value = std::integral<T> && !std::same_as<T, bool>;

template <integer_value T>
constexpr auto as_integer(T value) {
  if constexpr (std::is_signed_v<T>) {
    return static_cast<std::make_signed_t<T>>(value);
  } else {
    return static_cast<std::make_unsigned_t<T>>(value);
  }
}

// A C text, or none (a null pointer), which orders before every text.
struct CText {
  bool present = false;
  std::string_view text;
  friend constexpr bool operator==(const CText&, const CText&) = default;
  friend constexpr std::strong_ordering operator<=>(const CText&, const CText&) = default;
};

template <class T>
constexpr CText c_text_view(const T& text) {
  if constexpr (std::is_array_v<T>) {
    std::size_t length = 0;
    while (length < std::extent_v<T> && text[length] != '\0') ++length;
    return CText{true, std::string_view(text, length)};
  } else {
    if (text == nullptr) return CText{};
    return CText{true, std::string_view(text)};
  }
}

// A relation of two values: how it reads in a failure report, and its operator.
template <class Operator>
struct Relation {
  std::string_view text;
  Operator holds;
};

inline constexpr Relation equal{
    "==", [](const auto& x, const auto& y) { return static_cast<bool>(x == y); }};
inline constexpr Relation not_equal{
    "!=", [](const auto& x, const auto& y) { return static_cast<bool>(x != y); }};
inline constexpr Relation less{
    "<", [](const auto& x, const auto& y) { return static_cast<bool>(x < y); }};
inline constexpr Relation less_equal{
    "<=", [](const auto& x, const auto& y) { return static_cast<bool>(x <= y); }};
inline constexpr Relation greater{
    ">", [](const auto& x, const auto& y) { return static_cast<bool>(x > y); }};
inline constexpr Relation greater_equal{
    ">=", [](const auto& x, const auto& y) { return static_cast<bool>(x >= y); }};

// -1, 0 or 1 as `left` is less than, equal to or greater than `right`, by value.
template <integer_value A, integer_value B>
constexpr int compare_integers(A left, B right) {
  const auto x = as_integer(left);
  const auto y = as_integer(right);
  return std::cmp_less(x, y) ? -1 : std::cmp_equal(x, y) ? 0 : 1;
}

// Whether `left R right` holds. Integers of any two types are compared by
// value (-1 is less than every unsigned value); an integer and a floating-point
// value by value as far as long double holds them; two C texts by their text.
template <const auto& R, class A, class B>
constexpr bool holds(const A& left, const B& right) {
  if constexpr (integer_value<A> && integer_value<B>) {
    return R.holds(detail::compare_integers(left, right), 0);
  } else if constexpr ((std::integral<A> && std::floating_point<B>) ||
                       (std::floating_point<A> && std::integral<B>)) {
    return R.holds(static_cast<long double>(left), static_cast<long double>(right));
  } else if constexpr (c_text<A> && c_text<B>) {
    return R.holds(c_text_view(left), c_text_view(right));
  } else {
    return R.holds(left, right);
  }
}

// Text that a text check reads: a string, a string_view, a C text (a null
// pointer reads as empty) or anything else that converts to std::string_view.
template <class T>
concept text_like = c_text<T> || std::is_convertible_v<const T&, std::string_view>;

template <text_like T>
constexpr std::string_view text_view(const T& text) {
  if constexpr (c_text<T>) {
    return c_text_view(text).text;
  } else {
    return std::string_view(text);
  }
}

// The number of elements of an iterable: its size(), else by counting.
template <iterable R>
constexpr std::size_t size_of(const R& range) {
  if constexpr (std::is_bounded_array_v<R>) {
    return std::extent_v<R>;
  } else if constexpr (requires { range.size(); }) {
    return static_cast<std::size_t>(range.size());
  } else {
    std::size_t n = 0;
    for (const auto& element : range) {
      static_cast<void>(element);
      ++n;
    }
    return n;
  }
}

// "[a, b]" over the elements of `range` whose flag in `used` is `want`.
template <class R>
std::string flagged_elements(const R& range, const std::string& used, char want) {
  std::string out = "[";
  std::size_t i = 0;
  for (const auto& element : range) {
    if (used[i++] != want) continue;
    if (out.size() > 1) out += ", ";
    out += casework::render(element);
  }
  return out + "]";
}

// The checks themselves, once for both severities; the public forms below are
// one call each, and these are inlined into them, so that a stack trace starts
// at the check the body called.

template <Severity S, const auto& R, class A, class B>
[[gnu::always_inline]] inline void relation(const A& actual, const B& expected,
                                            std::source_location at) {
  if (!detail::holds<R>(actual, expected)) {
    detail::fail_relation(S, R.text, casework::render(actual), casework::render(expected), at);
  }
}

template <Severity S, class A, class E, class T>
[[gnu::always_inline]] inline void near_check(const A& actual, const E& expected,
                                              const T& tolerance, std::source_location at) {
  using C = std::common_type_t<A, E, T>;
  const C a = static_cast<C>(actual);
  const C e = static_cast<C>(expected);
  const C distance = a > e ? a - e : e - a;
  if (!(a == e || distance <= static_cast<C>(tolerance))) {
    detail::fail_near(S, casework::render(actual), casework::render(expected),
                      casework::render(tolerance), at);
  }
}

template <class A, class E, class T>
concept near_values = std::is_arithmetic_v<A> && std::is_arithmetic_v<E> &&
    std::is_arithmetic_v<T> &&(std::floating_point<A> || std::floating_point<E>);

template <class E>
concept has_what = requires(const E& error) {
  { error.what() } -> std::convertible_to<const char*>;
};

// `text`: null, or the text that what() must contain.
template <Severity S, class E, class F>
[[gnu::always_inline]] inline void throws_check(F& callable, const std::string_view* text,
                                                std::source_location at) {
  std::string shown;
  if (text != nullptr) shown = casework::render_text(*text);
  try {
    static_cast<void>(callable());
  } catch (const E& error) {
    if constexpr (has_what<E>) {
      if (text != nullptr) {
        const char* what = error.what();
        const std::string_view said = what == nullptr ? std::string_view() : std::string_view(what);
        if (said.find(*text) == std::string_view::npos) {
          detail::fail_what(S, detail::type_name<E>(), what, *text, at);
        }
      }
    }
    return;
  } catch (...) {
    detail::fail_other_thrown(S, detail::type_name<E>(), text != nullptr ? &shown : nullptr, at);
    return;
  }
  detail::fail_nothing_thrown(S, detail::type_name<E>(), text != nullptr ? &shown : nullptr, at);
}

template <Severity S, class H, class N>
[[gnu::always_inline]] inline void contains_check(const H& haystack, const N& needle,
                                                  std::source_location at) {
  if constexpr (text_like<H> && (text_like<N> || std::same_as<N, char>)) {
    const std::string_view text = detail::text_view(haystack);
    std::size_t found = 0;
    if constexpr (std::same_as<N, char>) {
      found = text.find(needle);
    } else {
      found = text.find(detail::text_view(needle));
    }
    if (found == std::string_view::npos) {
      detail::fail_contains(S, Haystack::text, casework::render(haystack), casework::render(needle),
                            at);
    }
  } else if constexpr (map_like<H>) {
    if (haystack.find(needle) == haystack.end()) {
      detail::fail_contains(S, Haystack::map, casework::render(haystack), casework::render(needle),
                            at);
    }
  } else {
    static_assert(iterable<H>, "contains() looks in a text, a map or a range");
    for (const auto& element : haystack) {
      if (detail::holds<equal>(element, needle)) return;
    }
    detail::fail_contains(S, Haystack::range, casework::render(haystack), casework::render(needle),
                          at);
  }
}

template <Severity S, bool Prefix, class T, class A>
[[gnu::always_inline]] inline void affix_check(const T& text, const A& affix,
                                               std::source_location at) {
  const std::string_view whole = detail::text_view(text);
  const std::string_view part = detail::text_view(affix);
  if (Prefix ? !whole.starts_with(part) : !whole.ends_with(part)) {
    detail::fail_affix(S, Prefix, casework::render(text), casework::render(affix), at);
  }
}

template <Severity S>
[[gnu::always_inline]] inline void matches_check(std::string_view text, std::string_view pattern,
                                                 std::source_location at) {
  std::string problem;
  if (!detail::regex_matches(text, pattern, problem)) {
    detail::fail_matches(S, text, pattern, problem, at);
  }
}

template <Severity S, class R>
[[gnu::always_inline]] inline void size_check(const R& range, std::size_t expected,
                                              std::source_location at) {
  const std::size_t size = detail::size_of(range);
  if (size != expected) detail::fail_size(S, casework::render(range), size, expected, at);
}

// Pairs each element of `actual` with an equal, still unpaired one of
// `expected`; what stays unpaired is extra (in actual) or missing (from it).
template <Severity S, class A, class E>
[[gnu::always_inline]] inline void same_elements_check(const A& actual, const E& expected,
                                                       std::source_location at) {
  // One flag per element, '1' once paired.
  std::string paired_actual(detail::size_of(actual), '0');
  std::string paired_expected(detail::size_of(expected), '0');
  std::size_t i = 0;
  for (const auto& element : actual) {
    std::size_t j = 0;
    for (const auto& wanted : expected) {
      if (paired_expected[j] == '0' && detail::holds<equal>(element, wanted)) {
        paired_expected[j] = '1';
        paired_actual[i] = '1';
        break;
      }
      ++j;
    }
    ++i;
  }
  if (paired_actual.find('0') == std::string::npos &&
      paired_expected.find('0') == std::string::npos) {
    return;
  }
  detail::fail_same_elements(S, casework::render(actual), casework::render(expected),
                             detail::flagged_elements(expected, paired_expected, '0'),
                             detail::flagged_elements(actual, paired_actual, '0'), at);
}

}  // namespace detail

// Stops the body with `message` unless `condition` holds.
inline void check(bool condition, std::string_view message,
                  std::source_location at = std::source_location::current()) {
  if (!condition) detail::fail_check(std::string(message), at);
}

// Stops the body unless `condition` holds: "assertion `check(condition)` failed".
inline void check(bool condition, std::source_location at = std::source_location::current()) {
  if (!condition) detail::fail_check(std::string(detail::kConditionFailed), at);
}

// Stops the body with `message`.
[[noreturn]] inline void fail(std::string_view message,
                              std::source_location at = std::source_location::current()) {
  detail::fail_check(std::string(message), at);
}

// Comparisons, the actual value on the left and the expected one on the right.
// A failure reads "assertion `left == right` failed", then both values.
template <class A, class B>
void eq(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::fatal, detail::equal>(actual, expected, at);
}

template <class A, class B>
void ne(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::fatal, detail::not_equal>(actual, expected, at);
}

template <class A, class B>
void lt(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::fatal, detail::less>(actual, expected, at);
}

template <class A, class B>
void le(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::fatal, detail::less_equal>(actual, expected, at);
}

template <class A, class B>
void gt(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::fatal, detail::greater>(actual, expected, at);
}

template <class A, class B>
void ge(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::fatal, detail::greater_equal>(actual, expected, at);
}

// <windows.h> defines `near` as an empty macro: the name is kept free here, so
// that this header compiles after it. A caller of near() then needs `#undef near`.
#pragma push_macro("near")
#undef near

// Floating point: passes when actual and expected are equal or at most
// `tolerance` apart; NaN never passes. Compared in the common type of the three.
template <class A, class E, class T>
requires detail::near_values<A, E, T>
void near(const A& actual, const E& expected, const T& tolerance,
          std::source_location at = std::source_location::current()) {
  detail::near_check<detail::Severity::fatal>(actual, expected, tolerance, at);
}

#pragma pop_macro("near")

// Passes when calling `callable` throws an E (or something derived from it);
// fails when it returns, or throws anything else.
template <class E, class F>
requires std::invocable<F&>
void throws(F&& callable, std::source_location at = std::source_location::current()) {
  detail::throws_check<detail::Severity::fatal, E>(callable, nullptr, at);
}

// As throws<E>(callable), and the thrown E's what() must contain `text`.
template <class E, class F>
requires std::invocable<F&> && detail::has_what<E>
void throws(F&& callable, std::string_view text,
            std::source_location at = std::source_location::current()) {
  detail::throws_check<detail::Severity::fatal, E>(callable, &text, at);
}

// Passes when `haystack` contains `needle`: a text in a text (or a char), a
// key in a map (by its find()), or an element in a range (compared as eq does).
template <class H, class N>
void contains(const H& haystack, const N& needle,
              std::source_location at = std::source_location::current()) {
  detail::contains_check<detail::Severity::fatal>(haystack, needle, at);
}

// Passes when `text` begins (ends) with `prefix` (`suffix`).
template <detail::text_like T, detail::text_like P>
void starts_with(const T& text, const P& prefix,
                 std::source_location at = std::source_location::current()) {
  detail::affix_check<detail::Severity::fatal, true>(text, prefix, at);
}

template <detail::text_like T, detail::text_like P>
void ends_with(const T& text, const P& suffix,
               std::source_location at = std::source_location::current()) {
  detail::affix_check<detail::Severity::fatal, false>(text, suffix, at);
}

// Passes when the whole of `text` matches the ECMAScript regular expression
// `pattern` (write ".*x.*" to find x anywhere); an invalid pattern fails.
inline void matches(std::string_view text, std::string_view pattern,
                    std::source_location at = std::source_location::current()) {
  detail::matches_check<detail::Severity::fatal>(text, pattern, at);
}

// Passes when `range` has `size` elements.
template <detail::iterable R>
void size_is(const R& range, std::size_t size,
             std::source_location at = std::source_location::current()) {
  detail::size_check<detail::Severity::fatal>(range, size, at);
}

// Passes when both ranges hold the same elements, each as often, in any order;
// a failure lists what is missing from `actual` and what is extra in it.
template <detail::iterable A, detail::iterable E>
void same_elements(const A& actual, const E& expected,
                   std::source_location at = std::source_location::current()) {
  detail::same_elements_check<detail::Severity::fatal>(actual, expected, at);
}

// Takes the value out of `result` (a std::expected<T, E> rvalue, or any type
// of its shape) into `out`, or stops with "<label>: <rendering of the error>".
template <class T, class Expected>
requires detail::expected_like<Expected> &&
    (!std::is_reference_v<Expected>)&&(!std::is_const_v<Expected>)&&std::same_as<
        typename Expected::value_type, T> void get(T& out, Expected&& result,
                                                   std::string_view label,
                                                   std::source_location at =
                                                       std::source_location::current()) {
  if (!result) detail::fail_get(label, casework::render(result.error()), at);
  out = std::move(*result);
}

// The same, giving the value back: `const Config c = casework::get(load(path), "load");`.
// For a std::expected<void, E> it only stops on the error.
template <class Expected>
requires detail::expected_like<Expected> &&
    (!std::is_reference_v<Expected>)&&(!std::is_const_v<Expected>)typename Expected::value_type
    get(Expected&& result, std::string_view label,
        std::source_location at = std::source_location::current()) {
  if (!result) detail::fail_get(label, casework::render(result.error()), at);
  if constexpr (!std::is_void_v<typename Expected::value_type>) return std::move(*result);
}

// The same checks in soft form: a failure writes its report and the body goes
// on; the case fails when the body ends. Every check but get() (which has no
// value to give when it fails) has one: soft::eq(a, b), soft::contains(t, "x").
namespace soft {

// Fails the case with `message` unless `condition` holds.
inline void check(bool condition, std::string_view message,
                  std::source_location at = std::source_location::current()) {
  if (!condition) detail::fail_check(detail::Severity::soft, std::string(message), at);
}

// Fails the case unless `condition` holds: "assertion `check(condition)` failed".
inline void check(bool condition, std::source_location at = std::source_location::current()) {
  if (!condition) {
    detail::fail_check(detail::Severity::soft, std::string(detail::kConditionFailed), at);
  }
}

// Fails the case with `message`.
inline void fail(std::string_view message,
                 std::source_location at = std::source_location::current()) {
  detail::fail_check(detail::Severity::soft, std::string(message), at);
}

template <class A, class B>
void eq(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::soft, detail::equal>(actual, expected, at);
}

template <class A, class B>
void ne(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::soft, detail::not_equal>(actual, expected, at);
}

template <class A, class B>
void lt(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::soft, detail::less>(actual, expected, at);
}

template <class A, class B>
void le(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::soft, detail::less_equal>(actual, expected, at);
}

template <class A, class B>
void gt(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::soft, detail::greater>(actual, expected, at);
}

template <class A, class B>
void ge(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  detail::relation<detail::Severity::soft, detail::greater_equal>(actual, expected, at);
}

#pragma push_macro("near")
#undef near

template <class A, class E, class T>
requires detail::near_values<A, E, T>
void near(const A& actual, const E& expected, const T& tolerance,
          std::source_location at = std::source_location::current()) {
  detail::near_check<detail::Severity::soft>(actual, expected, tolerance, at);
}

#pragma pop_macro("near")

template <class E, class F>
requires std::invocable<F&>
void throws(F&& callable, std::source_location at = std::source_location::current()) {
  detail::throws_check<detail::Severity::soft, E>(callable, nullptr, at);
}

template <class E, class F>
requires std::invocable<F&> && detail::has_what<E>
void throws(F&& callable, std::string_view text,
            std::source_location at = std::source_location::current()) {
  detail::throws_check<detail::Severity::soft, E>(callable, &text, at);
}

template <class H, class N>
void contains(const H& haystack, const N& needle,
              std::source_location at = std::source_location::current()) {
  detail::contains_check<detail::Severity::soft>(haystack, needle, at);
}

template <detail::text_like T, detail::text_like P>
void starts_with(const T& text, const P& prefix,
                 std::source_location at = std::source_location::current()) {
  detail::affix_check<detail::Severity::soft, true>(text, prefix, at);
}

template <detail::text_like T, detail::text_like P>
void ends_with(const T& text, const P& suffix,
               std::source_location at = std::source_location::current()) {
  detail::affix_check<detail::Severity::soft, false>(text, suffix, at);
}

inline void matches(std::string_view text, std::string_view pattern,
                    std::source_location at = std::source_location::current()) {
  detail::matches_check<detail::Severity::soft>(text, pattern, at);
}

template <detail::iterable R>
void size_is(const R& range, std::size_t size,
             std::source_location at = std::source_location::current()) {
  detail::size_check<detail::Severity::soft>(range, size, at);
}

template <detail::iterable A, detail::iterable E>
void same_elements(const A& actual, const E& expected,
                   std::source_location at = std::source_location::current()) {
  detail::same_elements_check<detail::Severity::soft>(actual, expected, at);
}

}  // namespace soft
}  // namespace casework
