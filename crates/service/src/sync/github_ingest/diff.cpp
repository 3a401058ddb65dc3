// Indexes both sides by key, classifies the keys, and sorts the three key lists.
#include "github_ingest/diff.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

namespace service::sync::github_ingest {
namespace {

// The walks over a side work ahead of the record they handle: kPrefetchDistance records ahead
// they prefetch the index slot to be probed, half as far ahead the record that slot names,
// and a quarter as far ahead that record's texts, so that the memory accesses of many probes
// overlap instead of following one another.
constexpr std::size_t kPrefetchDistance = 32;
constexpr std::size_t kRecordDistance = kPrefetchDistance / 2;
constexpr std::size_t kTextDistance = kPrefetchDistance / 4;

void prefetch_record(const Recipient& record) noexcept {
  __builtin_prefetch(&record.item_id);
  __builtin_prefetch(&record.discord_user_id);
  __builtin_prefetch(&record.recipient_key);
}

void prefetch_texts(const Recipient& record) noexcept {
  __builtin_prefetch(record.recipient_key.data());
  __builtin_prefetch(record.item_id.data());
  if (record.discord_username) __builtin_prefetch(record.discord_username->data());
  if (record.discord_user_id) __builtin_prefetch(record.discord_user_id->data());
}

[[nodiscard]] std::size_t key_hash(const Recipient& record) noexcept {
  return std::hash<std::string_view>{}(record.recipient_key);
}

// One side of the diff: its records and, per record, the hash of its key and whether it is
// the last record that carries that key (the one the index keeps and the diff compares).
struct Side {
  const std::vector<Recipient>& records;
  std::vector<std::size_t> hashes;
  std::vector<bool> kept;
};

// Open-addressing hash map from recipient key to the last record of a side that carries it.
// Slots hold a hash tag and the record's position, never a copy of the record or its key, so
// the index is one flat allocation of two words per slot; it is sized for all records of the
// side before the first insert. Its keys are the side's key set.
template <class Position>
class KeyIndex {
 public:
  explicit KeyIndex(Side& side)
      : records_(side.records),
        mask_(std::bit_ceil(std::max<std::size_t>(2 * side.records.size(), 16)) - 1),
        slots_(mask_ + 1) {
    const std::size_t count = side.records.size();
    side.kept.assign(count, true);
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kPrefetchDistance < count) prefetch(side.hashes[i + kPrefetchDistance]);
      const std::size_t hash = side.hashes[i];
      const std::string_view key = records_[i].recipient_key;
      for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
        Slot& entry = slots_[slot];
        if (entry.position == 0) {
          entry = Slot{.tag = tag_of(hash), .position = static_cast<Position>(i + 1)};
          break;
        }
        if (entry.tag == tag_of(hash) && records_[entry.position - 1].recipient_key == key) {
          // A later record with the same key replaces the earlier one.
          side.kept[entry.position - 1] = false;
          entry.position = static_cast<Position>(i + 1);
          break;
        }
      }
    }
  }

  [[nodiscard]] const std::vector<Recipient>& records() const noexcept { return records_; }

  void prefetch(std::size_t hash) const noexcept { __builtin_prefetch(&slots_[hash & mask_]); }

  // The record in the first slot of `hash` whose tag matches, without comparing keys: a guess
  // at what find will return, good enough to prefetch it.
  [[nodiscard]] const Recipient* candidate(std::size_t hash) const noexcept {
    const Slot& entry = slots_[hash & mask_];
    return entry.position != 0 && entry.tag == tag_of(hash) ? &records_[entry.position - 1]
                                                            : nullptr;
  }

  // The record kept for `key`, or null when no record of this side carries it.
  [[nodiscard]] const Recipient* find(std::string_view key, std::size_t hash) const noexcept {
    for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const Slot& entry = slots_[slot];
      if (entry.position == 0) return nullptr;
      if (entry.tag == tag_of(hash) && records_[entry.position - 1].recipient_key == key) {
        return &records_[entry.position - 1];
      }
    }
  }

 private:
  struct Slot {
    Position tag = 0;
    Position position = 0;  // one past the record's index; 0 marks an empty slot
  };

  [[nodiscard]] static Position tag_of(std::size_t hash) noexcept {
    return static_cast<Position>(
        hash >> (std::numeric_limits<std::size_t>::digits - std::numeric_limits<Position>::digits));
  }

  const std::vector<Recipient>& records_;
  std::size_t mask_;
  std::vector<Slot> slots_;
};

[[nodiscard]] bool differ(const Recipient& before, const Recipient& after) {
  return before.item_id != after.item_id || before.discord_username != after.discord_username ||
         before.discord_user_id != after.discord_user_id;
}

// Walks the smaller side and probes the larger side's index: appends each distinct key of
// `walked` that `probed` lacks to `only_walked`, and each key both carry whose compared records
// differ to `changed`; `walked_is_snapshot` tells which record is the earlier one. Marks in
// `matched` every record of the probed side that a probe found, so that the probed side's
// own keys need no second round of probes.
template <class Index>
void walk(const Side& walked, const Index& probed, std::vector<std::string>& only_walked,
          std::vector<std::string>& changed, std::vector<unsigned char>& matched,
          bool walked_is_snapshot) {
  const std::size_t count = walked.records.size();
  const Recipient* const probed_records = probed.records().data();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kPrefetchDistance < count) probed.prefetch(walked.hashes[i + kPrefetchDistance]);
    if (i + kRecordDistance < count) {
      if (const Recipient* next = probed.candidate(walked.hashes[i + kRecordDistance])) {
        prefetch_record(*next);
      }
    }
    if (i + kTextDistance < count) {
      prefetch_texts(walked.records[i + kTextDistance]);
      if (const Recipient* next = probed.candidate(walked.hashes[i + kTextDistance])) {
        prefetch_texts(*next);
      }
    }
    if (!walked.kept[i]) continue;
    const Recipient& record = walked.records[i];
    const Recipient* other = probed.find(record.recipient_key, walked.hashes[i]);
    if (other == nullptr) {
      only_walked.push_back(record.recipient_key);
      continue;
    }
    matched[static_cast<std::size_t>(other - probed_records)] = 1;
    if (walked_is_snapshot ? differ(record, *other) : differ(*other, record)) {
      changed.push_back(record.recipient_key);
    }
  }
}

// Appends the key of each record of `side` that its index keeps and that no probe matched:
// the keys that only this side carries.
void collect_unmatched(const Side& side, const std::vector<unsigned char>& matched,
                       std::vector<std::string>& only_side) {
  const std::size_t count = side.records.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kTextDistance < count && side.kept[i + kTextDistance] &&
        matched[i + kTextDistance] == 0) {
      __builtin_prefetch(side.records[i + kTextDistance].recipient_key.data());
    }
    if (side.kept[i] && matched[i] == 0) only_side.push_back(side.records[i].recipient_key);
  }
}

template <class Position>
void classify(Side& snapshot, Side& current, RecipientDiff& diff) {
  const KeyIndex<Position> snapshot_index(snapshot);
  const KeyIndex<Position> current_index(current);
  // Common keys are found by walking the smaller side and probing the other. A record of the
  // larger side that the index keeps and that no probe found carries a key the smaller side
  // lacks.
  if (snapshot.records.size() <= current.records.size()) {
    std::vector<unsigned char> matched(current.records.size(), 0);
    walk(snapshot, current_index, diff.removed_keys, diff.changed_keys, matched, true);
    collect_unmatched(current, matched, diff.new_keys);
  } else {
    std::vector<unsigned char> matched(snapshot.records.size(), 0);
    walk(current, snapshot_index, diff.new_keys, diff.changed_keys, matched, false);
    collect_unmatched(snapshot, matched, diff.removed_keys);
  }
}

[[nodiscard]] Side hashed(const std::vector<Recipient>& records) {
  Side side{.records = records, .hashes = {}, .kept = {}};
  const std::size_t count = records.size();
  side.hashes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kTextDistance < count)
      __builtin_prefetch(records[i + kTextDistance].recipient_key.data());
    side.hashes.push_back(key_hash(records[i]));
  }
  return side;
}

}  // namespace

RecipientDiff diff_recipients(const std::vector<Recipient>& existing,
                              const std::vector<Recipient>& mapped) {
  Side snapshot = hashed(existing);
  Side current = hashed(mapped);
  RecipientDiff diff;
  const std::size_t largest = std::max(existing.size(), mapped.size());
  if (largest < std::numeric_limits<std::uint32_t>::max()) {
    classify<std::uint32_t>(snapshot, current, diff);
  } else {
    classify<std::uint64_t>(snapshot, current, diff);
  }
  // std::string orders by char_traits<char>::compare, which compares bytes as unsigned char.
  std::ranges::sort(diff.new_keys);
  std::ranges::sort(diff.changed_keys);
  std::ranges::sort(diff.removed_keys);
  return diff;
}

}  // namespace service::sync::github_ingest
