// The per-case timeout: the values CASEWORK_CASE_TIMEOUT accepts and refuses.
#include "cli/case_timeout.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "casework/casework.hpp"

namespace case_timeout {
namespace {

using namespace casework::cli;
using casework::FakeEnvironment;
using std::chrono::nanoseconds;

// One row of the table: a nanos of 0 expects an empty optional, and other values expect exactly
// that limit.
struct Accepted {
  std::string text;
  long long nanos;  // 0: no limit
};

TC(accepted_values) {
  // Digits after the ninth decimal are dropped, not rounded: "0.0000000019" is 1.9 ns and gives 1,
  // not 2. The last row is the largest value taken, 1000000000 seconds.
  const Accepted cases[] = {
      {"0", 0},
      {"0.0", 0},
      {"000", 0},
      {"2", 2'000'000'000},
      {"0.25", 250'000'000},
      {"1.5", 1'500'000'000},
      {"0.000000001", 1},
      {"0.0000000019", 1},  // past nanoseconds: cut off
      {"007", 7'000'000'000},
      {"1000000000", 1'000'000'000'000'000'000},
  };
  for (const Accepted& c : cases) {
    casework::context note(c.text);
    std::optional<CaseTimeout> parsed;
    // The parser's result has two levels: the outer one tells accepted from refused, the inner
    // optional tells a limit from none.
    casework::get(parsed, parse_case_timeout(c.text), "parse_case_timeout");
    if (c.nanos == 0) {
      casework::soft::eq(parsed, std::nullopt);
      continue;
    }
    // Must stop the case here, since the next lines dereference the optional.
    casework::check(parsed.has_value(), "no limit");
    casework::soft::eq(parsed->limit, nanoseconds(c.nanos));
    // The text is kept as written: "007" stays "007" although its limit is 7 seconds.
    casework::soft::eq(parsed->seconds, c.text);
  }
}

TC(refused_values) {
  // A point needs digits on both sides, so "1." and ".5" are refused. "1000000001" is one above
  // the largest value taken, and the last word exceeds 64 bits.
  for (const std::string text : {"", ".", "1.", ".5", "-1", "+1", "1e3", "1,5", " 1", "1 ", "inf",
                                 "0x10", "1.2.3", "1000000001", "99999999999999999999"}) {
    casework::context note(text);
    const auto parsed = parse_case_timeout(text);
    casework::check(!parsed.has_value(), "accepted");
    casework::soft::eq(parsed.error(),
                       "CASEWORK_CASE_TIMEOUT is `" + text + "`, should be a number of seconds.");
  }
}

TC(absent_setting_is_no_limit) {
  const FakeEnvironment env;
  std::optional<CaseTimeout> resolved;
  casework::get(resolved, resolve_case_timeout(env), "resolve_case_timeout");
  casework::soft::eq(resolved, std::nullopt);
  FakeEnvironment set;
  set.set("CASEWORK_CASE_TIMEOUT", "3");
  // The star unwraps the accepted result, and the arrow then reaches into the optional limit.
  casework::soft::eq((*resolve_case_timeout(set))->limit, std::chrono::seconds(3));
}

}  // namespace
}  // namespace case_timeout
