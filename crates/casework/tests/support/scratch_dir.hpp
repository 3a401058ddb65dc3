// ScratchDir: a fresh folder of a case's own under the system's temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "casework/casework.hpp"

namespace casework::testing {

// Named `prefix` and a random number, and taken only when this call created it,
// so cases running at once, in one process or in several, never share one;
// removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix) {
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t{seed()} << 32) ^ seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          base / (std::string(prefix) + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        dir_ = candidate;
        return;
      }
      casework::check(!error, "cannot create " + candidate.string() + ": " + error.message());
    }
    casework::fail("no free name for a scratch folder under " + base.string());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace casework::testing
