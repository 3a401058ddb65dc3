// Exit statuses on Windows: plain numbers, and the fault status codes in hexadecimal.
#include "casework/casework.hpp"
#include "os/child_process.hpp"

namespace child_process {
namespace {

using namespace casework::os;

TC(exit_status_text_fault_codes_are_hexadecimal) {
  const struct {
    unsigned status;
    const char* text;
  } table[] = {
      {0, "0"},
      {101, "101"},
      {0x7FFFFFFFu, "2147483647"},
      {0xC0000409u, "0xC0000409"},  // a fast fail
      {0xC000013Au, "0xC000013A"},  // ended by Ctrl+C
      {0x80000003u, "0x80000003"},
  };
  for (const auto& row : table) {
    const casework::context status("status ", row.text);
    casework::soft::eq(exit_status_text(static_cast<int>(row.status)), row.text);
  }
}

}  // namespace
}  // namespace child_process
