// ScratchDir for the os room's cases: the tests' scratch folder, with paths and names in it, and
// whole-file reads and writes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace os_tests {

class ScratchDir : public casework::testing::ScratchDir {
 public:
  ScratchDir() : casework::testing::ScratchDir("casework_os_") {}

  [[nodiscard]] std::string path(const char* name) const { return (dir() / name).string(); }

  // The names in the folder, sorted.
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace os_tests
