// What each platform gives the regular-file writers: exclusive creation, writing a regular file,
// the replacing rename.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace casework::os::files {

// Why creating a new file failed: the system's reason, and whether it was
// only that the name is taken.
struct CreateError {
  std::string reason;
  bool exists = false;
};

// Creates the file `path`, which must not exist yet, with `bytes`; removes it
// again when they cannot be written.
[[nodiscard]] std::expected<void, CreateError> create_new_file(const std::filesystem::path& path,
                                                               std::string_view bytes);

// Opens `path` (created when missing) without waiting for anything, refuses
// it unless it is a regular file, empties it unless `append`, and writes
// `bytes` at its end.
[[nodiscard]] std::expected<void, std::string> write_opened_regular(
    const std::filesystem::path& path, std::string_view bytes, bool append);

// Renames `from` over `to` in one step, replacing the file `to` names.
[[nodiscard]] std::expected<void, std::string> rename_over(const std::filesystem::path& from,
                                                           const std::filesystem::path& to);

// The number of this process, for names that no other process takes.
[[nodiscard]] std::uint64_t process_number();

// The reason given for a FIFO, a device or a socket where a regular file is wanted.
inline constexpr std::string_view kNotRegular = "not a regular file";

}  // namespace casework::os::files
