// Exit statuses on Windows: plain numbers, and the fault status codes in hexadecimal.
#include "os/child_process.hpp"

#include <gtest/gtest.h>

namespace casework::os {
namespace {

TEST(ExitStatusText, FaultCodesAreHexadecimal) {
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
    EXPECT_EQ(exit_status_text(static_cast<int>(row.status)), row.text) << row.text;
  }
}

}  // namespace
}  // namespace casework::os
