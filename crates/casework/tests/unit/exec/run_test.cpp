// run_static(): help, usage errors, setting errors, the log file, runs and their exit status.
#include "casework/testing.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "casework/checks.hpp"
#include "support/host_path.hpp"
#include "run_harness.hpp"

namespace casework {
namespace {

using testing::run_captured;

// The cases made here differ only in name, end column and body. The end column follows from the
// name: "alpha" has 5 characters and ends at 4 + 5 = 9. Being constexpr, it can fill the constant
// arrays below.
constexpr Case make(std::string_view name, CaseBody body) {
  Case c;
  c.name = name;
  c.source_path = "tests/run_test.cpp";
  c.start_line = 3;
  c.start_col = 4;
  c.end_line = 3;
  c.end_col = 4 + name.size();
  c.kind = CaseKind::integration;
  c.body = body;
  return c;
}

void ok_body() {}
// 1 and 2 are never equal, so this body fails whenever it runs. The tests on `mixed` rely on that:
// a status of 0 there also shows that beta was not run.
void failing_body() { casework::eq(std::size_t{1}, std::size_t{2}); }

constexpr std::array passing{make("alpha", ok_body), make("beta", ok_body)};
constexpr std::array mixed{make("alpha", ok_body), make("beta", failing_body)};

FakeEnvironment with_setting(std::string name, std::string value) {
  FakeEnvironment env;
  env.set(std::move(name), std::move(value));
  return env;
}

// The prefix stops at the colon after the path, so the tests hold wherever in that source file the
// failure is raised.
const std::string main_report_start =
    "\nthread 'main' (1) failed at " + testing::host("crates/casework/src/exec/run.cpp") + ":";

// A text shorter than the prefix gives false and does not throw: substr cuts the length to what is
// there, so "ab" is compared whole with "abc".
bool starts_with(const std::string& text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

class RunStatic : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so nothing set on this environment or clock
  // reaches another test.
  FakeEnvironment env;
  FakeClock clock{1'700'000'000'000'000'000u};
};

TEST_F(RunStatic, SerialRunOfPassingCasesPrintsThePrettyReportAndEndsWithZero) {
  const auto r = run_captured({"prog", "--test-threads=1"}, passing, env, clock);
  EXPECT_EQ(r.status, 0);
  // The whole output is compared, which needs results in a fixed order. One thread gives that:
  // alpha, then beta.
  EXPECT_EQ(
      r.out,
      "\nrunning 2 tests\ntest alpha ... ok\ntest beta ... ok\n\ntest result: ok. 2 passed; 0 "
      "failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(RunStatic, AFailedCaseEndsWith101) {
  // Here the thread count is a separate argument, where the serial test joins it with an equals
  // sign. Two threads may finish the cases in either order, so only parts of the output are looked
  // up.
  const auto r = run_captured({"prog", "--test-threads", "2"}, mixed, env, clock);
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.out.find("\ntest result: FAILED. 1 passed; 1 failed;"), std::string::npos) << r.out;
  // The text stops at the opening bracket because the thread's number can differ between runs.
  EXPECT_NE(r.out.find("---- beta stdout ----\n\nthread 'beta' ("), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(RunStatic, NothingSelectedEndsWithZero) {
  const auto r = run_captured({"prog", "no_such_case"}, mixed, env, clock);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("0 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out"),
            std::string::npos);
}

TEST_F(RunStatic, BenchWithoutTestReportsTheCasesIgnored) {
  const auto r = run_captured({"prog", "--bench", "--test-threads=1"}, mixed, env, clock);
  // beta would fail if its body ran, so status 0 confirms that it was only reported as ignored.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("test beta ... ignored\n"), std::string::npos) << r.out;
}

TEST_F(RunStatic, UsageErrorGoesToStandardErrorWith101) {
  const auto r = run_captured({"prog", "--bogus"}, passing, env, clock);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "");
  // The message names the option without its leading dashes.
  EXPECT_EQ(r.err, "error: Unrecognized option: 'bogus'\n");
}

TEST_F(RunStatic, HelpGoesToStandardOutputWithZero) {
  const auto r = run_captured({"prog", "--help"}, passing, env, clock);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(starts_with(r.out, "Usage: prog [OPTIONS] [FILTERS...]\n\nOptions:\n")) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(RunStatic, InvalidThreadCountStopsARunButNotAListing) {
  const FakeEnvironment bad = with_setting("CASEWORK_THREADS", "abc");
  const auto run = run_captured({"prog"}, passing, bad, clock);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(starts_with(run.err, main_report_start)) << run.err;
  EXPECT_NE(run.err.find(":\nCASEWORK_THREADS is `abc`, should be a positive integer.\n"),
            std::string::npos)
      << run.err;

  // The same bad setting does no harm here: a listing starts no case and ends with 0 in spite of
  // it.
  const auto list = run_captured({"prog", "--list"}, passing, bad, clock);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "alpha: test\nbeta: test\n\n2 tests, 0 benchmarks\n");
}

TEST_F(RunStatic, InvalidShuffleSeedSettingIsAFailureReportOnMain) {
  FakeEnvironment bad = with_setting("CASEWORK_SHUFFLE_SEED", "x1");
  bad.set("CASEWORK_EXPERIMENTAL", "1");
  // No --shuffle is given. The seed variable alone is enough to have its value parsed, and "x1" is
  // not a number.
  const auto r = run_captured({"prog", "-X", "experimental"}, passing, bad, clock);
  EXPECT_EQ(r.status, 101);
  EXPECT_TRUE(starts_with(r.err, main_report_start)) << r.err;
  EXPECT_NE(r.err.find(":\nCASEWORK_SHUFFLE_SEED is `x1`, should be a number.\n"),
            std::string::npos)
      << r.err;
}

TEST_F(RunStatic, ShuffleWithoutSeedNeedsTheSystemTime) {
  const FakeEnvironment experimental = with_setting("CASEWORK_EXPERIMENTAL", "1");
  // A clock holding nullopt has no time to give, so no seed can be drawn from it and the run ends
  // with a failure report.
  FakeClock before_1970{std::nullopt};
  const auto r =
      run_captured({"prog", "-X", "experimental", "--shuffle"}, passing, experimental, before_1970);
  EXPECT_EQ(r.status, 101);
  EXPECT_TRUE(starts_with(r.err, main_report_start)) << r.err;
  EXPECT_NE(r.err.find(":\nFailed to get system time\n"), std::string::npos) << r.err;

  const auto seeded =
      run_captured({"prog", "-X", "experimental", "--shuffle"}, passing, experimental, clock);
  EXPECT_EQ(seeded.status, 0);
  // With no seed given, the clock's value in nanoseconds becomes the seed, so the fixture's fixed
  // clock makes this line predictable.
  EXPECT_NE(seeded.out.find("running 2 tests (shuffle seed: 1700000000000000000)\n"),
            std::string::npos)
      << seeded.out;
}

// This only builds a path and creates nothing. The log test writes the file itself first, while
// the missing directory test needs the path to be absent.
std::filesystem::path temp_file(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("casework_exec_" + name + "_" +
          std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
}

TEST_F(RunStatic, LogFileIsReplacedAndGetsOneLinePerResult) {
  const auto path = temp_file("log");
  // The temporary stream is closed at the end of this statement, so the old contents are on disk
  // before the run opens the file.
  std::ofstream(path) << "old contents\n";
  const auto r =
      run_captured({"prog", "--test-threads=1", "--logfile", path.string()}, mixed, env, clock);
  EXPECT_EQ(r.status, 101);
  // The warning has no line break of its own. The one that starts the report ends its line, which
  // is why no empty line stands between them.
  EXPECT_TRUE(starts_with(r.out, "warning: `--logfile` is deprecated\nrunning 2 tests\n")) << r.out;
  std::ifstream in(path, std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_EQ(log.str(), "ok alpha\nfailed beta\n");
  // Some platforms refuse to remove a file that is still open, so the stream is closed first.
  in.close();
  std::filesystem::remove(path);
}

TEST_F(RunStatic, LogFileThatCannotBeCreatedIsAnIoError) {
  const auto path = temp_file("missing_dir") / "log.txt";
  const auto r = run_captured({"prog", "--logfile", path.string()}, passing, env, clock);
  EXPECT_EQ(r.status, 101);
  // The run stops before its report begins, so the warning is the whole output and no line break
  // follows it.
  EXPECT_EQ(r.out, "warning: `--logfile` is deprecated");
  EXPECT_EQ(r.err, "error: io error when listing tests: No such file or directory\n");
}

}  // namespace
}  // namespace casework
