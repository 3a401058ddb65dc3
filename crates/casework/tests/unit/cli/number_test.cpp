// Unsigned numbers on the command line and in settings: the values, and the reasons for a refusal.
#include "cli/number.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "casework/casework.hpp"

namespace number {
namespace {

using namespace casework::cli;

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

TC(parse_unsigned_values_and_reasons) {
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
    casework::context note("text: ", c.text, ", max ", c.max);
    auto result = parse_unsigned(c.text, c.max);
    if (c.reason.empty()) {
      std::uint64_t value = 0;
      casework::get(value, std::move(result), "parse_unsigned");
      casework::soft::eq(value, c.value);
    } else {
      casework::check(!result, "accepted as " + std::to_string(result.value_or(0)));
      casework::soft::eq(result.error(), c.reason);
    }
  }
}

}  // namespace
}  // namespace number
