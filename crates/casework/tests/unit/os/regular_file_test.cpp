// The regular-file writers on a real file system: whole replacement, appending, and what they
// refuse.
#include "os/regular_file.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "casework/casework.hpp"
#include "unit/os/scratch_dir.hpp"

namespace regular_file {
namespace {

using namespace casework::os;
using os_tests::read_file;
using os_tests::ScratchDir;
using os_tests::write_file;
using Names = std::vector<std::string>;

// Success has no error to read, so it becomes "(written)". A write that should have been refused
// then shows up as a plain text mismatch.
std::string error_of(const std::expected<void, std::string>& result) {
  return result ? std::string("(written)") : result.error();
}

// The second round writes no bytes over "second\n", so a writer that left old bytes behind would
// fail it.
TC(replace_file_gives_the_new_bytes_and_nothing_beside_them) {
  const ScratchDir scratch;
  const std::string report = scratch.path("report.xml");
  casework::check(replace_file(report, "first, the longer one\n").has_value(), "not created");
  casework::soft::eq(read_file(report), "first, the longer one\n");
  // An earlier file is replaced whole, also by fewer bytes, and by none.
  for (const std::string bytes : {"second\n", ""}) {
    casework::context note(bytes);
    casework::check(replace_file(report, bytes).has_value(), "not replaced");
    casework::soft::eq(read_file(report), bytes);
    // The exact list of names also catches a helper file left in the folder, which reading the
    // report alone would miss.
    casework::soft::eq(scratch.names(), Names{"report.xml"});
  }
}

TC(replace_file_refuses_a_folder_and_leaves_it_as_it_was) {
  const ScratchDir scratch;
  const std::string folder = scratch.path("folder");
  std::filesystem::create_directory(folder);
  // The expected text is built from the error code, so the case doesn't depend on how a system
  // words the reason.
  casework::soft::eq(error_of(replace_file(folder, "bytes")),
                     std::make_error_code(std::errc::is_a_directory).message());
  casework::soft::check(std::filesystem::is_empty(folder), "something was written into it");
  casework::soft::eq(scratch.names(), Names{"folder"});
}

TC(replace_file_in_a_missing_folder_gives_the_systems_reason) {
  const ScratchDir scratch;
  // The folder "missing" is never created, so it is the parent of the path that doesn't exist, not
  // just the file.
  const std::string file = (std::filesystem::path(scratch.path("missing")) / "report.xml").string();
  casework::soft::eq(error_of(replace_file(file, "bytes")),
                     std::make_error_code(std::errc::no_such_file_or_directory).message());
  // An empty list shows that the writer didn't create the missing folder to make room for the
  // file.
  casework::soft::eq(scratch.names(), Names{});
}

TC(write_regular_file_appends_or_starts_again) {
  const ScratchDir scratch;
  const std::string marker = scratch.path("marker");
  casework::check(write_regular_file(marker, "", true).has_value(), "not created");
  // read_file also gives "" for a file it can't open. That the marker exists at all is shown by
  // the names at the end of the case.
  casework::soft::eq(read_file(marker), "");
  // This puts known bytes in place without the writer under test, so "kept+more" can only come
  // from appending.
  write_file(marker, "kept");
  casework::check(write_regular_file(marker, "+more", true).has_value(), "not appended");
  casework::soft::eq(read_file(marker), "kept+more");
  casework::check(write_regular_file(marker, "", false).has_value(), "not emptied");
  casework::soft::eq(read_file(marker), "");
  casework::soft::eq(scratch.names(), Names{"marker"});
}

TC(write_regular_file_refuses_a_folder_and_a_missing_folder) {
  const ScratchDir scratch;
  const std::string folder = scratch.path("folder");
  std::filesystem::create_directory(folder);
  // Both modes have to give the same reasons: a folder can be neither appended to nor emptied.
  for (const bool append : {false, true}) {
    casework::context note(append ? "append" : "start again");
    casework::soft::eq(error_of(write_regular_file(folder, "", append)),
                       std::make_error_code(std::errc::is_a_directory).message());
    casework::soft::eq(error_of(write_regular_file(
                           (std::filesystem::path(folder) / "no" / "file").string(), "", append)),
                       std::make_error_code(std::errc::no_such_file_or_directory).message());
  }
  // This also fails if a refused write created the folder "no" on its way to the file.
  casework::soft::check(std::filesystem::is_empty(folder), "something was written into it");
}

}  // namespace
}  // namespace regular_file
