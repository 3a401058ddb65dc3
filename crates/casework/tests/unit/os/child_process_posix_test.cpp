// Exit statuses on POSIX systems: the number as the shell shows it.
#include "os/child_process.hpp"

#include <gtest/gtest.h>

namespace casework::os {
namespace {

TEST(ExitStatusText, IsTheNumber) {
  EXPECT_EQ(exit_status_text(0), "0");
  EXPECT_EQ(exit_status_text(101), "101");
  EXPECT_EQ(exit_status_text(255), "255");
}

}  // namespace
}  // namespace casework::os
