// Reading a small file whole: every byte of files shorter and longer than one read, nothing of
// what is not a readable file.
#include "os/small_file.hpp"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "casework/casework.hpp"
#include "support/scratch_dir.hpp"

namespace small_file {
namespace {

namespace fs = std::filesystem;
using casework::os::read_small_file;

// `size` bytes of every value, line breaks and zeros among them.
std::string bytes_of(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>((i * 7 + i / 256) % 256));
  return text;
}

TC(a_file_is_read_to_its_end) {
  const casework::testing::ScratchDir scratch("casework_small_file_");
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095},
                                 std::size_t{4096}, std::size_t{4097}, std::size_t{10000}}) {
    const casework::context sized(size, " bytes");
    const fs::path path = scratch.dir() / ("file" + std::to_string(size));
    const std::string text = bytes_of(size);
    {
      std::ofstream out(path, std::ios::binary);
      out << text;
      casework::check(out.good(), "cannot write " + path.string());
    }
    casework::soft::eq(read_small_file(path), std::optional<std::string>(text));
  }
}

TC(what_is_no_readable_file_gives_nothing) {
  const casework::testing::ScratchDir scratch("casework_small_file_");
  casework::soft::eq(read_small_file(scratch.dir() / "missing"), std::nullopt);
  casework::soft::eq(read_small_file(scratch.dir() / "missing" / "below"), std::nullopt);
  casework::soft::eq(read_small_file(scratch.dir()), std::nullopt);
}

}  // namespace
}  // namespace small_file
