#include "report/json_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace casework::report {
namespace {

using std::chrono::nanoseconds;

TEST(JsonEscape, EscapesQuotesBackslashesAndControlBytes) {
  EXPECT_EQ(json_escape(R"(say "hi" \ /)"), R"(say \"hi\" \\ /)");
  EXPECT_EQ(json_escape("\b\t\n\f\r"), R"(\b\t\n\f\r)");
  EXPECT_EQ(json_escape(std::string("\x00\x01\x0b\x1b\x1f\x7f", 6)),
            R"(\u0000\u0001\u000b\u001b\u001f\u007f)");
  // Bytes from 0x80 up, and printable ASCII, pass unchanged.
  EXPECT_EQ(json_escape("\xC3\xA9 ~ \xFF"), "\xC3\xA9 ~ \xFF");
}

TEST(JsonString, QuotesAndMakesInvalidUtf8Lossy) {
  EXPECT_EQ(json_string("plain"), R"("plain")");
  EXPECT_EQ(json_string(""), R"("")");
  EXPECT_EQ(json_string("a\xFF\"\n"), "\"a\xEF\xBF\xBD\\\"\\n\"");
}

TEST(JsonSeconds, ShortestDecimalWithoutExponent) {
  EXPECT_EQ(json_seconds(nanoseconds(0)), "0");
  EXPECT_EQ(json_seconds(std::chrono::seconds(2)), "2");
  EXPECT_EQ(json_seconds(nanoseconds(12'345'600)), "0.0123456");
  EXPECT_EQ(json_seconds(std::chrono::milliseconds(4)), "0.004");
  EXPECT_EQ(json_seconds(std::chrono::milliseconds(1500)), "1.5");
  EXPECT_EQ(json_seconds(nanoseconds(1)), "0.000000001");
  EXPECT_EQ(json_seconds(nanoseconds(123'456'789'012)), "123.456789012");
  EXPECT_EQ(json_seconds(std::chrono::seconds(9'000'000'000)), "9000000000");
}

TEST(JsonObject, WritesMembersInOrderWithFixedSpacing) {
  EXPECT_EQ(JsonObject().str(), "{ }");
  EXPECT_EQ(JsonObject().text("type", "suite").str(), R"({ "type": "suite" })");
  EXPECT_EQ(JsonObject()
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
}  // namespace casework::report
