// Ingest run over a source: errors passed on unchanged, selector order, and report contents.
#include "github_ingest/run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_source.hpp"

namespace service::sync::github_ingest {
namespace {

using testing::RowTableSource;
using Selectors = std::vector<std::pair<std::string, std::string>>;

ProjectRow profile_row(std::string item_id, std::string login) {
  return {.item_id = std::move(item_id),
          .fields = {{"github_profile_url", "https://github.com/" + std::move(login)}}};
}

Recipient snapshot_record(std::string key, std::string item_id) {
  Recipient r;
  r.recipient_key = std::move(key);
  r.item_id = std::move(item_id);
  return r;
}

TEST(RunIngest, ReturnsTheSourceErrorUnchanged) {
  const GithubError errors[] = {
      unauthorized(), not_found(), transport("timed out"), transport("line\n\"quoted\"\t\\ \xFF"),
      transport(""),
  };
  for (const GithubError& error : errors) {
    SCOPED_TRACE(debug_text(error));
    const RowTableSource source(error);
    const std::vector<Recipient> snapshot = {snapshot_record("a", "1")};
    const auto result = run_ingest(source, {.first = "p", .second = "v"}, snapshot);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), error);
    EXPECT_EQ(source.fetches(), (Selectors{{"p", "v"}}));
    EXPECT_EQ(snapshot, std::vector<Recipient>{snapshot_record("a", "1")});
  }
}

TEST(RunIngest, KeepsTheSelectorsInOrder) {
  RowTableSource source;
  source.add("p", "v", {profile_row("1", "octocat")});

  const auto swapped = run_ingest(source, {.first = "v", .second = "p"}, {});
  ASSERT_FALSE(swapped.has_value());
  EXPECT_EQ(swapped.error(), not_found());

  const auto in_order = run_ingest(source, {.first = "p", .second = "v"}, {});
  ASSERT_TRUE(in_order.has_value());
  EXPECT_EQ(in_order->diff.new_keys, std::vector<std::string>{"octocat"});
  EXPECT_EQ(source.fetches(), (Selectors{{"v", "p"}, {"p", "v"}}));
}

TEST(RunIngest, PassesEmptySelectorsOn) {
  RowTableSource source;
  source.add("", "", {profile_row("1", "octocat")});
  const auto result = run_ingest(source, {}, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->recipients.size(), 1U);
  EXPECT_EQ(source.fetches(), (Selectors{{"", ""}}));
}

TEST(RunIngest, EmptyDeliveryRemovesEverySnapshotKey) {
  RowTableSource source;
  source.add("p", "v", {});
  const std::vector<Recipient> snapshot = {snapshot_record("b", "1"), snapshot_record("a", "2"),
                                           snapshot_record("b", "3")};
  const auto result = run_ingest(source, {.first = "p", .second = "v"}, snapshot);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(
      *result,
      (IngestReport{.recipients = {},
                    .warnings = {},
                    .diff = {.new_keys = {}, .changed_keys = {}, .removed_keys = {"a", "b"}}}));
}

TEST(RunIngest, ReportsRecipientsWarningsAndDiff) {
  const struct {
    std::string_view name;
    std::vector<ProjectRow> rows;
    std::vector<std::string> keys;      // recipient keys in row order
    std::vector<std::string> warned;    // warned item ids in row order
    std::vector<std::string> new_keys;  // against an empty snapshot
  } cases[] = {
      {"two keys, ascending",
       {profile_row("1", "zed"), profile_row("2", "amy")},
       {"zed", "amy"},
       {},
       {"amy", "zed"}},
      {"one key twice",
       {profile_row("1", "amy"), profile_row("2", "Amy/")},
       {"amy", "amy"},
       {},
       {"amy"}},
      {"one row without key among three",
       {profile_row("1", "amy"),
        {.item_id = "no-key", .fields = {{"Title", " "}}},
        {.item_id = "3", .fields = {{"Title", "Bo"}}}},
       {"amy", "Bo"},
       {"no-key"},
       {"Bo", "amy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RowTableSource source;
    source.add("p", "v", c.rows);
    const auto result = run_ingest(source, {.first = "p", .second = "v"}, {});
    ASSERT_TRUE(result.has_value());
    std::vector<std::string> keys;
    for (const Recipient& r : result->recipients) keys.push_back(r.recipient_key);
    std::vector<std::string> warned;
    for (const IngestWarning& w : result->warnings) warned.push_back(w.item_id);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(warned, c.warned);
    EXPECT_EQ(result->diff,
              (RecipientDiff{.new_keys = c.new_keys, .changed_keys = {}, .removed_keys = {}}));
    EXPECT_EQ(source.fetches().size(), 1U);
  }
}

TEST(RunIngest, ComparesWithTheSnapshotAndRepeatsExactly) {
  RowTableSource source;
  source.add("p", "v",
             {profile_row("new-id", "fresh"), profile_row("changed-id", "old"),
              profile_row("same-id", "kept")});
  const std::vector<Recipient> snapshot = {snapshot_record("old", "old-id"),
                                           snapshot_record("kept", "same-id"),
                                           snapshot_record("gone", "gone-id")};
  const auto first = run_ingest(source, {.first = "p", .second = "v"}, snapshot);
  const auto second = run_ingest(source, {.first = "p", .second = "v"}, snapshot);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(
      first->diff,
      (RecipientDiff{.new_keys = {"fresh"}, .changed_keys = {"old"}, .removed_keys = {"gone"}}));
  EXPECT_EQ(first->recipients.size(), 3U);
  EXPECT_TRUE(first->warnings.empty());
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace service::sync::github_ingest
