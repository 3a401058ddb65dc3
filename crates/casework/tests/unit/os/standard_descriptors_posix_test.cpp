// Closed standard descriptors stay taken: a file opened afterwards never lands on one.
#include "os/standard_descriptors.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace casework::os {
namespace {

// What a child process found, one bit per expectation that failed.
enum Finding : int {
  opened_on_a_standard_descriptor = 1,
  write_did_not_fail = 2,
  read_did_not_fail = 4,
  open_descriptor_changed = 8,
};

// In a child process: closes `closed`, holds the standard descriptors, opens
// a file, then checks every standard descriptor. Returns the findings.
int findings_with_closed(std::initializer_list<int> closed) {
  const pid_t child = fork();
  if (child == 0) {
    const int before = fcntl(2, F_GETFL);
    for (const int fd : closed) close(fd);
    hold_standard_descriptors();
    int found = 0;
    const int file = open("/dev/null", O_RDWR);
    if (file >= 0 && file <= 2) found |= opened_on_a_standard_descriptor;
    char byte = 'x';
    for (const int fd : closed) {
      if (fd == 0) {
        if (read(0, &byte, 1) != -1 || errno != EBADF) found |= read_did_not_fail;
      } else if (write(fd, &byte, 1) != -1 || errno != EBADF) {
        found |= write_did_not_fail;
      }
    }
    bool stderr_closed = false;
    for (const int fd : closed) stderr_closed = stderr_closed || fd == 2;
    if (!stderr_closed && fcntl(2, F_GETFL) != before) found |= open_descriptor_changed;
    _exit(found);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(HoldStandardDescriptors, ClosedOnesStayClosedToUseAndTakenForFiles) {
  EXPECT_EQ(findings_with_closed({1}), 0);
  EXPECT_EQ(findings_with_closed({0}), 0);
  EXPECT_EQ(findings_with_closed({2}), 0);
  EXPECT_EQ(findings_with_closed({0, 1}), 0);
  EXPECT_EQ(findings_with_closed({1, 2}), 0);
  EXPECT_EQ(findings_with_closed({0, 1, 2}), 0);
}

TEST(HoldStandardDescriptors, OpenOnesAreLeftAlone) { EXPECT_EQ(findings_with_closed({}), 0); }

}  // namespace
}  // namespace casework::os
