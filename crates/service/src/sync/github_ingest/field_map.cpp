// Linear and indexed lookup, insertion, removal and equality of field maps.
#include "github_ingest/field_map.hpp"

#include <algorithm>
#include <bit>
#include <functional>

namespace service::sync::github_ingest {
namespace {

[[nodiscard]] std::size_t name_hash(std::string_view name) noexcept {
  return std::hash<std::string_view>{}(name);
}

}  // namespace

FieldMap::FieldMap(std::initializer_list<value_type> entries) {
  entries_.reserve(entries.size());
  for (const value_type& entry : entries) emplace(entry.first, entry.second);
}

std::string& FieldMap::operator[](std::string_view name) {
  if (const std::size_t position = position_of(name); position != kAbsent) {
    return entries_[position].second;
  }
  // The lookup above found no such name, so appending keeps names unique.
  entries_.emplace_back(std::string(name), std::string());
  note_appended();
  // The reference holds only until a later insertion reallocates entries_ or an erase shifts them.
  return entries_.back().second;
}

FieldMap::size_type FieldMap::erase(std::string_view name) {
  const std::size_t position = position_of(name);
  if (position == kAbsent) return 0;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  // Erasing moves each later entry down one place, so the stored positions would be stale. The
  // rebuild also drops the index once the count is back at kLinearLimit.
  if (!index_.empty()) rebuild_index();
  return 1;
}

bool operator==(const FieldMap& a, const FieldMap& b) {
  if (a.size() != b.size()) return false;
  // Names are unique and the sizes match, so finding each entry of a in b is enough; b cannot hold
  // an extra name.
  return std::ranges::all_of(a.entries_, [&b](const FieldMap::value_type& entry) {
    const std::string* other = b.value_of(entry.first);
    return other != nullptr && *other == entry.second;
  });
}

std::size_t FieldMap::indexed_position_of(std::string_view name) const noexcept {
  const std::size_t mask = index_.size() - 1;
  // Probing walks forward from the hashed slot and wraps at the table's end. It ends because the
  // table is at most half full, so a free slot always turns up.
  for (std::size_t slot = name_hash(name) & mask;; slot = (slot + 1) & mask) {
    const std::size_t stored = index_[slot];
    if (stored == 0) return kAbsent;
    if (entries_[stored - 1].first == name) return stored - 1;
  }
}

void FieldMap::note_appended() {
  if (entries_.size() <= kLinearLimit) return;
  // The 17th entry meets an empty index (34 > 0) and builds one of bit_ceil(68) = 128 slots; the
  // 65th (130 > 128) grows it to 512.
  if (2 * entries_.size() > index_.size()) {
    rebuild_index();
    return;
  }
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = name_hash(entries_.back().first) & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  // The new entry is the last one, so the size is its position plus one.
  index_[slot] = entries_.size();
}

void FieldMap::rebuild_index() {
  if (entries_.size() <= kLinearLimit) {
    index_.clear();
    index_.shrink_to_fit();
    return;
  }
  index_.assign(std::bit_ceil(4 * entries_.size()), 0);
  const std::size_t mask = index_.size() - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = name_hash(entries_[i].first) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = i + 1;
  }
}

}  // namespace service::sync::github_ingest
