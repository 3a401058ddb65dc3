// run_static() on POSIX systems: a report or listing that cannot be written ends with 101.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "casework/testing.hpp"

namespace casework {
namespace {

void ok_body() {}

constexpr Case make(std::string_view name) {
  Case c;
  c.name = name;
  c.source_path = "t.cpp";
  c.body = ok_body;
  return c;
}

constexpr std::array table{make("alpha"), make("beta")};

struct FullDeviceRun {
  int status;
  std::string err;
};

// Runs with standard output on /dev/full, where every write fails.
FullDeviceRun run_on_full_device(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  FakeEnvironment env;
  FakeClock clock;
  // The table is this test's own: the TC()s of this program are not its cases.
  RunHooks hooks{&env, &clock, std::span<const Case>(), {}, {}};
  std::fflush(stdout);
  const int saved = dup(1);
  const int full = open("/dev/full", O_WRONLY);
  EXPECT_GE(full, 0);
  dup2(full, 1);
  close(full);
  ::testing::internal::CaptureStderr();
  const int status = run_static(static_cast<int>(words.size()), argv.data(), table, hooks);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::clearerr(stdout);
  std::cout.clear();
  return {status, err};
}

TEST(RunStaticOutput, ListingThatCannotBeWrittenIsAnIoError) {
  const FullDeviceRun o = run_on_full_device({"prog", "--list"});
  EXPECT_EQ(o.status, 101);
  EXPECT_EQ(o.err, "error: io error when listing tests: No space left on device\n");
}

TEST(RunStaticOutput, ReportThatCannotBeWrittenIsAnIoErrorNotSuccess) {
  const FullDeviceRun o = run_on_full_device({"prog", "--test-threads=1"});
  EXPECT_EQ(o.status, 101);
  EXPECT_EQ(o.err, "error: io error when listing tests: No space left on device\n");
}

}  // namespace
}  // namespace casework
