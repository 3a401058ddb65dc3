// RefusingThreads: a fake os::ThreadSpawner that refuses every thread the way it is told to.
#pragma once

#include <string>

#include "os/thread.hpp"

namespace casework::testing {

class RefusingThreads final : public os::ThreadSpawner {
 public:
  RefusingThreads(bool at_limit, std::string description)
      : at_limit_(at_limit), description_(std::move(description)) {}

  [[nodiscard]] std::expected<std::unique_ptr<os::CaseThread>, os::SpawnRefusal> spawn(
      std::size_t, std::function<void()>) override {
    ++refused;
    return std::unexpected(os::SpawnRefusal{at_limit_, description_});
  }

  int refused = 0;

 private:
  bool at_limit_;
  std::string description_;
};

}  // namespace casework::testing
