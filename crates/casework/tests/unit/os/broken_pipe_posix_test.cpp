// A write to a pipe nobody reads fails with EPIPE instead of ending the process.
//
// The harness running these cases has made the pipe signal harmless at its
// own entry already, so each case runs a program of its own that starts with
// the disposition under test (entry_child_posix.cpp) and reports its findings.
#include "casework/casework.hpp"
#include "entry_child_posix.hpp"

namespace broken_pipe {
namespace {

using namespace casework::os;

// 0: nothing found; -SIGPIPE: the signal ended the program.
TC(signal_is_caught_so_the_write_fails_with_epipe) {
  casework::soft::eq(entry_child_status({"broken-pipe", "default"}), 0);
}

TC(a_disposition_set_before_is_kept) {
  casework::soft::eq(entry_child_status({"broken-pipe", "ignored"}), 0);
  casework::soft::eq(entry_child_status({"broken-pipe", "handler"}), 0);
}

}  // namespace
}  // namespace broken_pipe
