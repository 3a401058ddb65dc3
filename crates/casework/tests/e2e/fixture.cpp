// casework_fixture: a test-only suite whose cases exercise every outcome and report path.
#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "casework/casework.hpp"

// The fixture's clock, and with it testing.hpp: main() runs the cases with that clock.
#include "fixture_clock.hpp"

using namespace std::string_view_literals;

TC(Capital_passes) {}

TC(digits_10) {}

TC(digits_2) {}

TC(eq_count_fails) { casework::eq(std::size_t{3}, std::size_t{4}); }

TC(eq_list_fails) {
  const std::vector<std::string> actual{"say \"hi\"", "back\\slash", "tab\tbell\x07"};
  const std::vector<std::string> expected{"x"};
  casework::eq(actual, expected);
}

TC(example_passes, casework::example) {}

TC(ignored_plain, casework::ignore) {}

TC(ignored_with_reason, casework::ignore("waits for \"upstream\" <fix> \\ later")) {}

TC(integration_passes, casework::integration) {}

TC(odd_message_fails) {
  casework::check(false, "odd \"q\" \\ a]]>b <?x \x01 \x1b \x7f \xff\xfe nul \0 end"sv);
}

// Sleeps for FIXTURE_PAUSE_MS milliseconds (0 when unset), so that a test can
// hold one case running while others start and end.
TC(pauses_when_asked) {
  const char* pause = std::getenv("FIXTURE_PAUSE_MS");
  if (pause != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(pause)));
}

TC(prints_and_passes) {
  std::cout << "passing case writes to stdout\n";
  std::cerr << "passing case writes to stderr\n";
}

TC(prints_both_and_fails) {
  std::cout << "out line 1\n";
  std::cerr << "err line 1\n";
  std::cout << "out line 2, no line break";
  casework::eq(1, 2);  // PRINTS_BOTH_CHECK
}

TC(prints_odd_bytes) {
  std::cout << "quote \" backslash \\ bell \x07 esc \x1b del \x7f tab \t cr \r end\n"sv;
  std::cout << "bad \xff\xfe cut \xe2\x82 fine \xc3\xa9 a]]>b <?xml nul \0 after\n\n"sv;
  std::cerr << "<![CDATA[]]> on stderr"sv;
}

TC(should_fail_but_passes, casework::should_fail) {}

TC(should_fail_no_text, casework::should_fail) { casework::eq(1, 2); }

TC(should_fail_text_matches, casework::should_fail("left: 1")) { casework::eq(1, 2); }

TC(should_fail_text_mismatch, casework::should_fail("no such words")) { casework::eq(1, 2); }

TC(sleeps_past_unit_critical) { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

TC(sleeps_past_unit_warn) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

// Soft failures, each with its own report: two in a loop inside a section,
// then one after it; the body runs to its end.
TC(soft_checks_fails) {
  casework::section("rows", [] {
    for (int row = 1; row <= 2; ++row) {
      const casework::context note("row ", row);
      casework::soft::eq(row, 0);
    }
  });
  casework::soft::contains(std::string("abc"), "x");
}

TC(throws_std_exception) { throw std::runtime_error("boom: \"quoted\" \\ text"); }

TC(under_score) { std::cout << "under_score\n"; }

TC(underscore) { std::cerr << "underscore\n"; }

// A case per row: one row passes, one fails on purpose.
struct WordCount {
  std::string_view name;
  std::string_view text;
  std::size_t words;
};
constexpr WordCount kWordCounts[] = {{"two_words", "a b", 2}, {"wrong_count_fails", "a b c", 2}};

TC(row_counts_words, casework::rows(kWordCounts)) {
  const WordCount& row = casework::row(kWordCounts);
  std::size_t words = 0;
  for (std::size_t i = 0; i < row.text.size(); ++i) {
    if (row.text[i] != ' ' && (i == 0 || row.text[i - 1] == ' ')) ++words;
  }
  casework::eq(words, row.words);  // ROW_CHECK
}

// A case per type.
TC(typed_starts_empty, casework::types<std::string, std::vector<int>>) {
  casework::eq(CaseType{}.size(), std::size_t{0});
}

TC(skips_at_run_time) {
  std::cout << "before the skip\n";
  casework::skip("needs a \"network\" <link> & more");
}

// A case grouped by its namespace, beside a function of the same name.
namespace text {
[[maybe_unused]] std::string trim(std::string s) { return s; }
TC(trim) { casework::eq(trim("a"), "a"); }
}  // namespace text

// Shared fixtures: one that builds, one that cannot.
struct Broken {
  Broken() { throw std::runtime_error("no \"disk\""); }
};
const casework::Shared<std::vector<int>> kPrimes{[] { return std::vector<int>{2, 3, 5}; }};
const casework::Shared<Broken> kBroken;

TC(shared_fixture_builds) { casework::eq(kPrimes.get().size(), std::size_t{3}); }

TC(shared_fixture_build_fails) { (void)kBroken.get(); }

TC(shared_fixture_build_fails_again) { (void)kBroken.get(); }

namespace {

constexpr std::array kCases{
    Capital_passes,
    digits_10,
    digits_2,
    eq_count_fails,
    eq_list_fails,
    example_passes,
    ignored_plain,
    ignored_with_reason,
    integration_passes,
    odd_message_fails,
    pauses_when_asked,
    prints_and_passes,
    prints_both_and_fails,
    prints_odd_bytes,
    row_counts_words,
    shared_fixture_build_fails,
    shared_fixture_build_fails_again,
    shared_fixture_builds,
    should_fail_but_passes,
    should_fail_no_text,
    should_fail_text_matches,
    should_fail_text_mismatch,
    skips_at_run_time,
    sleeps_past_unit_critical,
    sleeps_past_unit_warn,
    soft_checks_fails,
    text::tc::trim,
    throws_std_exception,
    typed_starts_empty,
    under_score,
    underscore,
};

}  // namespace

int main(int argc, char** argv) { return fixture::run_with_fixture_clock(argc, argv, kCases); }
