// Indexes both sides by key, classifies the keys, and sorts the three key lists.
#include "github_ingest/diff.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace service::sync::github_ingest {
namespace {

// Key to the last record that carries it. The index refers to the records and their keys; it
// copies neither. Its keys are the side's key set.
using KeyIndex = std::unordered_map<std::string_view, const Recipient*>;

[[nodiscard]] KeyIndex index_by_key(const std::vector<Recipient>& records) {
  KeyIndex index;
  index.reserve(records.size());
  for (const Recipient& record : records) {
    index.insert_or_assign(std::string_view(record.recipient_key), &record);
  }
  return index;
}

[[nodiscard]] bool differ(const Recipient& before, const Recipient& after) {
  return before.item_id != after.item_id || before.discord_username != after.discord_username ||
         before.discord_user_id != after.discord_user_id;
}

}  // namespace

RecipientDiff diff_recipients(const std::vector<Recipient>& existing,
                              const std::vector<Recipient>& mapped) {
  const KeyIndex snapshot = index_by_key(existing);
  const KeyIndex current = index_by_key(mapped);

  RecipientDiff diff;
  for (const auto& [key, record] : current) {
    if (!snapshot.contains(key)) diff.new_keys.emplace_back(key);
  }
  for (const auto& [key, record] : snapshot) {
    if (!current.contains(key)) diff.removed_keys.emplace_back(key);
  }
  // Common keys: walk the smaller key set and probe the other.
  const bool snapshot_smaller = snapshot.size() <= current.size();
  const KeyIndex& walked = snapshot_smaller ? snapshot : current;
  const KeyIndex& probed = snapshot_smaller ? current : snapshot;
  for (const auto& [key, record] : walked) {
    const auto other = probed.find(key);
    if (other == probed.end()) continue;
    const Recipient& before = snapshot_smaller ? *record : *other->second;
    const Recipient& after = snapshot_smaller ? *other->second : *record;
    if (differ(before, after)) diff.changed_keys.emplace_back(key);
  }

  // std::string orders by char_traits<char>::compare, which compares bytes as unsigned char.
  std::ranges::sort(diff.new_keys);
  std::ranges::sort(diff.changed_keys);
  std::ranges::sort(diff.removed_keys);
  return diff;
}

}  // namespace service::sync::github_ingest
