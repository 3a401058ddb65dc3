// Checks for case bodies: eq, ne, lt, le, gt, ge, near, throws, check, fail and get.
#pragma once

// A failed check writes its failure report and unwinds the case body.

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

// Each writes the failure report to the calling thread's standard error and
// unwinds the case body. Only the harness catches what they throw.
[[noreturn]] void fail_check(std::string message, std::source_location at);
// "assertion `left OP right` failed" and the two values.
[[noreturn]] void fail_relation(std::string_view op, const std::string& left,
                                const std::string& right, std::source_location at);
[[noreturn]] void fail_near(const std::string& left, const std::string& right,
                            const std::string& tolerance, std::source_location at);
[[noreturn]] void fail_nothing_thrown(std::string_view expected, std::source_location at);
// Only inside a catch handler: tells what was thrown instead of `expected`. A
// failed check (or a thread's cancellation) goes on unwinding as it is.
[[noreturn]] void fail_other_thrown(std::string_view expected, std::source_location at);
[[noreturn]] void fail_get(std::string_view label, const std::string& error,
                           std::source_location at);

enum class Relation : unsigned char { eq, ne, lt, le, gt, ge };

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

template <Relation R, class X, class Y>
constexpr bool by_operator(const X& x, const Y& y) {
  if constexpr (R == Relation::eq) return static_cast<bool>(x == y);
  if constexpr (R == Relation::ne) return static_cast<bool>(x != y);
  if constexpr (R == Relation::lt) return static_cast<bool>(x < y);
  if constexpr (R == Relation::le) return static_cast<bool>(x <= y);
  if constexpr (R == Relation::gt) return static_cast<bool>(x > y);
  if constexpr (R == Relation::ge) return static_cast<bool>(x >= y);
}

// Whether `left R right` holds. Integers of any two types are compared by
// value (-1 is less than every unsigned value); an integer and a floating-point
// value by value as far as long double holds them; two C texts by their text.
template <Relation R, class A, class B>
constexpr bool holds(const A& left, const B& right) {
  if constexpr (integer_value<A> && integer_value<B>) {
    const auto x = as_integer(left);
    const auto y = as_integer(right);
    if constexpr (R == Relation::eq) return std::cmp_equal(x, y);
    if constexpr (R == Relation::ne) return std::cmp_not_equal(x, y);
    if constexpr (R == Relation::lt) return std::cmp_less(x, y);
    if constexpr (R == Relation::le) return std::cmp_less_equal(x, y);
    if constexpr (R == Relation::gt) return std::cmp_greater(x, y);
    if constexpr (R == Relation::ge) return std::cmp_greater_equal(x, y);
  } else if constexpr ((std::integral<A> && std::floating_point<B>) ||
                       (std::floating_point<A> && std::integral<B>)) {
    return detail::by_operator<R>(static_cast<long double>(left), static_cast<long double>(right));
  } else if constexpr (c_text<A> && c_text<B>) {
    return detail::by_operator<R>(c_text_view(left), c_text_view(right));
  } else {
    return detail::by_operator<R>(left, right);
  }
}

}  // namespace detail

// Stops the body with `message` unless `condition` holds.
inline void check(bool condition, std::string_view message,
                  std::source_location at = std::source_location::current()) {
  if (!condition) detail::fail_check(std::string(message), at);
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
  if (!detail::holds<detail::Relation::eq>(actual, expected)) {
    detail::fail_relation("==", casework::render(actual), casework::render(expected), at);
  }
}

template <class A, class B>
void ne(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  if (!detail::holds<detail::Relation::ne>(actual, expected)) {
    detail::fail_relation("!=", casework::render(actual), casework::render(expected), at);
  }
}

template <class A, class B>
void lt(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  if (!detail::holds<detail::Relation::lt>(actual, expected)) {
    detail::fail_relation("<", casework::render(actual), casework::render(expected), at);
  }
}

template <class A, class B>
void le(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  if (!detail::holds<detail::Relation::le>(actual, expected)) {
    detail::fail_relation("<=", casework::render(actual), casework::render(expected), at);
  }
}

template <class A, class B>
void gt(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  if (!detail::holds<detail::Relation::gt>(actual, expected)) {
    detail::fail_relation(">", casework::render(actual), casework::render(expected), at);
  }
}

template <class A, class B>
void ge(const A& actual, const B& expected,
        std::source_location at = std::source_location::current()) {
  if (!detail::holds<detail::Relation::ge>(actual, expected)) {
    detail::fail_relation(">=", casework::render(actual), casework::render(expected), at);
  }
}

// <windows.h> defines `near` as an empty macro: the name is kept free here, so
// that this header compiles after it. A caller of near() then needs `#undef near`.
#pragma push_macro("near")
#undef near

// Floating point: passes when actual and expected are equal or at most
// `tolerance` apart; NaN never passes. Compared in the common type of the three.
template <class A, class E, class T>
  requires std::is_arithmetic_v<A> && std::is_arithmetic_v<E> && std::is_arithmetic_v<T> &&
           (std::floating_point<A> || std::floating_point<E>)
void near(const A& actual, const E& expected, const T& tolerance,
          std::source_location at = std::source_location::current()) {
  using C = std::common_type_t<A, E, T>;
  const C a = static_cast<C>(actual);
  const C e = static_cast<C>(expected);
  const C distance = a > e ? a - e : e - a;
  if (!(a == e || distance <= static_cast<C>(tolerance))) {
    detail::fail_near(casework::render(actual), casework::render(expected),
                      casework::render(tolerance), at);
  }
}

#pragma pop_macro("near")

// Passes when calling `callable` throws an E (or something derived from it);
// fails when it returns, or throws anything else.
template <class E, class F>
  requires std::invocable<F&>
void throws(F&& callable, std::source_location at = std::source_location::current()) {
  try {
    static_cast<void>(callable());
  } catch (const E&) {
    return;
  } catch (...) {
    detail::fail_other_thrown(detail::type_name<E>(), at);
  }
  detail::fail_nothing_thrown(detail::type_name<E>(), at);
}

// Takes the value out of `result` (a std::expected<T, E> rvalue) into `out`,
// or stops with "<label>: <rendering of the error>".
template <class T, class Expected>
  requires detail::expected_like<Expected> && (!std::is_reference_v<Expected>) &&
           (!std::is_const_v<Expected>) && std::same_as<typename Expected::value_type, T>
void get(T& out, Expected&& result, std::string_view label,
         std::source_location at = std::source_location::current()) {
  if (!result) detail::fail_get(label, casework::render(result.error()), at);
  out = std::move(*result);
}

}  // namespace casework
