// EngineRun: the marker, status and report files on a real file system, and the shard it keeps.
#include "engine/engine_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace casework::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Values = std::map<std::string, std::string, std::less<>>;

class EngineRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("casework_engine_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST_F(EngineRunTest, WithoutSettingsNothingIsTouchedAndNothingFails) {
  FakeEnvironment env;
  EngineRun run(env, "prog");
  cli::Selection selection;
  ASSERT_TRUE(run.start_run(selection));
  FakeClock clock(0);
  EXPECT_EQ(run.report_reporter(selection.cases, clock), nullptr);
  run.write_report();
  EXPECT_EQ(run.finish(), std::nullopt);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(EngineRunTest, PrematureExitFileExistsFromStartToANormalEnd) {
  const std::string marker = path("premature");
  FakeEnvironment env(Values{{"TEST_PREMATURE_EXIT_FILE", marker}});
  {
    EngineRun run(env, "prog");
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(run.finish(), std::nullopt);
    EXPECT_FALSE(fs::exists(marker));
  }
  {
    // An invocation that never ends normally leaves it behind.
    EngineRun run(env, "prog");
  }
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(EngineRunTest, ShardStatusFileIsCreatedOrTouchedWhenARunStarts) {
  const std::string status = path("status");
  FakeEnvironment env(Values{{"TEST_SHARD_STATUS_FILE", status}});
  EngineRun first(env, "prog");
  EXPECT_FALSE(fs::exists(status));  // only a run touches it
  cli::Selection selection;
  ASSERT_TRUE(first.start_run(selection));
  ASSERT_TRUE(fs::exists(status));
  {
    std::ofstream keep(status, std::ios::binary);
    keep << "kept";
  }
  const auto old_time = fs::file_time_type::clock::now() - 1h;
  fs::last_write_time(status, old_time);
  EngineRun second(env, "prog");
  ASSERT_TRUE(second.start_run(selection));
  EXPECT_EQ(read(status), "kept");
  EXPECT_GT(fs::last_write_time(status), old_time + 30min);
  EXPECT_EQ(second.finish(), std::nullopt);
}

TEST_F(EngineRunTest, ShardKeepsItsCasesAndCountsTheOthersFilteredOut) {
  Case a;
  a.name = "a";
  Case b;
  b.name = "b";
  Case c;
  c.name = "c";
  FakeEnvironment env(Values{{"TEST_SHARD_INDEX", "1"}, {"TEST_TOTAL_SHARDS", "2"}});
  EngineRun run(env, "prog");
  cli::Selection selection{{{&c, false}, {&a, false}, {&b, false}}, 4};
  ASSERT_TRUE(run.start_run(selection));
  ASSERT_EQ(selection.cases.size(), 1U);
  EXPECT_EQ(selection.cases[0].desc, &b);
  EXPECT_EQ(selection.filtered_out, 6U);

  FakeEnvironment bad(Values{{"TEST_SHARD_INDEX", "2"}, {"TEST_TOTAL_SHARDS", "2"}});
  EngineRun refused(bad, "prog");
  const auto started = refused.start_run(selection);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            "TEST_SHARD_INDEX is `2`, should be a number below TEST_TOTAL_SHARDS (2).");
}

TEST_F(EngineRunTest, ReportFileHoldsTheDocumentOfTheRun) {
  const std::string report = path("report.xml");
  Case a;
  a.name = "a";
  FakeEnvironment env(Values{{"XML_OUTPUT_FILE", report}});
  EngineRun run(env, "dir/prog.exe");
  cli::Selection selection{{{&a, false}}, 0};
  ASSERT_TRUE(run.start_run(selection));
  FakeClock clock(0);
  auto reporter = run.report_reporter(selection.cases, clock);
  ASSERT_NE(reporter, nullptr);
  reporter->run_start({});
  CompletedCase done;
  done.desc = &a;
  reporter->case_result(done);
  reporter->run_finish(Tally{});
  EXPECT_FALSE(fs::exists(report));  // written when the run has finished
  run.write_report();
  EXPECT_EQ(run.finish(), std::nullopt);
  const std::string document = read(report);
  EXPECT_EQ(document.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"prog\""),
            0U)
      << document;
  EXPECT_NE(document.find("    <testcase name=\"a\" classname=\"prog\" time=\"0.000000\"/>\n"),
            std::string::npos)
      << document;
}

TEST_F(EngineRunTest, HtmlReportIsWrittenAlsoForARunThatStopped) {
  const std::string page = path("report.html");
  Case a;
  a.name = "a";
  Case b;
  b.name = "b <unstarted>";
  FakeEnvironment env(Values{{"CASEWORK_REPORT_HTML", page}});
  const std::vector<std::string> arguments{"--test-threads=2", "two words"};
  EngineRun run(env, "dir/prog.exe", arguments);
  cli::Selection selection{{{&a, false}, {&b, false}}, 0};
  ASSERT_TRUE(run.start_run(selection));
  FakeClock clock(1'700'000'000'000'000'000ULL);
  EXPECT_EQ(run.report_reporter(selection.cases, clock), nullptr);
  report::HtmlReporter* html = run.html_reporter(selection.cases, clock, 2);
  ASSERT_NE(html, nullptr);
  html->run_start({});
  CompletedCase done;
  done.desc = &a;
  done.elapsed = 5ms;
  html->case_result(done);
  Tally tally;
  tally.total = 2;
  tally.passed = 1;
  html->run_stopped(tally, "failed to spawn thread to run test: no threads");
  EXPECT_FALSE(fs::exists(page));  // written with the report file, at the end
  run.write_report();
  EXPECT_EQ(run.finish(), std::nullopt);
  const std::string text = read(page);
  for (const char* part :
       {"<p class=\"summary ok\">test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 "
        "filtered out; finished in 0.00s</p>",
        "<p class=\"stopped\">The run stopped early: failed to spawn thread to run test: no "
        "threads</p>",
        "<dt>Command line</dt><dd>prog --test-threads=2 'two words'</dd>",
        "<dt>Workers</dt><dd>2</dd>", "<dt>Started</dt><dd>2023-11-14T22:13:20Z</dd>",
        "<td class=\"name\">a</td><td class=\"o p\" data-k=\"5\">passed</td>",
        "<td class=\"name\">b &lt;unstarted&gt;</td><td class=\"o n\" data-k=\"3\">not run</td>"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

// Each file in a folder that does not exist: the failure is kept, the run goes
// on, and finish() returns the first failure.
TEST_F(EngineRunTest, FilesThatCannotBeWrittenAreOutputErrors) {
  const std::string missing = path("no_such_dir");
  struct FileCase {
    const char* setting;
    const char* what;
  };
  for (const FileCase& c : {FileCase{"TEST_PREMATURE_EXIT_FILE", "cannot create"},
                            FileCase{"TEST_SHARD_STATUS_FILE", "cannot touch"},
                            FileCase{"XML_OUTPUT_FILE", "cannot write"},
                            FileCase{"CASEWORK_REPORT_HTML", "cannot write"}}) {
    SCOPED_TRACE(c.setting);
    const std::string file = (fs::path(missing) / "f").string();
    FakeEnvironment env(Values{{c.setting, file}});
    EngineRun run(env, "prog");
    cli::Selection selection;
    ASSERT_TRUE(run.start_run(selection));
    FakeClock clock(0);
    auto reporter = run.report_reporter(selection.cases, clock);
    if (reporter) {
      reporter->run_start({});
      reporter->run_finish(Tally{});
    }
    if (auto* html = run.html_reporter(selection.cases, clock, 1)) {
      html->run_start({});
      html->run_finish(Tally{});
    }
    run.write_report();
    const auto error = run.finish();
    ASSERT_TRUE(error.has_value());
    const std::string head = std::string(c.what) + " " + c.setting + " " + file + ": ";
    EXPECT_EQ(error->substr(0, head.size()), head);
    EXPECT_GT(error->size(), head.size());  // the system's reason follows
  }
  // The first failure is the one reported.
  FakeEnvironment both(Values{{"TEST_PREMATURE_EXIT_FILE", missing + "/a"},
                              {"XML_OUTPUT_FILE", missing + "/b"}});
  EngineRun run(both, "prog");
  cli::Selection selection;
  ASSERT_TRUE(run.start_run(selection));
  FakeClock clock(0);
  auto reporter = run.report_reporter(selection.cases, clock);
  reporter->run_start({});
  reporter->run_finish(Tally{});
  run.write_report();
  const auto error = run.finish();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("cannot create TEST_PREMATURE_EXIT_FILE", 0), 0U) << *error;
}

}  // namespace
}  // namespace casework::engine
