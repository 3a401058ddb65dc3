// render(): the text that stands for a value in a check's failure message.
#pragma once

#include "casework/detail/language.hpp"

// The standard's own class templates (optional, expected, variant, tuple,
// durations, containers) are told apart by their shape, so that a suite pays
// only for the headers it includes itself.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace casework {

// "…" with the escapes every text gets in a failure message: \" \\ \t \r \n \0,
// and \u{hex} for the other control characters (U+0000..U+001F, U+007F..U+009F).
[[nodiscard]] std::string render_text(std::string_view text);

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
[[nodiscard]] std::string render_integer(long long value);
[[nodiscard]] std::string render_integer(unsigned long long value);
[[nodiscard]] std::string duration_unit(std::intmax_t num, std::intmax_t den);
[[nodiscard]] std::string unshowable(std::string_view type, std::size_t size);
// The T of a "[with T = …]" (or "[T = …]") function signature.
[[nodiscard]] std::string_view type_name_in(std::string_view signature);
// What `write` puts on a string stream for `value`.
[[nodiscard]] std::string stream_text(void (*write)(std::ostream& out, const void* value),
                                      const void* value);

// The name of T as the compiler writes it.
template <class T>
[[nodiscard]] std::string_view type_name() {
  return type_name_in(std::source_location::current().function_name());
}

template <class T, template <class...> class Template>
inline constexpr bool is_instance_of = false;
template <template <class...> class Template, class... Args>
inline constexpr bool is_instance_of<Template<Args...>, Template> = true;

// Whether the compiler names T `name` (or, with `instance`, an instance of the
// template `name`), as a signature in the form of type_name_in() writes it.
template <class T>
consteval bool named(std::string_view name, bool instance) {
  const std::string_view signature = std::source_location::current().function_name();
  for (const std::string_view marker :
       {std::string_view("[with T = "), std::string_view("[T = ")}) {
    const std::size_t at = signature.find(marker);
    if (at == std::string_view::npos) continue;
    const std::string_view rest = signature.substr(at + marker.size());
    if (!rest.starts_with(name) || rest.size() == name.size()) return false;
    const char next = rest[name.size()];
    return instance ? next == '<' : (next == ';' || next == ']');
  }
  return false;
}

// The number of type arguments of a class template's instance (-1: none such).
template <class T>
inline constexpr int type_arguments = -1;
template <template <class...> class Template, class... Args>
inline constexpr int type_arguments<Template<Args...>> = static_cast<int>(sizeof...(Args));

// Stops ordinary lookup from finding anything: only argument-dependent lookup
// counts, so that get<I>(value) finds the std::get of the value's own header.
template <class>
void get() = delete;
void begin() = delete;
void end() = delete;

template <class T>
concept expected_like = requires(const T& value) {
  typename T::value_type;
  typename T::error_type;
  typename T::unexpected_type;
  { value.has_value() } -> std::same_as<bool>;
  value.error();
};

template <class T>
concept variant_like = type_arguments<T> >
0 && requires(const T& value) {
  { value.index() } -> std::same_as<std::size_t>;
  { value.valueless_by_exception() } -> std::same_as<bool>;
  get<0>(value);
};

template <class T>
concept duration_like = requires(const T& value) {
  typename T::rep;
  typename T::period;
  { T::period::num } -> std::convertible_to<std::intmax_t>;
  { T::period::den } -> std::convertible_to<std::intmax_t>;
  { value.count() } -> std::same_as<typename T::rep>;
};

// What a range-for over a `const T` walks: an array, begin() and end()
// members, or begin() and end() found by argument-dependent lookup.
template <class T>
concept iterable = std::is_bounded_array_v<T> || requires(const T& value) {
  value.begin() != value.end();
  *value.begin();
} || requires(const T& value) {
  begin(value) != end(value);
  *begin(value);
};

// Where a range-for over `value` starts.
template <class T>
decltype(auto) begin_of(const T& value) {
  if constexpr (std::is_bounded_array_v<T>) {
    return &value[0];
  } else if constexpr (requires { value.begin(); }) {
    return value.begin();
  } else {
    return begin(value);
  }
}

// The type of the elements of an iterable T.
template <class T>
using element_t = std::remove_cvref_t<decltype(*detail::begin_of(std::declval<const T&>()))>;

// A class template of types with as many tuple elements as arguments (a pair,
// a tuple), read through get<I>(value).
template <class T>
concept tuple_like = type_arguments<T>
>= 0 && !iterable<T> && requires {
  { std::tuple_size<T>::value } -> std::convertible_to<std::size_t>;
}
&&std::tuple_size<T>::value == static_cast<std::size_t>(type_arguments<T>);

// The character types; signed char and unsigned char (std::int8_t, std::uint8_t)
// are small numbers.
template <class T>
concept character = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
    std::same_as<T, char16_t> || std::same_as<T, char32_t>;

// A narrow text as C writes it: a char pointer or a char array.
template <class T>
concept c_text = std::same_as < std::decay_t<T>,
const char* > || std::same_as<std::decay_t<T>, char*>;

template <class T>
concept text_object =
    is_instance_of<T, std::basic_string> || is_instance_of<T, std::basic_string_view>;

// Stops ordinary lookup from finding anything: only argument-dependent lookup counts.
void debug_text() = delete;

template <class T>
concept has_debug_text = (std::is_class_v<T> || std::is_enum_v<T> ||
                          std::is_union_v<T>)&&requires(const T& value) {
  { debug_text(value) } -> std::convertible_to<std::string>;
};

template <class T>
concept streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

template <class T>
concept map_like = requires {
  typename T::key_type;
  typename T::mapped_type;
}
&&iterable<T>;

// A range whose elements are not of its own type (a path's elements are paths).
template <class T>
concept plain_range = iterable<T> && !std::same_as<element_t<T>, T>;

template <std::integral T>
[[nodiscard]] std::string wide_integer_text(T value) {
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

// Decimal; integers wider than long long (__int128) here, the others in render.cpp.
template <std::integral T>
[[nodiscard]] std::string integer_text(T value) {
  if constexpr (sizeof(T) <= sizeof(long long)) {
    if constexpr (std::is_signed_v<T>) {
      return render_integer(static_cast<long long>(value));
    } else {
      return render_integer(static_cast<unsigned long long>(value));
    }
  } else {
    return wide_integer_text(value);
  }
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
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((out += I == 0 ? "" : ", ", out += casework::render(get<I>(tuple))), ...);
  }
  (std::make_index_sequence<std::tuple_size<Tuple>::value>());
  out += ')';
  return out;
}

// The rendering of the alternative that `variant` holds.
template <class Variant>
[[nodiscard]] std::string variant_text(const Variant& variant) {
  std::string out;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    static_cast<void>(
        ((variant.index() == I ? (out = casework::render(get<I>(variant)), true) : false) || ...));
  }
  (std::make_index_sequence<static_cast<std::size_t>(type_arguments<Variant>)>());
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
  } else if constexpr (named<T>("std::monostate", false)) {
    return "monostate";
  } else if constexpr (is_instance_of<T, std::optional>) {
    return value.has_value() ? casework::render(*value) : "nullopt";
  } else if constexpr (expected_like<T>) {
    if (!value.has_value()) return "unexpected(" + casework::render(value.error()) + ")";
    if constexpr (std::is_void_v<typename T::value_type>) {
      return "void";
    } else {
      return casework::render(*value);
    }
  } else if constexpr (type_arguments<T> == 1 && named<T>("std::unexpected", true) &&
                       requires { value.error(); }) {
    return "unexpected(" + casework::render(value.error()) + ")";
  } else if constexpr (variant_like<T>) {
    if (value.valueless_by_exception()) return "valueless";
    return detail::variant_text(value);
  } else if constexpr (tuple_like<T>) {
    return detail::tuple_text(value);
  } else if constexpr (duration_like<T>) {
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
    return stream_text(
        [](std::ostream& out, const void* shown) { out << *static_cast<const T*>(shown); }, &value);
  } else {
    return unshowable(type_name<T>(), sizeof(T));
  }
}

}  // namespace casework
