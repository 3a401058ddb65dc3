// Environment: read access to the process environment, with a fake for tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace casework {

class Environment {
 public:
  virtual ~Environment() = default;
  // The setting's value when it is present and valid text (UTF-8), else absent.
  [[nodiscard]] virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The real process environment.
[[nodiscard]] const Environment& process_environment();

// A fixed set of settings; every other name is absent.
class FakeEnvironment final : public Environment {
 public:
  FakeEnvironment() = default;
  explicit FakeEnvironment(std::map<std::string, std::string, std::less<>> values)
      : values_(std::move(values)) {}
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace casework
