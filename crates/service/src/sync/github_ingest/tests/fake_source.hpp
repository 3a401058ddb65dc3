// In-memory ProjectSource for the module's tests: rows stored by selector pair, or one error.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "github_ingest/source.hpp"

namespace service::sync::github_ingest::testing {

// Answers fetch_rows with a copy of the rows stored under the exact (first, second) pair and
// NotFound for any other pair; when given an error, answers every fetch with it. Records the
// selectors of every fetch. The other operations succeed without a value.
class RowTableSource final : public ProjectSource {
 public:
  RowTableSource() = default;
  explicit RowTableSource(GithubError failure) : failure_(std::move(failure)) {}

  void add(std::string first, std::string second, std::vector<ProjectRow> rows) {
    tables_[{std::move(first), std::move(second)}] = std::move(rows);
  }

  [[nodiscard]] std::vector<std::pair<std::string, std::string>> fetches() const {
    const std::lock_guard lock(mutex_);
    return fetches_;
  }

  [[nodiscard]] std::expected<std::vector<ProjectRow>, GithubError> fetch_rows(
      const std::string& first, const std::string& second) const override {
    {
      const std::lock_guard lock(mutex_);
      fetches_.emplace_back(first, second);
    }
    if (failure_) return std::unexpected(*failure_);
    const auto found = tables_.find({first, second});
    if (found == tables_.end()) return std::unexpected(not_found());
    return found->second;
  }

  [[nodiscard]] std::expected<std::optional<std::string>, GithubError> find_item_by_url(
      const std::string&, const std::string&) const override {
    return std::nullopt;
  }

  [[nodiscard]] std::expected<void, GithubError> set_text_field(const std::string&,
                                                                const std::string&,
                                                                const std::string&,
                                                                const std::string&) const override {
    return {};
  }

  [[nodiscard]] std::expected<std::vector<std::string>, GithubError> list_field_options(
      const std::string&, const std::string&) const override {
    return std::vector<std::string>{};
  }

  [[nodiscard]] std::expected<void, GithubError> set_single_select_field(
      const std::string&, const std::string&, const std::string&,
      const std::string&) const override {
    return {};
  }

  [[nodiscard]] std::expected<std::string, GithubError> resolve_project_id(
      const std::string&, const std::string&) const override {
    return std::string{};
  }

 private:
  std::map<std::pair<std::string, std::string>, std::vector<ProjectRow>> tables_;
  std::optional<GithubError> failure_;
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, std::string>> fetches_;
};

}  // namespace service::sync::github_ingest::testing
