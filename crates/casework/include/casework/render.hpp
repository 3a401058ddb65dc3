// render(): the text that stands for a value in a check's failure message.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <ranges>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace casework {

// "…" with the escapes every text gets in a failure message: \" \\ \t \r \n \0,
// and \u{hex} for the other control characters (U+0000..U+001F, U+007F..U+009F).
[[nodiscard]] std::string render_text(std::string_view text);
[[nodiscard]] std::string render_texts(const std::vector<std::string>& texts);  // ["a", "b"]

// The rendering of any value (the harness calls it qualified, so that a
// project's own functions named render are never taken for it), tried in this order:
//   bool (true, false); characters ('a', '\n', '\u{1b}'); integers (decimal);
//   floating point (the shortest text that reads back as the same value);
//   nullptr; texts ("…", as render_text);
//   a debug_text(const T&) found by argument-dependent lookup, for the
//   project's own classes and enums;
//   std::nullopt (nullopt), std::optional (the value, or nullopt),
//   std::expected (the value, void, or unexpected(error)), std::unexpected,
//   std::variant (the held value), std::pair and std::tuple ((a, b)),
//   std::chrono durations (1500ms); other classes that convert to
//   std::string_view (as texts); maps ({k: v}); other ranges ([a, b]);
//   enums (the underlying value); pointers (0x… in hex, or nullptr);
//   an operator<< on std::ostream;
//   and for anything else a text that names the type and its size.
template <class T>
[[nodiscard]] std::string render(const T& value);

namespace detail {

// Non-template pieces, in render.cpp.
[[nodiscard]] std::string render_character(std::uint32_t value, bool code_unit_of_utf8);
[[nodiscard]] std::string render_text_utf16(std::u16string_view text);
[[nodiscard]] std::string render_text_utf32(std::u32string_view text);
[[nodiscard]] std::string render_floating(float value);
[[nodiscard]] std::string render_floating(double value);
[[nodiscard]] std::string render_floating(long double value);
[[nodiscard]] std::string render_address(std::uintptr_t address);
[[nodiscard]] std::string duration_unit(std::intmax_t num, std::intmax_t den);
[[nodiscard]] std::string unshowable(std::string_view type, std::size_t size);
// The T of a "[with T = …]" (or "[T = …]") function signature.
[[nodiscard]] std::string_view type_name_in(std::string_view signature);

// The name of T as the compiler writes it.
template <class T>
[[nodiscard]] std::string_view type_name() {
  return type_name_in(std::source_location::current().function_name());
}

template <class T, template <class...> class Template>
inline constexpr bool is_instance_of = false;
template <template <class...> class Template, class... Args>
inline constexpr bool is_instance_of<Template<Args...>, Template> = true;

template <class T>
inline constexpr bool is_duration = false;
template <class Rep, class Period>
inline constexpr bool is_duration<std::chrono::duration<Rep, Period>> = true;

// The character types; signed char and unsigned char (std::int8_t, std::uint8_t)
// are small numbers.
template <class T>
concept character =
    std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
    std::same_as<T, char16_t> || std::same_as<T, char32_t>;

// A narrow text as C writes it: a char pointer or a char array.
template <class T>
concept c_text =
    std::same_as<std::decay_t<T>, const char*> || std::same_as<std::decay_t<T>, char*>;

template <class T>
concept text_object =
    is_instance_of<T, std::basic_string> || is_instance_of<T, std::basic_string_view>;

// Stops ordinary lookup from finding anything: only argument-dependent lookup counts.
void debug_text() = delete;

template <class T>
concept has_debug_text = (std::is_class_v<T> || std::is_enum_v<T> || std::is_union_v<T>) &&
                         requires(const T& value) {
                           { debug_text(value) } -> std::convertible_to<std::string>;
                         };

template <class T>
concept streamable = requires(std::ostream& out, const T& value) { out << value; };

template <class T>
concept map_like = requires {
  typename T::key_type;
  typename T::mapped_type;
} && std::ranges::range<const T>;

// A range whose elements are not of its own type (a path's elements are paths).
template <class T>
concept plain_range = std::ranges::range<const T> &&
                      !std::same_as<std::ranges::range_value_t<const T>, T>;

template <std::integral T>
[[nodiscard]] std::string integer_text(T value) {
  using U = std::make_unsigned_t<T>;
  bool negative = false;
  if constexpr (std::is_signed_v<T>) negative = value < 0;
  // The magnitude as unsigned: well defined for the most negative value too.
  U magnitude = static_cast<U>(value);
  if (negative) magnitude = static_cast<U>(U{0} - magnitude);
  char digits[48];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10U));
    magnitude = static_cast<U>(magnitude / 10U);
  } while (magnitude != 0);
  std::string out;
  out.reserve(n + 1);
  if (negative) out += '-';
  while (n > 0) out += digits[--n];
  return out;
}

template <class Char>
[[nodiscard]] std::string character_text(Char c) {
  if constexpr (std::same_as<Char, char> || std::same_as<Char, char8_t>) {
    return render_character(static_cast<unsigned char>(c), true);
  } else {
    return render_character(static_cast<std::uint32_t>(c), false);
  }
}

template <class Char>
[[nodiscard]] std::string text_of(std::basic_string_view<Char> text) {
  if constexpr (std::same_as<Char, char>) {
    return render_text(text);
  } else if constexpr (std::same_as<Char, char8_t>) {
    return render_text(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  } else if constexpr (sizeof(Char) == sizeof(char16_t)) {
    return render_text_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
  } else {
    static_assert(sizeof(Char) == sizeof(char32_t));
    return render_text_utf32(
        std::u32string_view(reinterpret_cast<const char32_t*>(text.data()), text.size()));
  }
}

// "[a, b]" over a range; elements rendered by `each`.
template <class Range, class Each>
[[nodiscard]] std::string sequence_text(const Range& range, char open, char close, Each each) {
  std::string out(1, open);
  bool first = true;
  for (const auto& element : range) {
    if (!first) out += ", ";
    first = false;
    out += each(element);
  }
  out += close;
  return out;
}

template <class Tuple>
[[nodiscard]] std::string tuple_text(const Tuple& tuple) {
  std::string out = "(";
  std::apply(
      [&out](const auto&... elements) {
        [[maybe_unused]] bool first = true;
        ((out += first ? "" : ", ", out += casework::render(elements), first = false), ...);
      },
      tuple);
  out += ')';
  return out;
}

}  // namespace detail

template <class T>
std::string render(const T& value) {
  using namespace detail;
  if constexpr (std::same_as<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (character<T>) {
    return character_text(value);
  } else if constexpr (std::integral<T>) {
    return integer_text(value);
  } else if constexpr (std::floating_point<T>) {
    return render_floating(value);
  } else if constexpr (std::same_as<T, std::nullptr_t>) {
    return "nullptr";
  } else if constexpr (std::is_array_v<T> && std::extent_v<T> != 0 &&
                       character<std::remove_cv_t<std::remove_extent_t<T>>>) {
    // Up to the first NUL, and never past the array's end.
    using Char = std::remove_cv_t<std::remove_extent_t<T>>;
    std::size_t length = 0;
    while (length < std::extent_v<T> && value[length] != Char{}) ++length;
    return detail::text_of(std::basic_string_view<Char>(value, length));
  } else if constexpr (c_text<T>) {
    return value == nullptr ? "nullptr" : render_text(value);
  } else if constexpr (std::is_pointer_v<T> &&
                       character<std::remove_cv_t<std::remove_pointer_t<T>>>) {
    using Char = std::remove_cv_t<std::remove_pointer_t<T>>;
    return value == nullptr ? "nullptr" : detail::text_of(std::basic_string_view<Char>(value));
  } else if constexpr (text_object<T>) {
    using Char = typename T::value_type;
    return detail::text_of(std::basic_string_view<Char>(value.data(), value.size()));
  } else if constexpr (has_debug_text<T>) {
    return std::string(debug_text(value));
  } else if constexpr (std::same_as<T, std::nullopt_t>) {
    return "nullopt";
  } else if constexpr (std::same_as<T, std::monostate>) {
    return "monostate";
  } else if constexpr (is_instance_of<T, std::optional>) {
    return value.has_value() ? casework::render(*value) : "nullopt";
  } else if constexpr (is_instance_of<T, std::expected>) {
    if (!value.has_value()) return "unexpected(" + casework::render(value.error()) + ")";
    if constexpr (std::is_void_v<typename T::value_type>) {
      return "void";
    } else {
      return casework::render(*value);
    }
  } else if constexpr (is_instance_of<T, std::unexpected>) {
    return "unexpected(" + casework::render(value.error()) + ")";
  } else if constexpr (is_instance_of<T, std::variant>) {
    if (value.valueless_by_exception()) return "valueless";
    return std::visit([](const auto& held) { return casework::render(held); }, value);
  } else if constexpr (is_instance_of<T, std::pair> || is_instance_of<T, std::tuple>) {
    return detail::tuple_text(value);
  } else if constexpr (is_duration<T>) {
    return casework::render(value.count()) + duration_unit(T::period::num, T::period::den);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return render_text(std::string_view(value));
  } else if constexpr (map_like<T>) {
    return detail::sequence_text(value, '{', '}', [](const auto& entry) {
      const auto& [key, mapped] = entry;
      return casework::render(key) + ": " + casework::render(mapped);
    });
  } else if constexpr (plain_range<T>) {
    return detail::sequence_text(value, '[', ']',
                         [](const auto& element) { return casework::render(element); });
  } else if constexpr (std::is_enum_v<T>) {
    return integer_text(+static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_pointer_v<T>) {
    return value == nullptr ? "nullptr" : render_address(reinterpret_cast<std::uintptr_t>(value));
  } else if constexpr (std::is_function_v<T>) {
    return render_address(reinterpret_cast<std::uintptr_t>(&value));
  } else if constexpr (streamable<T> && !std::is_member_pointer_v<T>) {
    std::ostringstream out;
    out << value;
    return std::move(out).str();
  } else {
    return unshowable(type_name<T>(), sizeof(T));
  }
}

}  // namespace casework
