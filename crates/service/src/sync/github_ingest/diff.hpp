// Recipient diff: keys that are new, changed or removed between a snapshot and mapped recipients.
#pragma once

#include <string>
#include <vector>

#include "github_ingest/records.hpp"

namespace service::sync::github_ingest {

// Three lists of recipient keys; each holds a key at most once, no key is in two lists, and
// each is sorted byte-wise (unsigned bytes, a prefix before its extensions).
struct RecipientDiff {
  std::vector<std::string> new_keys;      // carried by a mapped recipient only
  std::vector<std::string> changed_keys;  // carried by both, compared records differ
  std::vector<std::string> removed_keys;  // carried by a snapshot record only

  friend bool operator==(const RecipientDiff&, const RecipientDiff&) = default;
};

// Compares the snapshot `existing` with the freshly `mapped` recipients by recipient_key, byte
// for byte. Where several records on one side share a key, the last of them is compared. Two
// records of one key differ when their item_id, discord_username or discord_user_id differ
// (absent differs from every present text, the empty one included); no other field counts.
// Neither input changes.
[[nodiscard]] RecipientDiff diff_recipients(const std::vector<Recipient>& existing,
                                            const std::vector<Recipient>& mapped);

}  // namespace service::sync::github_ingest
