// Unit tests of FakeProjectSource: the store, fetch_rows and the answers of the other operations.
#include "fake_project_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace service::sync::github_ingest {
namespace {

std::vector<ProjectRow> two_rows() {
  return {
      {"item-1", {{"Title", "Ada"}, {"discord_username", "ada"}}},
      {"item-2", {}},
  };
}

// The rendering of a fetch that failed, or "ok" for one that did not.
std::string error_text(const std::expected<std::vector<ProjectRow>, GithubError>& result) {
  return result ? "ok" : debug_text(result.error());
}

TEST(FakeProjectSourceTest, AnEmptyFakeAnswersNotFoundForEveryPair) {
  const FakeProjectSource fake;
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {"p", "v"}, {"", ""}, {"p", ""}, {"", "v"}}) {
    SCOPED_TRACE(first + "/" + second);
    EXPECT_EQ(error_text(fake.fetch_rows(first, second)), "NotFound");
  }
}

TEST(FakeProjectSourceTest, FetchesACopyOfTheRowsStoredUnderThePair) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  const auto rows = fake.fetch_rows("p", "v");
  ASSERT_TRUE(rows.has_value()) << error_text(rows);
  EXPECT_EQ(*rows, two_rows());
}

TEST(FakeProjectSourceTest, MatchesThePairExactlyAndInOrder) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {"v", "p"}, {"P", "v"}, {"p", "V"}, {"p ", "v"}, {"p", ""}, {"pv", ""}, {"", "pv"}}) {
    SCOPED_TRACE(first + "/" + second);
    EXPECT_EQ(error_text(fake.fetch_rows(first, second)), "NotFound");
  }
}

TEST(FakeProjectSourceTest, AnEmptyListIsFetchedAsAnEmptyList) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", {});
  const auto rows = fake.fetch_rows("p", "v");
  ASSERT_TRUE(rows.has_value()) << error_text(rows);
  EXPECT_TRUE(rows->empty());
}

TEST(FakeProjectSourceTest, StoringUnderAnEqualPairReplacesTheList) {
  const FakeProjectSource fake = FakeProjectSource()
                                     .with_rows("p", "v", two_rows())
                                     .with_rows("q", "v", {{"other", {}}})
                                     .with_rows("p", "v", {{"item-3", {{"Title", "Grace"}}}});
  const auto rows = fake.fetch_rows("p", "v");
  ASSERT_TRUE(rows.has_value()) << error_text(rows);
  EXPECT_EQ(*rows, (std::vector<ProjectRow>{{"item-3", {{"Title", "Grace"}}}}));
  const auto other = fake.fetch_rows("q", "v");
  ASSERT_TRUE(other.has_value()) << error_text(other);
  EXPECT_EQ(*other, (std::vector<ProjectRow>{{"other", {}}}));
}

TEST(FakeProjectSourceTest, ChangingAFetchedListLeavesTheStoreAsItWas) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  auto first = fake.fetch_rows("p", "v");
  ASSERT_TRUE(first.has_value()) << error_text(first);
  first->front().item_id = "changed";
  first->front().fields["Title"] = "changed";
  first->front().fields.erase("discord_username");
  first->pop_back();

  const auto second = fake.fetch_rows("p", "v");
  ASSERT_TRUE(second.has_value()) << error_text(second);
  EXPECT_EQ(*second, two_rows());
}

TEST(FakeProjectSourceTest, StoringIntoACopyLeavesTheOriginalAsItWas) {
  const FakeProjectSource original = FakeProjectSource().with_rows("p", "v", two_rows());
  const FakeProjectSource extended = original.with_rows("p", "v", {}).with_rows("q", "w", {});

  const auto rows = original.fetch_rows("p", "v");
  ASSERT_TRUE(rows.has_value()) << error_text(rows);
  EXPECT_EQ(*rows, two_rows());
  EXPECT_EQ(error_text(original.fetch_rows("q", "w")), "NotFound");
  const auto replaced = extended.fetch_rows("p", "v");
  ASSERT_TRUE(replaced.has_value()) << error_text(replaced);
  EXPECT_TRUE(replaced->empty());
}

TEST(FakeProjectSourceTest, TheOtherOperationsSucceedWithoutAValueAndLeaveTheStore) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  const ProjectSource& source = fake;

  const auto item = source.find_item_by_url("p", "https://github.com/o/r/issues/1");
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(*item, std::nullopt);
  EXPECT_TRUE(source.set_text_field("p", "item-1", "Title", "x").has_value());
  const auto options = source.list_field_options("p", "Purpose");
  ASSERT_TRUE(options.has_value());
  EXPECT_TRUE(options->empty());
  EXPECT_TRUE(source.set_single_select_field("p", "item-1", "Purpose", "o").has_value());
  const auto id = source.resolve_project_id("octocat", "1");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, "");

  const auto rows = source.fetch_rows("p", "v");
  ASSERT_TRUE(rows.has_value()) << error_text(rows);
  EXPECT_EQ(*rows, two_rows());
}

TEST(FakeProjectSourceTest, AnIngestRunReceivesTheRowsStoredUnderItsSelectors) {
  const FakeProjectSource fake =
      FakeProjectSource().with_rows("p", "v", {{"good", {{"Title", "Ada"}}}});

  const auto report = run_ingest(fake, IngestConfig{"p", "v"}, {});
  ASSERT_TRUE(report.has_value()) << debug_text(report.error());
  ASSERT_EQ(report->recipients.size(), 1U);
  EXPECT_EQ(report->recipients.front().item_id, "good");

  const auto swapped = run_ingest(fake, IngestConfig{"v", "p"}, {});
  ASSERT_FALSE(swapped.has_value());
  EXPECT_EQ(debug_text(swapped.error()), "NotFound");
}

TEST(FakeProjectSourceTest, ConcurrentFetchesFromOneFilledFakeAllSeeTheRows) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  std::vector<std::vector<ProjectRow>> fetched(4);
  {
    std::vector<std::jthread> threads;
    for (auto& out : fetched) {
      threads.emplace_back([&fake, &out] {
        for (int i = 0; i < 100; ++i) {
          auto rows = fake.fetch_rows("p", "v");
          if (!rows) return;
          out = std::move(*rows);
        }
      });
    }
  }
  for (const auto& rows : fetched) EXPECT_EQ(rows, two_rows());
}

}  // namespace
}  // namespace service::sync::github_ingest
