// consumer_tests: the consumer's cases, one of each kind, an ignored one and one that must fail.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "words.hpp"

using Words = std::vector<std::string>;

TC(blank_line_has_no_words) { casework::eq(consumer::split_words("   ").size(), std::size_t{0}); }

TC(runs_of_blanks_split_once, casework::integration) {
  casework::eq(consumer::split_words("  say   hi "), Words{"say", "hi"});
}

TC(splits_a_sentence, casework::example) {
  casework::eq(consumer::split_words("the quick fox"), Words{"the", "quick", "fox"});
}

// Fails on purpose: the check's message must name the word count it saw.
TC(wrong_count_fails, casework::should_fail("left: 2")) {
  casework::eq(consumer::split_words("two words").size(), std::size_t{3});
}

TC(unicode_blanks_wait, casework::ignore("only ASCII blanks separate words so far")) {
  casework::eq(consumer::split_words("a\u00a0b").size(), std::size_t{2});
}

namespace {
constexpr std::array kCases{blank_line_has_no_words, runs_of_blanks_split_once, splits_a_sentence,
                            unicode_blanks_wait, wrong_count_fails};
}  // namespace

int main(int argc, char** argv) { return casework::run_static(argc, argv, kCases); }
