#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "cli/invocation.hpp"
#include "recording_environment.hpp"

namespace casework::cli {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

TEST(WorkerCount, OptionWinsAndTheSettingIsNotRead) {
  RunOptions o;
  o.test_threads = 3;
  testing::RecordingEnvironment env(Values{{"CASEWORK_THREADS", "bad"}});
  EXPECT_EQ(resolve_worker_count(o, env, 8), 3u);
  EXPECT_TRUE(env.reads().empty());
}

TEST(WorkerCount, SettingThenParallelismThenOne) {
  const RunOptions o;
  EXPECT_EQ(resolve_worker_count(o, FakeEnvironment(Values{{"CASEWORK_THREADS", "5"}}), 8), 5u);
  EXPECT_EQ(resolve_worker_count(o, FakeEnvironment(Values{{"CASEWORK_THREADS", "+2"}}), 8), 2u);
  EXPECT_EQ(resolve_worker_count(o, FakeEnvironment{}, 8), 8u);
  EXPECT_EQ(resolve_worker_count(o, FakeEnvironment{}, 0), 1u);
  const std::size_t machine = std::thread::hardware_concurrency();
  EXPECT_EQ(resolve_worker_count(o, FakeEnvironment{}), machine > 0 ? machine : 1);
}

TEST(WorkerCount, InvalidSetting) {
  const RunOptions o;
  for (const char* value : {"x", "", "0", "-1", "1.5", " 2", "99999999999999999999999"}) {
    const auto count =
        resolve_worker_count(o, FakeEnvironment(Values{{"CASEWORK_THREADS", value}}), 8);
    ASSERT_FALSE(count.has_value()) << value;
    EXPECT_EQ(count.error(),
              std::string("CASEWORK_THREADS is `") + value + "`, should be a positive integer.");
  }
}

}  // namespace
}  // namespace casework::cli
