// Ingest run over a source: errors passed on unchanged, selector order, and report contents.
#include "github_ingest/run.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "casework/casework.hpp"
#include "fake_source.hpp"

namespace run {
namespace {

using namespace service::sync::github_ingest;

using testing::RowTableSource;
using Selectors = std::vector<std::pair<std::string, std::string>>;

// The cases load rows into a RowTableSource under a pair of selectors, call run_ingest with a
// snapshot and examine the report or error. Control goes from one fetch through the row mapping to
// a comparison of keys with the snapshot; a failed fetch ends the run with the source's own error.
// The source records the selectors it was asked for, so the cases can also check their order and
// the number of fetches. This helper makes a row whose key is the lowercased login.
ProjectRow profile_row(std::string item_id, std::string login) {
  return {.item_id = std::move(item_id),
          .fields = {{"github_profile_url", "https://github.com/" + std::move(login)}}};
}

// Sets just the key and the item id and leaves the rest at its defaults. That is enough for the
// comparison case below, where such a record counts as unchanged against a row from profile_row
// with the same login and id, and as changed when the id differs.
Recipient snapshot_record(std::string key, std::string item_id) {
  Recipient r;
  r.recipient_key = std::move(key);
  r.item_id = std::move(item_id);
  return r;
}

TC(returns_the_source_error_unchanged) {
  // The messages include quotes, a line feed, a tab and a byte that is not valid UTF-8. They must
  // come back raw, not in the escaped form that debug_text gives.
  const GithubError errors[] = {
      unauthorized(), not_found(), transport("timed out"), transport("line\n\"quoted\"\t\\ \xFF"),
      transport(""),
  };
  for (const GithubError& error : errors) {
    casework::context note(debug_text(error));
    const RowTableSource source(error);
    const std::vector<Recipient> snapshot = {snapshot_record("a", "1")};
    const auto result = run_ingest(source, {.first = "p", .second = "v"}, snapshot);
    // error() may be read only when there is no value, so this check comes first.
    casework::check(!(result.has_value()), "!(result.has_value())");
    casework::soft::eq(result.error(), error);
    // One recorded pair also shows that a failed fetch is not tried again.
    casework::soft::eq(source.fetches(), (Selectors{{"p", "v"}}));
    casework::soft::eq(snapshot, std::vector<Recipient>{snapshot_record("a", "1")});
  }
}

TC(keeps_the_selectors_in_order) {
  RowTableSource source;
  source.add("p", "v", {profile_row("1", "octocat")});

  const auto swapped = run_ingest(source, {.first = "v", .second = "p"}, {});
  casework::check(!(swapped.has_value()), "!(swapped.has_value())");
  // Rows exist only under ("p", "v"), so the swapped pair finds nothing. Had the selectors been
  // put back in order on the way, this run would have succeeded.
  casework::soft::eq(swapped.error(), not_found());

  const auto in_order = run_ingest(source, {.first = "p", .second = "v"}, {});
  casework::check(in_order.has_value(), "in_order.has_value()");
  casework::soft::eq(in_order->diff.new_keys, std::vector<std::string>{"octocat"});
  // The failed fetch is recorded too, with its selectors in the order given.
  casework::soft::eq(source.fetches(), (Selectors{{"v", "p"}, {"p", "v"}}));
}

TC(passes_empty_selectors_on) {
  RowTableSource source;
  source.add("", "", {profile_row("1", "octocat")});
  // The braces give two empty selectors. They reach the source as they are, with no default put in
  // and no early error.
  const auto result = run_ingest(source, {}, {});
  casework::check(result.has_value(), "result.has_value()");
  casework::soft::eq(result->recipients.size(), 1U);
  casework::soft::eq(source.fetches(), (Selectors{{"", ""}}));
}

TC(empty_delivery_removes_every_snapshot_key) {
  RowTableSource source;
  // A known pair with no rows is a successful, empty delivery, unlike an unknown pair, which gives
  // not_found.
  source.add("p", "v", {});
  const std::vector<Recipient> snapshot = {snapshot_record("b", "1"), snapshot_record("a", "2"),
                                           snapshot_record("b", "3")};
  const auto result = run_ingest(source, {.first = "p", .second = "v"}, snapshot);
  casework::check(result.has_value(), "result.has_value()");
  // "b" is in the snapshot twice but is reported once, and the removed keys are sorted although
  // the snapshot began with "b".
  casework::soft::eq(
      *result,
      (IngestReport{.recipients = {},
                    .warnings = {},
                    .diff = {.new_keys = {}, .changed_keys = {}, .removed_keys = {"a", "b"}}}));
}

// Recipients and warnings follow row order, while new_keys is sorted and free of repeats. "amy"
// and "Amy/" give two recipients but one new key. The sort goes by byte value, so "Bo" comes
// before "amy": capital B is 0x42 and small a is 0x61.
TC(reports_recipients_warnings_and_diff) {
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
    casework::context note(c.name);
    RowTableSource source;
    source.add("p", "v", c.rows);
    const auto result = run_ingest(source, {.first = "p", .second = "v"}, {});
    casework::check(result.has_value(), "result.has_value()");
    std::vector<std::string> keys;
    for (const Recipient& r : result->recipients) keys.push_back(r.recipient_key);
    std::vector<std::string> warned;
    for (const IngestWarning& w : result->warnings) warned.push_back(w.item_id);
    casework::soft::eq(keys, c.keys);
    casework::soft::eq(warned, c.warned);
    casework::soft::eq(
        result->diff,
        (RecipientDiff{.new_keys = c.new_keys, .changed_keys = {}, .removed_keys = {}}));
    casework::soft::eq(source.fetches().size(), 1U);
  }
}

// One key stands for each outcome: "fresh" is missing from the snapshot, "old" has another item id
// there, "kept" agrees, and "gone" has no row. "kept" therefore appears in none of the three lists
// but still counts among the recipients.
TC(compares_with_the_snapshot_and_repeats_exactly) {
  RowTableSource source;
  source.add("p", "v",
             {profile_row("new-id", "fresh"), profile_row("changed-id", "old"),
              profile_row("same-id", "kept")});
  const std::vector<Recipient> snapshot = {snapshot_record("old", "old-id"),
                                           snapshot_record("kept", "same-id"),
                                           snapshot_record("gone", "gone-id")};
  const auto first = run_ingest(source, {.first = "p", .second = "v"}, snapshot);
  const auto second = run_ingest(source, {.first = "p", .second = "v"}, snapshot);
  casework::check(first.has_value(), "first.has_value()");
  casework::soft::eq(
      first->diff,
      (RecipientDiff{.new_keys = {"fresh"}, .changed_keys = {"old"}, .removed_keys = {"gone"}}));
  casework::soft::eq(first->recipients.size(), 3U);
  casework::soft::check(first->warnings.empty(), "first->warnings.empty()");
  // Compares the whole results, so the second run is held to everything checked on the first.
  casework::soft::eq(first, second);
}

}  // namespace
}  // namespace run
