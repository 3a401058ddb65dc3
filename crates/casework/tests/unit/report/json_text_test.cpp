// The JSON writer's pieces: escaped text, strings, seconds and objects.
#include "report/json_text.hpp"

#include <chrono>
#include <string>

#include "casework/casework.hpp"

namespace json_text {
namespace {

using namespace casework::report;
using std::chrono::nanoseconds;

// Checks the building blocks of the JSON output one at a time, from escaping bytes to assembling
// an object. json_escape works byte by byte and adds no quotes, json_string adds the quotes and
// repairs invalid UTF-8, and JsonObject chains members and yields its text through str.
TC(escape_escapes_quotes_backslashes_and_control_bytes) {
  casework::soft::eq(json_escape(R"(say "hi" \ /)"), R"(say \"hi\" \\ /)");
  casework::soft::eq(json_escape("\b\t\n\f\r"), R"(\b\t\n\f\r)");
  // DEL is escaped as well, although JSON does not require it.
  casework::soft::eq(json_escape(std::string("\x00\x01\x0b\x1b\x1f\x7f", 6)),
                     R"(\u0000\u0001\u000b\u001b\u001f\u007f)");
  // Bytes from 0x80 up, and printable ASCII, pass unchanged.
  casework::soft::eq(json_escape("\xC3\xA9 ~ \xFF"), "\xC3\xA9 ~ \xFF");
}

TC(string_quotes_and_makes_invalid_utf8_lossy) {
  casework::soft::eq(json_string("plain"), R"("plain")");
  casework::soft::eq(json_string(""), R"("")");
  // The invalid byte becomes U+FFFD here, whereas json_escape lets it through.
  casework::soft::eq(json_string("a\xFF\"\n"), "\"a\xEF\xBF\xBD\\\"\\n\"");
}

TC(seconds_shortest_decimal_without_exponent) {
  casework::soft::eq(json_seconds(nanoseconds(0)), "0");
  casework::soft::eq(json_seconds(std::chrono::seconds(2)), "2");
  casework::soft::eq(json_seconds(nanoseconds(12'345'600)), "0.0123456");
  casework::soft::eq(json_seconds(std::chrono::milliseconds(4)), "0.004");
  casework::soft::eq(json_seconds(std::chrono::milliseconds(1500)), "1.5");
  // The smallest step needs all nine decimals and must not turn into 1e-09.
  casework::soft::eq(json_seconds(nanoseconds(1)), "0.000000001");
  casework::soft::eq(json_seconds(nanoseconds(123'456'789'012)), "123.456789012");
  // This is 9e18 ns, just below the signed 64-bit limit of about 9.22e18.
  casework::soft::eq(json_seconds(std::chrono::seconds(9'000'000'000)), "9000000000");
}

// Members keep the order of the calls. raw writes its text without quotes or escaping, so the
// caller must pass valid JSON.
TC(object_writes_members_in_order_with_fixed_spacing) {
  casework::soft::eq(JsonObject().str(), "{ }");
  casework::soft::eq(JsonObject().text("type", "suite").str(), R"({ "type": "suite" })");
  casework::soft::eq(
      JsonObject()
          .text("name", "a\"b")
          .number("count", 18'446'744'073'709'551'615ULL)
          .boolean("yes", true)
          .boolean("no", false)
          .raw("time", "0.5")
          .str(),
      R"({ "name": "a\"b", "count": 18446744073709551615, "yes": true, "no": false, )"
      R"("time": 0.5 })");
}

}  // namespace
}  // namespace json_text
