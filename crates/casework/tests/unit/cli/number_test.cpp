#include "cli/number.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace casework::cli {
namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
constexpr const char* kEmpty = "cannot parse integer from empty string";
constexpr const char* kInvalid = "invalid digit found in string";
constexpr const char* kTooLarge = "number too large to fit in target type";

struct NumberCase {
  std::string text;
  std::uint64_t max;
  std::uint64_t value;  // when reason is empty
  std::string reason;
};

TEST(ParseUnsigned, ValuesAndReasons) {
  const NumberCase cases[] = {
      {"0", kMax64, 0, ""},
      {"42", kMax64, 42, ""},
      {"007", kMax64, 7, ""},
      {"+7", kMax64, 7, ""},
      {"18446744073709551615", kMax64, kMax64, ""},
      {"255", 255, 255, ""},
      {"", kMax64, 0, kEmpty},
      {"+", kMax64, 0, kInvalid},
      {"++1", kMax64, 0, kInvalid},
      {"-1", kMax64, 0, kInvalid},
      {"-0", kMax64, 0, kInvalid},
      {" 1", kMax64, 0, kInvalid},
      {"1 ", kMax64, 0, kInvalid},
      {"1_000", kMax64, 0, kInvalid},
      {"0x10", kMax64, 0, kInvalid},
      {"1.5", kMax64, 0, kInvalid},
      {"\xef\xbc\x91", kMax64, 0, kInvalid},  // a full-width digit one
      {std::string("1\0", 2), kMax64, 0, kInvalid},
      {"18446744073709551616", kMax64, 0, kTooLarge},
      {"99999999999999999999999999", kMax64, 0, kTooLarge},
      {"+18446744073709551616", kMax64, 0, kTooLarge},
      {"256", 255, 0, kTooLarge},
      {"1000", 999, 0, kTooLarge},
      {"10", 9, 0, kTooLarge},
      {"9", 8, 0, kTooLarge},
      // A word that is not a number at all is reported as such, however long.
      {"99999999999999999999999x", kMax64, 0, kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: " + c.text + ", max " + std::to_string(c.max));
    const auto result = parse_unsigned(c.text, c.max);
    if (c.reason.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, c.value);
    } else {
      ASSERT_FALSE(result.has_value()) << *result;
      EXPECT_EQ(result.error(), c.reason);
    }
  }
}

}  // namespace
}  // namespace casework::cli
