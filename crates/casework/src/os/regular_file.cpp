// The platform-neutral part of the regular-file writers: what is at the path, the temporary
// file's name, the rename.
#include "os/regular_file.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "os/file_primitives.hpp"

namespace casework::os {
namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// Nothing, or a regular file, is at `path`; the error is the reason why not.
// A path whose state cannot be read is let through: writing it tells why.
std::expected<void, std::string> regular_or_missing(const fs::path& path) {
  std::error_code code;
  const fs::file_status status = fs::status(path, code);
  switch (status.type()) {
    case fs::file_type::regular:
    case fs::file_type::not_found:
    case fs::file_type::none:
      return {};
    case fs::file_type::directory:
      return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
    default:
      if (code) return {};
      return std::unexpected(std::string(files::kNotRegular));
  }
}

// The file that replacing `path` replaces: the one a symbolic link there
// names (a link that names nothing is itself replaced).
fs::path replaced_file(const fs::path& path) {
  std::error_code code;
  if (!fs::is_symlink(fs::symlink_status(path, code))) return path;
  fs::path target = fs::canonical(path, code);
  return code ? path : target;
}

// A name beside `target` that this call has not given before: the file's
// name behind a dot, this process's number and a random part.
fs::path temporary_name(const fs::path& target) {
  static std::atomic<std::uint64_t> calls{0};
  static const std::uint64_t seed = [] {
    std::random_device device;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return (std::uint64_t{device()} << 32 ^ std::uint64_t{device()}) ^
           static_cast<std::uint64_t>(now);
  }();
  std::mt19937_64 mix(seed + calls.fetch_add(1));
  char part[17];
  const std::uint64_t value = mix();
  for (int i = 0; i < 16; ++i) part[i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xFu];
  part[16] = '\0';
  fs::path name(".");
  name += target.filename();
  name += "." + std::to_string(files::process_number()) + "-" + part + ".tmp";
  fs::path out = target;
  out.replace_filename(name);
  return out;
}

}  // namespace

std::expected<void, std::string> write_regular_file(const std::string& path, std::string_view bytes,
                                                    bool append) {
  const fs::path file = utf8_path(path);
  if (auto regular = regular_or_missing(file); !regular) return regular;
  return files::write_opened_regular(file, bytes, append);
}

std::expected<void, std::string> replace_file(const std::string& path, std::string_view bytes) {
  const fs::path target = replaced_file(utf8_path(path));
  if (auto regular = regular_or_missing(target); !regular) return regular;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temporary = temporary_name(target);
    auto created = files::create_new_file(temporary, bytes);
    if (!created) {
      if (created.error().exists) continue;
      return std::unexpected(std::move(created.error().reason));
    }
    auto renamed = files::rename_over(temporary, target);
    if (!renamed) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
    }
    return renamed;
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists).message());
}

}  // namespace casework::os
