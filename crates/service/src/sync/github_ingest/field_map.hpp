// FieldMap: a row's field values by field name, held contiguously in insertion order.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service::sync::github_ingest {

// A row's field values by field name. Names are unique and matched byte for byte. The entries
// sit in one vector in insertion order, so a row of a few fields is one allocation for the
// entries plus its long texts, and visiting all fields walks contiguous memory. Small maps are
// searched linearly; once a map holds more than kLinearLimit entries it also keeps an
// open-addressing index of entry positions, so lookups and inserts stay constant time. The
// iteration order carries no meaning for the ingest; equality ignores it.
class FieldMap {
 public:
  using key_type = std::string;
  using mapped_type = std::string;
  using value_type = std::pair<std::string, std::string>;
  using size_type = std::size_t;
  // Entries are read-only through iterators: a name changed in place would break uniqueness.
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  static constexpr size_type kLinearLimit = 16;

  FieldMap() = default;
  // Of several entries with one name, the first is kept and the later ones are ignored.
  FieldMap(std::initializer_list<value_type> entries);

  [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }
  [[nodiscard]] size_type size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  void reserve(size_type count) { entries_.reserve(count); }
  void clear() noexcept {
    entries_.clear();
    index_.clear();
  }

  // The entry named `name`, or end().
  [[nodiscard]] const_iterator find(std::string_view name) const noexcept {
    const std::size_t position = position_of(name);
    return position == kAbsent ? end() : begin() + static_cast<std::ptrdiff_t>(position);
  }
  [[nodiscard]] bool contains(std::string_view name) const noexcept {
    return position_of(name) != kAbsent;
  }
  // The value named `name`, or null when the map lacks it.
  [[nodiscard]] const std::string* value_of(std::string_view name) const noexcept {
    const std::size_t position = position_of(name);
    return position == kAbsent ? nullptr : &entries_[position].second;
  }

  // Adds the entry unless the name is present already; returns the entry of that name and
  // whether it was added.
  template <class Name, class Value>
  std::pair<const_iterator, bool> emplace(Name&& name, Value&& value) {
    const std::string_view view(name);
    if (const std::size_t position = position_of(view); position != kAbsent) {
      return {begin() + static_cast<std::ptrdiff_t>(position), false};
    }
    entries_.emplace_back(std::string(std::forward<Name>(name)),
                          std::string(std::forward<Value>(value)));
    note_appended();
    return {end() - 1, true};
  }

  // The value named `name`, added as the empty text when absent.
  std::string& operator[](std::string_view name);

  // Removes the entry named `name`; returns how many entries were removed (0 or 1).
  size_type erase(std::string_view name);

  // Equal when both hold the same names with the same values, in whatever order.
  friend bool operator==(const FieldMap& a, const FieldMap& b);

 private:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  [[nodiscard]] std::size_t position_of(std::string_view name) const noexcept {
    if (index_.empty()) {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == name) return i;
      }
      return kAbsent;
    }
    return indexed_position_of(name);
  }
  [[nodiscard]] std::size_t indexed_position_of(std::string_view name) const noexcept;
  // Brings the index up to date after one entry was appended.
  void note_appended();
  void rebuild_index();

  std::vector<value_type> entries_;
  // Empty while the map is small; otherwise a power-of-two table of entry positions plus one,
  // 0 marking a free slot, at most half full.
  std::vector<std::size_t> index_;
};

}  // namespace service::sync::github_ingest
