// Reading a small file whole (a file of /proc or /sys, whose size the system does not tell).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace casework::os {

// The whole of the file at `path`, read to its end; absent when it cannot be
// opened or read.
[[nodiscard]] std::optional<std::string> read_small_file(const std::filesystem::path& path);

}  // namespace casework::os
