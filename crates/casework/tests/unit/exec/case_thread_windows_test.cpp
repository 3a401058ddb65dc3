// Case threads on Windows: the thread description carries the case's name where the system has one.
#include <gtest/gtest.h>

#include <string>

#include "exec/executor.hpp"
#include "os/thread.hpp"
#include "recording_reporter.hpp"

namespace casework::exec {
namespace {

std::string g_os_name;

void observe_body() { g_os_name = os::current_thread_os_name(); }

TEST(WindowsCaseThread, DescriptionIsTheFullCaseName) {
  os::name_current_thread("probe");
  if (os::current_thread_os_name() != "probe") GTEST_SKIP() << "no thread descriptions here";
  Case c;
  c.name = "github_ingest_mapping_skips_invalid_rows";
  c.source_path = "t.cpp";
  c.body = observe_body;
  const FakeEnvironment env;
  checks::FailureReports reports(env);
  checks::ThreadNumbering numbers;
  ExecServices services;
  services.environment = &env;
  services.reports = &reports;
  services.numbers = &numbers;
  testing::RecordingReporter recorder;
  const std::vector<SelectedCase> selected{{&c, false}};
  ASSERT_TRUE(execute(selected, ExecConfig{}, services, recorder));
  EXPECT_EQ(g_os_name, "github_ingest_mapping_skips_invalid_rows");
}

}  // namespace
}  // namespace casework::exec
