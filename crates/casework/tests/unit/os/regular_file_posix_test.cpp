// The regular-file writers and what only POSIX systems have at a path: FIFOs, devices, symbolic
// links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "os/file_primitives.hpp"
#include "os/regular_file.hpp"
#include "unit/os/scratch_dir.hpp"

namespace regular_file_posix {
namespace {

using namespace casework::os;
using os_tests::read_file;
using os_tests::ScratchDir;
using os_tests::write_file;
using Names = std::vector<std::string>;

std::string error_of(const std::expected<void, std::string>& result) {
  return result ? std::string("(written)") : result.error();
}

bool is_fifo(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// A FIFO that nobody reads would hold a writer that opens it for good: each
// writer refuses it at once and leaves it as it was.
TC(a_fifo_nobody_reads_is_refused_at_once) {
  const ScratchDir scratch;
  const std::string fifo = scratch.path("fifo");
  casework::check(::mkfifo(fifo.c_str(), 0600) == 0, "no FIFO");
  casework::soft::eq(error_of(replace_file(fifo, "report")), "not a regular file");
  casework::soft::eq(error_of(write_regular_file(fifo, "", false)), "not a regular file");
  casework::soft::eq(error_of(write_regular_file(fifo, "", true)), "not a regular file");
  casework::soft::check(is_fifo(fifo), "the FIFO was replaced");
  casework::soft::eq(scratch.names(), Names{"fifo"});
}

// A FIFO that takes the file's place after the writer looked, but before it
// opens the path, is not waited for either.
TC(a_fifo_at_the_opened_path_is_not_waited_for) {
  const ScratchDir scratch;
  const std::string fifo = scratch.path("fifo");
  casework::check(::mkfifo(fifo.c_str(), 0600) == 0, "no FIFO");
  // Nobody reads it: it cannot even be opened without waiting.
  casework::soft::check(!files::write_opened_regular(fifo, "", true).has_value(), "written");
  // Somebody reads it: it opens, and is refused.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  casework::check(reader >= 0, "the FIFO cannot be read");
  casework::soft::eq(error_of(files::write_opened_regular(fifo, "x", false)), "not a regular file");
  char byte = 0;
  casework::soft::eq(::read(reader, &byte, 1), ssize_t{0});  // nothing came through
  ::close(reader);
}

TC(a_device_is_refused) {
  casework::soft::eq(error_of(replace_file("/dev/null", "report")), "not a regular file");
  casework::soft::eq(error_of(write_regular_file("/dev/null", "", true)), "not a regular file");
}

// A report path that is a symbolic link keeps being one: the file it names is
// replaced, beside that file.
TC(replace_file_follows_a_symbolic_link) {
  const ScratchDir scratch;
  std::filesystem::create_directory(scratch.path("real"));
  const std::string target = scratch.path("real/report.xml");
  const std::string link = scratch.path("link.xml");
  write_file(target, "earlier\n");
  std::filesystem::create_symlink("real/report.xml", link);
  casework::check(replace_file(link, "new\n").has_value(), "not replaced");
  casework::soft::check(std::filesystem::is_symlink(link), "the link was replaced");
  casework::soft::eq(read_file(target), "new\n");
  casework::soft::eq(scratch.names(), (Names{"link.xml", "real"}));
  casework::soft::eq(std::filesystem::directory_iterator(scratch.path("real"))->path().filename(),
                     std::filesystem::path("report.xml"));
}

}  // namespace
}  // namespace regular_file_posix
