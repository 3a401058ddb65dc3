// The number of workers: the option, then CASEWORK_THREADS, then the machine's parallelism.
#include <map>
#include <string>
#include <thread>

#include "casework/casework.hpp"
#include "cli/invocation.hpp"
#include "recording_environment.hpp"

namespace worker_count {
namespace {

using namespace casework::cli;
using casework::FakeEnvironment;
using casework::RunOptions;
using Values = std::map<std::string, std::string, std::less<>>;

// The setting holds an invalid value on purpose: falling back to it could not give 3, and the
// empty list of recorded reads shows that the option settles the count before the environment is
// consulted.
TC(option_wins_and_the_setting_is_not_read) {
  RunOptions o;
  o.test_threads = 3;
  testing::RecordingEnvironment env(Values{{"CASEWORK_THREADS", "bad"}});
  casework::soft::eq(resolve_worker_count(o, env, 8), 3u);
  casework::soft::size_is(env.reads(), 0);
}

TC(setting_then_parallelism_then_one) {
  const RunOptions o;
  casework::soft::eq(resolve_worker_count(o, FakeEnvironment(Values{{"CASEWORK_THREADS", "5"}}), 8),
                     5u);
  // A leading plus sign is part of an accepted number, so "+2" counts as 2.
  casework::soft::eq(
      resolve_worker_count(o, FakeEnvironment(Values{{"CASEWORK_THREADS", "+2"}}), 8), 2u);
  casework::soft::eq(resolve_worker_count(o, FakeEnvironment{}, 8), 8u);
  // hardware_concurrency() may return 0 when the parallelism is unknown, and the count must still
  // be at least one worker.
  casework::soft::eq(resolve_worker_count(o, FakeEnvironment{}, 0), 1u);
  const std::size_t machine = std::thread::hardware_concurrency();
  casework::soft::eq(resolve_worker_count(o, FakeEnvironment{}), machine > 0 ? machine : 1);
}

TC(invalid_setting) {
  const RunOptions o;
  // The last value has more digits than 64 bits can hold, so overflow must be refused, not wrapped
  // or clamped.
  for (const char* value : {"x", "", "0", "-1", "1.5", " 2", "99999999999999999999999"}) {
    casework::context note(value);
    const auto count =
        resolve_worker_count(o, FakeEnvironment(Values{{"CASEWORK_THREADS", value}}), 8);
    // The message is built even when the check passes, hence value_or(0): value() would throw on
    // the expected error.
    casework::check(!count, "accepted as " + std::to_string(count.value_or(0)));
    casework::soft::eq(count.error(), std::string("CASEWORK_THREADS is `") + value +
                                          "`, should be a positive integer.");
  }
}

}  // namespace
}  // namespace worker_count
