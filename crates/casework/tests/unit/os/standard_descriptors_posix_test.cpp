// Closed standard descriptors stay taken: a file opened afterwards never lands on one.
//
// The harness running these cases holds its own standard descriptors at entry,
// and closing one here would take it from the whole run: each case runs a
// program of its own that closes the ones under test (entry_child_posix.cpp)
// and reports its findings.
#include "casework/casework.hpp"
#include "entry_child_posix.hpp"

namespace standard_descriptors {
namespace {

using namespace casework::os;

TC(closed_ones_stay_closed_to_use_and_taken_for_files) {
  casework::soft::eq(entry_child_status({"standard-descriptors", "1"}), 0);
  casework::soft::eq(entry_child_status({"standard-descriptors", "0"}), 0);
  casework::soft::eq(entry_child_status({"standard-descriptors", "2"}), 0);
  casework::soft::eq(entry_child_status({"standard-descriptors", "0", "1"}), 0);
  casework::soft::eq(entry_child_status({"standard-descriptors", "1", "2"}), 0);
  casework::soft::eq(entry_child_status({"standard-descriptors", "0", "1", "2"}), 0);
}

TC(open_ones_are_left_alone) {
  casework::soft::eq(entry_child_status({"standard-descriptors"}), 0);
}

}  // namespace
}  // namespace standard_descriptors
