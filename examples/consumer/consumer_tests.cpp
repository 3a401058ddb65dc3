// consumer_tests: the consumer's cases, one of each kind, an ignored one, one that must fail, and
// one with soft checks, a context and sections.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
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

// Soft checks report every line that goes wrong, each under its context.
TC(words_of_each_line) {
  struct Line {
    std::string_view text;
    std::size_t words;
  };
  static constexpr std::array lines{Line{"one", 1}, Line{" two  words", 2}, Line{"", 0}};
  casework::section("counts", [] {
    for (const Line& line : lines) {
      const casework::context note("line ", line.text);
      casework::soft::size_is(consumer::split_words(line.text), line.words);
    }
  });
  casework::section("words", casework::independent, [] {
    const Words words = consumer::split_words("b a b");
    casework::soft::same_elements(words, Words{"a", "b", "b"});
    casework::soft::contains(words, "a");
  });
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
                            unicode_blanks_wait, words_of_each_line, wrong_count_fails};
}  // namespace

int main(int argc, char** argv) { return casework::run_static(argc, argv, kCases); }
