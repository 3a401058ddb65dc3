// FakeProjectSource: an in-memory ProjectSource that serves rows stored under a selector pair.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "github_ingest/github_ingest.hpp"

namespace service::sync::github_ingest {

// Rows are stored by with_rows() under a (first, second) selector pair, matched byte for byte,
// and fetch_rows() hands out copies of them. The other operations succeed without touching the
// store. Filled once and only read afterwards, so concurrent fetches on one fake are safe.
class FakeProjectSource final : public ProjectSource {
 public:
  FakeProjectSource() = default;

  // Stores `rows` under (first, second), replacing any list stored under that pair, and returns
  // the fake so that calls chain.
  [[nodiscard]] FakeProjectSource with_rows(std::string first, std::string second,
                                            std::vector<ProjectRow> rows) && {
    store_.insert_or_assign(Key(std::move(first), std::move(second)), std::move(rows));
    return std::move(*this);
  }
  [[nodiscard]] FakeProjectSource with_rows(std::string first, std::string second,
                                            std::vector<ProjectRow> rows) const& {
    return FakeProjectSource(*this).with_rows(std::move(first), std::move(second), std::move(rows));
  }

  // A copy of the rows stored under (first, second), or NotFound.
  [[nodiscard]] std::expected<std::vector<ProjectRow>, GithubError> fetch_rows(
      const std::string& first, const std::string& second) const override {
    const auto it = store_.find(Key(first, second));
    if (it == store_.end()) return std::unexpected(not_found());
    return it->second;
  }

  [[nodiscard]] std::expected<std::optional<std::string>, GithubError> find_item_by_url(
      const std::string& /*project_id*/, const std::string& /*content_url*/) const override {
    return std::nullopt;
  }

  [[nodiscard]] std::expected<void, GithubError> set_text_field(
      const std::string& /*project_id*/, const std::string& /*item_id*/,
      const std::string& /*field_id*/, const std::string& /*value*/) const override {
    return {};
  }

  [[nodiscard]] std::expected<std::vector<std::string>, GithubError> list_field_options(
      const std::string& /*project_id*/, const std::string& /*field_name*/) const override {
    return std::vector<std::string>{};
  }

  [[nodiscard]] std::expected<void, GithubError> set_single_select_field(
      const std::string& /*project_id*/, const std::string& /*item_id*/,
      const std::string& /*field_id*/, const std::string& /*option_id*/) const override {
    return {};
  }

  [[nodiscard]] std::expected<std::string, GithubError> resolve_project_id(
      const std::string& /*owner*/, const std::string& /*project_number*/) const override {
    return std::string();
  }

 private:
  using Key = std::pair<std::string, std::string>;  // (first, second)

  std::map<Key, std::vector<ProjectRow>> store_;
};

}  // namespace service::sync::github_ingest
