// Renderings of texts and lists of texts in check failure messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casework/checks.hpp"

namespace casework {
namespace {

struct TextCase {
  std::string text;
  std::string rendered;
};

class RenderText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RenderText, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(render_text(GetParam().text), GetParam().rendered);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RenderText,
    ::testing::Values(TextCase{"", R"("")"}, TextCase{"octocat", R"("octocat")"},
                      TextCase{"say \"hi\"", R"("say \"hi\"")"},
                      TextCase{"C:\\dir", R"("C:\\dir")"},
                      TextCase{"a\tb\rc\nd", R"("a\tb\rc\nd")"},
                      TextCase{std::string("x\0y", 3), R"("x\0y")"},
                      TextCase{"\x01\x1b\x1f\x7f", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
                      TextCase{"\xc2\x85|\xc2\x9f", R"("\u{85}|\u{9f}")"},
                      TextCase{"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""}));

TEST(RenderTexts, ListsElementsInQuotesSeparatedByCommaAndBlank) {
  EXPECT_EQ(render_texts({}), "[]");
  EXPECT_EQ(render_texts({"octocat"}), R"(["octocat"])");
  EXPECT_EQ(render_texts({"a", "b\"c", "d\\e\n"}), R"(["a", "b\"c", "d\\e\n"])");
}

TEST(Render, CountsAreDecimalAndTextListsUseTheListForm) {
  EXPECT_EQ(render(std::size_t{42}), "42");
  EXPECT_EQ(render(-7), "-7");
  EXPECT_EQ(render(true), "true");
  EXPECT_EQ(render(std::string("a\"b")), R"("a\"b")");
  EXPECT_EQ(render(std::vector<std::string>{"x", "y"}), R"(["x", "y"])");
}

}  // namespace
}  // namespace casework
