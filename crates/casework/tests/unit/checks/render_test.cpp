// Renderings of values in check failure messages: texts, and a table over every kind of value.
#include "casework/render.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "casework/casework.hpp"
#include "checks/render_texts.hpp"

// Types of the project's own, in a namespace of their own so that their names are known.
namespace render_fixtures {

enum class Status { active = 1, gone = 7 };
// The harness can find this only by argument-dependent lookup, so it has to stay in the namespace
// of `Status`. The same holds for the other debug_text() and operator<< hooks here.
[[nodiscard]] std::string debug_text(Status status) {
  return status == Status::active ? "Status::active" : "Status::gone";
}

// The underlying type is a character type on common platforms, so a rendering that streamed it
// unconverted would print a character; the table expects the number, "-3" for `below`.
enum class Plain : std::int8_t { below = -3, above = 9 };
// Unscoped and based on char: the table expects the number 65 for `letter_a`, not the character
// 'A'.
enum Letter : char { letter_a = 'A' };

struct Named {
  int id;
};
[[nodiscard]] std::string debug_text(const Named& named) {
  return "Named#" + std::to_string(named.id);
}

// Both hooks: debug_text is preferred.
struct Both {};
// The two hooks return different texts, so the rendered value shows which one was used.
[[nodiscard]] std::string debug_text(const Both&) { return "from debug_text"; }
std::ostream& operator<<(std::ostream& out, const Both&) { return out << "from operator<<"; }

struct Streamed {
  int x, y;
};
std::ostream& operator<<(std::ostream& out, const Streamed& s) {
  return out << "Streamed{" << s.x << ", " << s.y << "}";
}

// Classes of the project's own with some members of a standard class: not
// taken for std::unexpected or std::variant.
template <class E>
struct Failure {
  // Shares only the name error() with std::unexpected. If the harness went by that member,
  // `Failure<int>` would read as "unexpected(0)" instead of the streamed "Failure".
  [[nodiscard]] E error() const { return E{}; }
};
template <class E>
std::ostream& operator<<(std::ostream& out, const Failure<E>&) {
  return out << "Failure";
}
template <class... Ts>
struct Choice {
  // Together with valueless_by_exception() this looks like a variant, but there is no alternative
  // to get; the harness has to tell the two apart by type and use operator<<.
  [[nodiscard]] std::size_t index() const { return 0; }
  [[nodiscard]] bool valueless_by_exception() const { return false; }
};
template <class... Ts>
std::ostream& operator<<(std::ostream& out, const Choice<Ts...>&) {
  return out << "Choice";
}

// A range of the project's own with its own rendering.
struct Bag {
  std::vector<int> items;
  [[nodiscard]] auto begin() const { return items.begin(); }
  [[nodiscard]] auto end() const { return items.end(); }
};
// begin() and end() would let a Bag pass for a list; this hook has to win over that, so a bag of
// {1, 2} reads "Bag of 2" and not "[1, 2]".
[[nodiscard]] std::string debug_text(const Bag& bag) {
  return "Bag of " + std::to_string(bag.items.size());
}

// A project function of the same name as the harness's: never used for a message.
struct Widget {};
// Returns void, so an unqualified render() call on a Widget inside the harness would pick this by
// argument-dependent lookup and have no text to use. The rows with a Widget inside a tuple, vector
// or optional guard the calls made for elements.
void render(const Widget&) {}
[[nodiscard]] std::string debug_text(const Widget&) { return "Widget"; }

// Has neither debug_text() nor operator<<, so it gets the fallback message. The fixed-width member
// makes the size in that message 4 bytes.
struct Opaque {
  std::int32_t value;
};
// An object of a class without members still has size 1, which brings out the singular "1 byte" in
// the fallback message.
struct Empty {};

}  // namespace render_fixtures

namespace render_values {
namespace {

using namespace casework;
namespace fx = render_fixtures;
using namespace std::chrono_literals;
using namespace std::string_literals;

struct TextCase {
  std::string text;
  std::string rendered;
};

const TextCase kTexts[] = {TextCase{"", R"("")"},
                           TextCase{"octocat", R"("octocat")"},
                           TextCase{"say \"hi\"", R"("say \"hi\"")"},
                           TextCase{"C:\\dir", R"("C:\\dir")"},
                           TextCase{"a\tb\rc\nd", R"("a\tb\rc\nd")"},
                           TextCase{std::string("x\0y", 3), R"("x\0y")"},
                           TextCase{"\x01\x1b\x1f\x7f", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
                           TextCase{"\xc2\x85|\xc2\x9f", R"("\u{85}|\u{9f}")"},
                           TextCase{"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""}};

TC(render_text_escapes_quotes_backslashes_and_controls, rows(kTexts)) {
  const TextCase& c = row(kTexts);
  soft::eq(render_text(c.text), c.rendered);
}

TC(render_texts_lists_elements_in_quotes_separated_by_comma_and_blank) {
  soft::eq(render_texts({}), "[]");
  soft::eq(render_texts({"octocat"}), R"(["octocat"])");
  // Escaping is done per element, so a quote or line break inside a text cannot be taken for the
  // end of an element.
  soft::eq(render_texts({"a", "b\"c", "d\\e\n"}), R"(["a", "b\"c", "d\\e\n"])");
}

TC(counts_are_decimal_and_text_lists_use_the_list_form) {
  soft::eq(render(std::size_t{42}), "42");
  soft::eq(render(-7), "-7");
  soft::eq(render(true), "true");
  soft::eq(render(std::string("a\"b")), R"("a\"b")");
  soft::eq(render(std::vector<std::string>{"x", "y"}), R"(["x", "y"])");
}

// Holds finished strings, so values of unrelated types fit in one table. The price is that `got`
// is computed while the table is initialized, not inside the test case that compares it.
struct Rendered {
  const char* label;
  std::string got;
  std::string want;
};

// A value reads as written in its message.
void reads_as_written(const Rendered& r) { soft::eq(r.got, r.want); }

// The rendering has to stop at the first NUL: the expected text is "ab", without the six NULs that
// fill the array.
const char bounded[8] = "ab";  // the rest is NUL
// There is no terminator, so the array's size is the only bound; reading this as a C string would
// run past its end.
const char unterminated[2] = {'o', 'k'};
const int numbers[3] = {1, 2, 3};
// Typed as a text pointer on purpose: a bare nullptr has a type of its own and is covered by a
// separate row.
const char* const no_text = nullptr;
constexpr double inf = std::numeric_limits<double>::infinity();

const Rendered kScalars[] = {
    Rendered{"true", render(true), "true"},
    Rendered{"false", render(false), "false"},
    Rendered{"int8_min", render(std::int8_t{-128}), "-128"},
    Rendered{"uint8_max", render(std::uint8_t{255}), "255"},
    Rendered{"short", render(short{-12}), "-12"},
    Rendered{"ushort_max", render(std::uint16_t{65535}), "65535"},
    Rendered{"int_min", render(std::numeric_limits<int>::min()), "-2147483648"},
    Rendered{"llong_min", render(std::numeric_limits<long long>::min()), "-9223372036854775808"},
    Rendered{"ullong_max", render(std::numeric_limits<unsigned long long>::max()),
             "18446744073709551615"},
    Rendered{"size_t", render(std::size_t{42}), "42"},
    Rendered{"zero", render(0), "0"},
    Rendered{"char", render('a'), "'a'"},
    Rendered{"char_quote", render('\''), R"('\'')"},
    Rendered{"char_double_quote", render('"'), R"('"')"},
    Rendered{"char_backslash", render('\\'), R"('\\')"},
    Rendered{"char_line_break", render('\n'), R"('\n')"},
    Rendered{"char_tab", render('\t'), R"('\t')"},
    Rendered{"char_nul", render('\0'), R"('\0')"},
    Rendered{"char_escape", render('\x1b'), R"('\u{1b}')"},
    Rendered{"char_delete", render('\x7f'), R"('\u{7f}')"},
    Rendered{"char_high_byte", render(static_cast<char>(0xE9)), R"('\x{e9}')"},
    Rendered{"char8", render(u8'a'), "'a'"},
    Rendered{"char8_lead_byte", render(static_cast<char8_t>(0xC3)), R"('\x{c3}')"},
    Rendered{"char16", render(u'\u00e9'), "'\xc3\xa9'"},
    Rendered{"char16_surrogate", render(static_cast<char16_t>(0xD800)), R"('\u{d800}')"},
    Rendered{"char32", render(U'\U0001F600'), "'\xf0\x9f\x98\x80'"},
    Rendered{"char32_c1_control", render(U'\u0085'), R"('\u{85}')"},
    Rendered{"char32_beyond_unicode", render(static_cast<char32_t>(0x110000)), R"('\u{110000}')"},
    Rendered{"wchar", render(L'x'), "'x'"},
    Rendered{"double_tenth", render(0.1), "0.1"},
    Rendered{"double_sum", render(0.1 + 0.2), "0.30000000000000004"},
    Rendered{"double_whole", render(1.0), "1"},
    Rendered{"double_large", render(1e300), "1e+300"},
    Rendered{"double_negative_zero", render(-0.0), "-0"},
    Rendered{"double_infinity", render(inf), "inf"},
    Rendered{"double_negative_infinity", render(-inf), "-inf"},
    Rendered{"double_nan", render(std::numeric_limits<double>::quiet_NaN()), "nan"},
    Rendered{"float_tenth", render(0.1f), "0.1"},
    Rendered{"float_small", render(1e-7f), "1e-07"},
    Rendered{"long_double", render(0.1L), "0.1"},
    Rendered{"nullptr", render(nullptr), "nullptr"}};

TC(scalars_read_as_written, rows(kScalars)) { reads_as_written(row(kScalars)); }

const Rendered kTextValues[] = {
    Rendered{"string", render("a\"b"s), R"("a\"b")"},
    Rendered{"string_view", render(std::string_view("tab\there")), R"("tab\there")"},
    Rendered{"c_string", render(static_cast<const char*>("c\\d")), R"("c\\d")"},
    Rendered{"null_c_string", render(no_text), "nullptr"},
    Rendered{"literal", render("lit"), R"("lit")"},
    Rendered{"array_up_to_nul", render(bounded), R"("ab")"},
    Rendered{"array_without_nul", render(unterminated), R"("ok")"},
    Rendered{"u8string", render(std::u8string(u8"caf\u00e9")), "\"caf\xc3\xa9\""},
    Rendered{"u16string", render(std::u16string(u"\u00e9\U0001F600\n")),
             "\"\xc3\xa9\xf0\x9f\x98\x80\\n\""},
    Rendered{"u16string_lone_surrogate", render(std::u16string(1, char16_t(0xDC00))),
             R"("\u{dc00}")"},
    Rendered{"u32string", render(std::u32string(U"q\"\u0085")), R"("q\"\u{85}")"},
    Rendered{"u16_pointer", render(u"ptr"), R"("ptr")"},
    Rendered{"wstring", render(std::wstring(L"w\\")), R"("w\\")"}};

TC(texts_read_as_written, rows(kTextValues)) { reads_as_written(row(kTextValues)); }

// Elements follow their own rules at any depth shown here, so {{1}, {}} gives "[[1], []]". Quotes
// keep an optional holding the text "nullopt" apart from an empty optional. A variant shows just
// the alternative it holds, and the default one holds its first, the monostate. An expected shows
// its bare value, but an error is wrapped as unexpected(...). Durations keep their count and unit,
// so 1500ms is not turned into seconds; a period without a unit name is put in brackets, as in
// "5[1/30]s" for five thirtieths of a second.
const Rendered kCompounds[] = {
    Rendered{"vector", render(std::vector<int>{1, -2, 3}), "[1, -2, 3]"},
    Rendered{"empty_vector", render(std::vector<int>{}), "[]"},
    Rendered{"vector_of_texts", render(std::vector<std::string>{"x", "y\"z"}), R"(["x", "y\"z"])"},
    Rendered{"nested", render(std::vector<std::vector<int>>{{1}, {}}), "[[1], []]"},
    Rendered{"vector_bool", render(std::vector<bool>{true, false}), "[true, false]"},
    Rendered{"vector_char", render(std::vector<char>{'a', '\n'}), R"(['a', '\n'])"},
    Rendered{"array", render(std::array<double, 2>{0.5, 2.0}), "[0.5, 2]"},
    Rendered{"c_array", render(numbers), "[1, 2, 3]"},
    Rendered{"list", render(std::list<unsigned>{7u}), "[7]"},
    Rendered{"set", render(std::set<std::string>{"b", "a"}), R"(["a", "b"])"},
    Rendered{"map", render(std::map<std::string, int>{{"b", 2}, {"a", 1}}), R"({"a": 1, "b": 2})"},
    Rendered{"empty_map", render(std::map<int, int>{}), "{}"},
    Rendered{"map_of_lists", render(std::map<int, std::vector<int>>{{1, {2, 3}}}), "{1: [2, 3]}"},
    Rendered{"optional", render(std::optional<int>(3)), "3"},
    Rendered{"empty_optional", render(std::optional<int>()), "nullopt"},
    Rendered{"optional_text", render(std::optional<std::string>("nullopt")), R"("nullopt")"},
    Rendered{"nullopt", render(std::nullopt), "nullopt"},
    Rendered{"pair", render(std::pair<int, std::string>(1, "a")), R"((1, "a"))"},
    Rendered{"tuple", render(std::tuple<int, char, double>(1, 'c', 2.5)), "(1, 'c', 2.5)"},
    Rendered{"empty_tuple", render(std::tuple<>()), "()"},
    Rendered{"variant", render(std::variant<int, std::string>("s")), R"("s")"},
    Rendered{"variant_int", render(std::variant<int, std::string>(4)), "4"},
    Rendered{"monostate", render(std::variant<std::monostate, int>()), "monostate"},
    Rendered{"expected_value", render(std::expected<int, std::string>(5)), "5"},
    Rendered{"expected_error", render(std::expected<int, std::string>(std::unexpected("bad"))),
             R"(unexpected("bad"))"},
    Rendered{"expected_void", render(std::expected<void, int>()), "void"},
    Rendered{"expected_void_error", render(std::expected<void, int>(std::unexpected(2))),
             "unexpected(2)"},
    Rendered{"unexpected", render(std::unexpected<int>(3)), "unexpected(3)"},
    Rendered{"nanoseconds", render(7ns), "7ns"},
    Rendered{"microseconds", render(8us), "8us"},
    Rendered{"milliseconds", render(1500ms), "1500ms"},
    Rendered{"seconds", render(3s), "3s"},
    Rendered{"minutes", render(2min), "2min"},
    Rendered{"hours", render(-5h), "-5h"},
    Rendered{"days", render(std::chrono::days(1)), "1d"},
    Rendered{"weeks", render(std::chrono::weeks(2)), "2w"},
    Rendered{"floating_seconds", render(std::chrono::duration<double>(0.25)), "0.25s"},
    Rendered{"frames", render(std::chrono::duration<int, std::ratio<1, 30>>(5)), "5[1/30]s"},
    Rendered{"two_seconds", render(std::chrono::duration<int, std::ratio<2>>(3)), "3[2]s"}};

TC(compounds_read_as_written, rows(kCompounds)) { reads_as_written(row(kCompounds)); }

// A debug_text() hook comes before both operator<< and the list form, and hooks are also used for
// elements, as in "[Named#1, Named#2]". An enum without a hook shows its number, and so does
// std::byte. A type without any rendering still compiles and yields a message with its name, its
// size and the function to define, even inside a list. Null pointers to data and to functions both
// read "nullptr"; other addresses differ from run to run, so they are left to a test of their own.
const Rendered kUserTypes[] = {
    Rendered{"enum_with_name", render(fx::Status::gone), "Status::gone"},
    Rendered{"enum_value", render(fx::Plain::below), "-3"},
    Rendered{"enum_on_char", render(fx::letter_a), "65"},
    Rendered{"byte", render(std::byte{0xff}), "255"},
    Rendered{"optional_enum", render(std::optional<fx::Status>(fx::Status::active)),
             "Status::active"},
    Rendered{"debug_text", render(fx::Named{12}), "Named#12"},
    Rendered{"debug_text_over_stream", render(fx::Both{}), "from debug_text"},
    Rendered{"debug_text_over_range", render(fx::Bag{{1, 2}}), "Bag of 2"},
    Rendered{"vector_of_named", render(std::vector<fx::Named>{{1}, {2}}), "[Named#1, Named#2]"},
    Rendered{"stream", render(fx::Streamed{1, 2}), "Streamed{1, 2}"},
    Rendered{"error_member_is_no_unexpected", render(fx::Failure<int>{}), "Failure"},
    Rendered{"index_member_is_no_variant", render(fx::Choice<int, char>{}), "Choice"},
    Rendered{"own_render_function",
             casework::render(std::tuple<fx::Widget, std::vector<fx::Widget>>()), "(Widget, [])"},
    Rendered{"own_render_function_in_list",
             casework::render(std::optional<std::vector<fx::Widget>>(std::in_place, 2)),
             "[Widget, Widget]"},
    Rendered{"path", render(std::filesystem::path("a/b")), R"("a/b")"},
    Rendered{"unshowable", render(fx::Opaque{1}),
             "<value of type render_fixtures::Opaque (4 bytes) cannot be shown; define "
             "debug_text(const render_fixtures::Opaque&)>"},
    Rendered{"unshowable_one_byte", render(fx::Empty{}),
             "<value of type render_fixtures::Empty (1 byte) cannot be shown; define "
             "debug_text(const render_fixtures::Empty&)>"},
    Rendered{"unshowable_in_list", render(std::vector<fx::Empty>(1)),
             "[<value of type render_fixtures::Empty (1 byte) cannot be shown; define "
             "debug_text(const render_fixtures::Empty&)>]"},
    Rendered{"null_pointer", render(static_cast<const int*>(nullptr)), "nullptr"},
    Rendered{"null_function_pointer", render(static_cast<void (*)()>(nullptr)), "nullptr"}};

TC(user_types_read_as_written, rows(kUserTypes)) { reads_as_written(row(kUserTypes)); }

// Exists for its address alone.
void some_function() {}

// The address in hex after "0x", read back to the same number.
std::uintptr_t address_in(const std::string& text) {
  // Names the whole text in a failure, since the checks below show only parts of it.
  const casework::context shown("address: ", text);
  soft::eq(text.substr(0, 2), "0x");
  // Starts at position 2, after the "0x". Finding nothing means that the rest has lowercase hex
  // digits only; an empty rest passes here too, but then std::stoull() throws.
  soft::eq(text.find_first_not_of("0123456789abcdef", 2), std::string::npos);
  // Both checks above are soft, so this line is reached after they fail as well; a text without
  // leading hex digits then ends in an exception from std::stoull().
  return static_cast<std::uintptr_t>(std::stoull(text.substr(2), nullptr, 16));
}

TC(pointer_shows_the_address_in_hex) {
  const int x = 5;
  const int* p = &x;
  // Compares numbers, not texts, because the address is known only at run time.
  soft::eq(address_in(render(p)), reinterpret_cast<std::uintptr_t>(p));
  int* mutable_p = nullptr;
  soft::eq(render(mutable_p), "nullptr");
  void (*f)() = &some_function;
  soft::eq(address_in(render(f)), reinterpret_cast<std::uintptr_t>(f));
  // An unsigned char pointer is an address too, not a text.
  const unsigned char bytes[2] = {1, 2};
  // `&bytes[0]` is a plain pointer; `bytes` itself would hand over an array, which is a different
  // case.
  soft::eq(address_in(render(&bytes[0])), reinterpret_cast<std::uintptr_t>(&bytes[0]));
}

struct Signature {
  const char* signature;
  const char* type;
};

// Covers signatures that introduce the type with "with T = " and with "T = " alone. The end of the
// type is the delicate part: "int [3]" contains a bracket of its own, so stopping at the first "]"
// would cut it to "int [3". In the second row a semicolon ends the type, in the third the last
// bracket does. A missing or empty type gives "an unnamed type".
const Signature kSignatures[] = {
    Signature{"std::string_view f() [with T = ns::Foo]", "ns::Foo"},
    Signature{"std::string_view f() [with T = int [3]; std::string_view = "
              "std::basic_string_view<char>]",
              "int [3]"},
    Signature{"std::string_view f() [with T = int [3]]", "int [3]"},
    Signature{"std::string_view f() [T = std::vector<int>]", "std::vector<int>"},
    Signature{"f", "an unnamed type"},
    Signature{"f() [with T = ]", "an unnamed type"}};

TC(type_name_in_takes_the_type_out_of_the_signature, rows(kSignatures)) {
  const Signature& s = row(kSignatures);
  soft::eq(detail::type_name_in(s.signature), s.type);
}

// Names are given with their namespaces, but the vector appears without its default allocator
// argument, so these expectations depend on how the compiler spells a type.
TC(type_name_names_the_type_as_the_compiler_writes_it) {
  soft::eq(detail::type_name<fx::Opaque>(), "render_fixtures::Opaque");
  soft::eq(detail::type_name<int>(), "int");
  soft::eq(detail::type_name<std::vector<int>>(), "std::vector<int>");
}

}  // namespace
}  // namespace render_values
