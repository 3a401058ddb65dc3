// Shared<T>: built once however many threads ask at once, the same value for all, destroyed at
// the end of a run, and a failure to build it failing every case that asks.
#include "casework/shared.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "casework/detail/environment.hpp"
#include "checks/check_failure.hpp"
#include "checks/failure_report.hpp"
#include "checks/shared_fixture.hpp"
#include "checks/thread_context.hpp"

namespace casework {
namespace {

// These totals run on through the whole process and are not reset between tests, so each test
// compares against a value it read beforehand.
std::atomic<int> g_built{0};
std::atomic<int> g_destroyed{0};

// The number tells which build an object came from. The sleep holds the construction open for 20
// ms, so that other threads ask while it is still running. With copying deleted, equal addresses
// in the tests mean one shared object.
struct Counted {
  Counted() : number(++g_built) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
  ~Counted() { ++g_destroyed; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  int number;
};

struct Unbuildable {
  explicit Unbuildable(int) { throw std::runtime_error("the disk is full"); }
};

// constinit demands constant initialization, so no fixture value is built at program start; the
// first get() does that. Without a recipe, Counted is default-constructed.
constinit const Shared<Counted> counted;
constinit const Shared<Unbuildable> unbuildable{[] { return Unbuildable(1); }};
constinit const Shared<std::string> made{[] { return std::string("made by the recipe"); }};

TEST(SharedFixture, ThreadsAskingAtOnceShareOneValueBuiltOnce) {
  // Drops a value that an earlier test may have left, as otherwise no build would happen and the
  // count would not rise by one.
  checks::destroy_shared_fixtures();
  const int before = g_built.load();
  // Sized before the threads start, so each one writes its own element without a lock and nothing
  // reallocates.
  std::vector<const Counted*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &counted.get(); });
  }
  // Joining comes before the reads below: it makes the threads' writes to their slots visible
  // here.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(g_built.load(), before + 1);
  for (const Counted* value : seen) EXPECT_EQ(value, seen.front());
  EXPECT_EQ(made.get(), "made by the recipe");
}

TEST(SharedFixture, TheEndOfARunDestroysItAndALaterRunBuildsItAgain) {
  const Counted& first = counted.get();
  // Copied out now because the reference dangles once the fixtures are destroyed.
  const int number = first.number;
  const int destroyed = g_destroyed.load();
  checks::destroy_shared_fixtures();
  EXPECT_EQ(g_destroyed.load(), destroyed + 1);
  checks::destroy_shared_fixtures();  // nothing is built: nothing more to destroy
  EXPECT_EQ(g_destroyed.load(), destroyed + 1);
  // One higher means a fresh build: if the first value had number 3, this one has 4.
  EXPECT_EQ(counted.get().number, number + 1);
}

TEST(SharedFixture, AFailureToBuildFailsEveryCaseThatAsks) {
  FakeEnvironment env;
  checks::FailureReports reports(env);
  checks::CaseContext context{"shared_case", 2, &reports, 0};
  checks::ScopedContext in_case(&context);
  // The second pass shows that a failed build still fails the next case that asks, with the same
  // message.
  for (int ask = 0; ask < 2; ++ask) {
    std::optional<std::string> message;
    ::testing::internal::CaptureStderr();
    try {
      (void)unbuildable.get();
    } catch (const checks::CheckFailure& failure) {
      message = failure.message;
    }
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "the shared fixture casework::{anonymous}::Unbuildable could not be "
                       "built: the disk is full");
    EXPECT_NE(report.find(*message), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace casework
