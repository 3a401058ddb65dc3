// Exit statuses on POSIX systems: the number as the shell shows it.
#include "casework/casework.hpp"
#include "os/child_process.hpp"

namespace child_process {
namespace {

using namespace casework::os;

TC(exit_status_text_is_the_number) {
  casework::soft::eq(exit_status_text(0), "0");
  casework::soft::eq(exit_status_text(101), "101");
  casework::soft::eq(exit_status_text(255), "255");
}

}  // namespace
}  // namespace child_process
