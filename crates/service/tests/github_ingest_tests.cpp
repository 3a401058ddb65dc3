// The recipient-ingest check suite: the case table that casework runs.
// The cases' descriptors name the lines they stand on: the lines above them stay as they are.
#include "casework/casework.hpp"
#include "fake_project_source.hpp"

using casework::eq, casework::get;
using namespace service::sync::github_ingest;
TC(github_ingest_mapping_skips_invalid_rows_and_emits_warnings, casework::integration) {
  // A row that links its GitHub profile: the mapping takes the key "octocat" from the URL's
  // path and copies the Discord name as it stands.
  FieldMap with_profile = {
      {"github_profile_url", "https://github.com/octocat"},
      {"discord_username", "octo"},
  };

  // No fields at all, so there is neither a "github_profile_url" nor a "Title" to take a key
  // from: the mapping has to skip this row with a warning instead of stopping the run.
  FieldMap without_key;

  // Nothing stored yet; any fetch would answer NotFound.
  FakeProjectSource source;

  // The good row first and the bad one after it. A skipped row must not disturb the rows
  // around it, whichever side of it they stand.
  std::vector<ProjectRow> rows = {
      {"good", std::move(with_profile)},
      {"bad", std::move(without_key)},
  };

  // Under the pair that the run asks for; any other pair would stop the case at the ingest step
  // with "ingest: NotFound".
  const FakeProjectSource fake = std::move(source).with_rows("p", "v", std::move(rows));

  // An empty snapshot: nobody is known yet, so whatever maps is new and nothing can show up as
  // changed or removed.
  const std::vector<Recipient> existing;

  IngestReport report;

  // The selectors go to fetch_rows unchanged. The config is a temporary, gone before the
  // checks.
  get(report, run_ingest(fake, IngestConfig{"p", "v"}, existing), "ingest");

  eq(report.recipients.size(), std::size_t{1});
  eq(report.warnings.size(), std::size_t{1});
  eq(report.diff.new_keys, std::vector<std::string>{"octocat"});
}

// One new, one changed and one removed recipient against a snapshot of two.
TC(github_ingest_tests_computes_new_changed_and_removed_recipients, casework::integration) {
  // A profile that nobody in the snapshot has: the mapping takes the key "new" from the URL's
  // path, and the diff finds no record with it.
  FieldMap new_profile = {
      {"github_profile_url", "https://github.com/new"},
      {"discord_username", "new"},
  };

  // The profile of the known recipient "old", now with the Discord name "v2" and under another
  // item than the snapshot's.
  FieldMap renamed_profile = {
      {"github_profile_url", "https://github.com/old"},
      {"discord_username", "v2"},
  };

  // The fields that tell the snapshot's records apart. Everything else a record holds is absent
  // (not an empty text) and both of its lists are empty.
  struct Known {
    std::string item_id;
    std::optional<std::string> discord_username;
    std::string recipient_key;
  };

  const auto snapshot_record = [](Known known) {
    return Recipient{
        .item_id = std::move(known.item_id),
        .discord_username = std::move(known.discord_username),
        .discord_user_id = std::nullopt,
        .avatar_hash = std::nullopt,
        .avatar_gh_sha = std::nullopt,
        .recipient_key = std::move(known.recipient_key),
        .shopify_profile_url = std::nullopt,
        .purpose = std::nullopt,
        .purpose_color = std::nullopt,
        .vision_rx_od = std::nullopt,
        .vision_rx_os = std::nullopt,
        .product_names = {},
        .product_shopify_urls = {},
    };
  };

  // What we knew of "old" before the run: another item and another Discord name. Either
  // difference alone makes it changed; the record is matched by its key, not its item.
  const Recipient old_record =
      snapshot_record({.item_id = "old-id", .discord_username = "v1", .recipient_key = "old"});

  // A recipient whose row has gone. Everything optional is absent and both lists are empty,
  // which must not keep it out of the removed keys.
  const Recipient removed_record = snapshot_record(
      {.item_id = "removed-id", .discord_username = std::nullopt, .recipient_key = "removed"});

  // The snapshot, in this order; the run only reads it.
  const std::vector<Recipient> existing = {old_record, removed_record};

  // Nothing stored yet; any fetch would answer NotFound.
  FakeProjectSource source;

  // "new-id" yields the key "new", "changed-id" the key "old"; no row yields "removed".
  std::vector<ProjectRow> rows = {
      {"new-id", std::move(new_profile)},
      {"changed-id", std::move(renamed_profile)},
  };

  // Under the pair that the run asks for; any other pair would stop the case at the ingest step
  // with "ingest: NotFound".
  const FakeProjectSource fake = std::move(source).with_rows("p", "v", std::move(rows));

  IngestReport report;

  // The config is a temporary, gone before the checks. Each outcome occurs once, so the order
  // within the lists cannot matter.
  get(report, run_ingest(fake, IngestConfig{"p", "v"}, existing), "ingest");

  eq(report.diff.new_keys, std::vector<std::string>{"new"});
  eq(report.diff.changed_keys, std::vector<std::string>{"old"});
  eq(report.diff.removed_keys, std::vector<std::string>{"removed"});
}

static constexpr casework::Case kCases[] = {
    github_ingest_mapping_skips_invalid_rows_and_emits_warnings,
    github_ingest_tests_computes_new_changed_and_removed_recipients,
};

int main(int argc, char** argv) { return casework::run_static(argc, argv, kCases); }
