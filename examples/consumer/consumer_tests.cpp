// consumer_tests: the consumer's cases, one of each kind, an ignored one and one that must fail,
// a case per row, a case per type, a group, a skip, a shared fixture, and one with soft checks, a
// context and sections.
#include <array>
#include <cstddef>
#include <cstdlib>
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

// One case per row: counts_words::single, counts_words::leading_blanks, ...
struct SplitRow {
  std::string_view name;
  std::string_view line;
  std::size_t words;
};
constexpr SplitRow kSplits[] = {
    {"single", "word", 1}, {"leading_blanks", "  two words", 2}, {"only_blanks", "   ", 0}};

TC(counts_words, casework::rows(kSplits)) {
  const SplitRow& row = casework::row(kSplits);
  casework::eq(consumer::split_words(row.line).size(), row.words);
}

// One case per type: splits_any_text::std::string and splits_any_text::std::string_view.
TC(splits_any_text, casework::types<std::string, std::string_view>) {
  const CaseType line = "one two";
  casework::eq(consumer::split_words(line), Words{"one", "two"});
}

// Named consumer::split_words, beside the function of that name.
namespace consumer {
TC(split_words) { casework::eq(split_words("a b"), Words{"a", "b"}); }
}  // namespace consumer

// Needs a file that only some machines have: skipped elsewhere, with the reason.
TC(splits_the_words_file) {
  if (std::getenv("CONSUMER_WORDS_FILE") == nullptr) {
    casework::skip("set CONSUMER_WORDS_FILE to a file of words");
  }
}

// Built once, by the first case that asks, for both cases that ask.
const casework::Shared<Words> kDictionary{[] { return consumer::split_words("alpha beta gamma"); }};

TC(dictionary_has_three_words) { casework::eq(kDictionary.get().size(), std::size_t{3}); }

TC(dictionary_starts_with_alpha) { casework::eq(kDictionary.get().front(), "alpha"); }

namespace {
constexpr std::array kCases{blank_line_has_no_words,
                            consumer::tc::split_words,
                            counts_words,
                            dictionary_has_three_words,
                            dictionary_starts_with_alpha,
                            runs_of_blanks_split_once,
                            splits_a_sentence,
                            splits_any_text,
                            splits_the_words_file,
                            unicode_blanks_wait,
                            words_of_each_line,
                            wrong_count_fails};
}  // namespace

int main(int argc, char** argv) { return casework::run_static(argc, argv, kCases); }
