// An environment for tests that records which settings were asked for, in order.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "casework/detail/environment.hpp"

namespace casework::cli::testing {

// Answers get from a fixed map and logs each requested name, found or not, so that a test can
// compare reads() with the expected settings.
class RecordingEnvironment final : public Environment {
 public:
  RecordingEnvironment() = default;
  explicit RecordingEnvironment(std::map<std::string, std::string, std::less<>> values)
      : values_(std::move(values)) {}

  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    reads_.emplace_back(name);
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  [[nodiscard]] const std::vector<std::string>& reads() const { return reads_; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
  // Mutable because get is const yet has to log. There is no locking, so keep to one thread.
  mutable std::vector<std::string> reads_;
};

}  // namespace casework::cli::testing
