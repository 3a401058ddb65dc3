// The number of workers: the option, then CASEWORK_THREADS, then the machine's parallelism.
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "casework/casework.hpp"
#include "cli/invocation.hpp"
#include "recording_environment.hpp"

namespace worker_count {
namespace {

using namespace casework::cli;
using casework::FakeEnvironment;
using casework::RunOptions;
using Values = std::map<std::string, std::string, std::less<>>;

// "bad" would be refused if it were used, and the recorded reads also show that the setting was
// not even looked up.
TC(option_wins_and_the_setting_is_not_read) {
  RunOptions o;
  o.test_threads = 3;
  testing::RecordingEnvironment env(Values{{"CASEWORK_THREADS", "bad"}});
  casework::soft::eq(resolve_worker_count(o, env, 8), 3u);
  casework::soft::size_is(env.reads(), 0);
}

// Walks down the order of precedence with the option unset: the setting beats the machine's 8, a
// missing setting falls back to 8, and a machine answer of 0 becomes 1.
TC(setting_then_parallelism_then_one) {
  const RunOptions o;
  casework::soft::eq(resolve_worker_count(o, FakeEnvironment(Values{{"CASEWORK_THREADS", "5"}}), 8),
                     5u);
  // A leading plus sign is accepted, as in parse_unsigned.
  casework::soft::eq(
      resolve_worker_count(o, FakeEnvironment(Values{{"CASEWORK_THREADS", "+2"}}), 8), 2u);
  casework::soft::eq(resolve_worker_count(o, FakeEnvironment{}, 8), 8u);
  casework::soft::eq(resolve_worker_count(o, FakeEnvironment{}, 0), 1u);
}

// The machine is asked for its parallelism only when neither the option nor
// the setting gives the count, and an answer of 0 (unknown) gives 1.
TC(the_machine_is_asked_only_when_needed) {
  // The expected result holds either a count or the error text, so valid and refused settings
  // share one table. The last field is how often the machine's callback must run.
  struct Row {
    std::optional<std::size_t> option;
    std::optional<std::string> setting;
    std::size_t machine;
    std::expected<std::size_t, std::string> workers;
    int asked;
  };
  // The second row pairs a given option with a bad setting and still expects 3. The "0" row
  // expects an error with no call: a refused setting does not fall back to the machine.
  for (const Row& row : {
           Row{3, std::nullopt, 8, 3, 0},
           Row{3, "bad", 8, 3, 0},
           Row{std::nullopt, "5", 8, 5, 0},
           Row{std::nullopt, "0", 8,
               std::unexpected(
                   std::string("CASEWORK_THREADS is `0`, should be a positive integer.")),
               0},
           Row{std::nullopt, std::nullopt, 2, 2, 1},
           Row{std::nullopt, std::nullopt, 0, 1, 1},
       }) {
    const casework::context given("option ", row.option, ", setting ", row.setting, ", machine ",
                                  row.machine);
    RunOptions o;
    o.test_threads = row.option;
    Values values;
    // An absent setting stays out of the map, because a setting that is present but empty is
    // refused instead of ignored.
    if (row.setting) values.emplace("CASEWORK_THREADS", *row.setting);
    int asked = 0;
    // This overload takes a callable in place of a number, so the test can count the calls.
    const auto workers = resolve_worker_count(o, FakeEnvironment(values), [&] {
      ++asked;
      return row.machine;
    });
    casework::soft::eq(workers, row.workers);
    casework::soft::eq(asked, row.asked);
  }
}

TC(invalid_setting) {
  const RunOptions o;
  // The empty string is in the list: it is an error, not the same as unset, which would give 8.
  for (const char* value : {"x", "", "0", "-1", "1.5", " 2", "99999999999999999999999"}) {
    casework::context note(value);
    const auto count =
        resolve_worker_count(o, FakeEnvironment(Values{{"CASEWORK_THREADS", value}}), 8);
    // The message is built even when the setting is refused, so value_or(0) is needed where
    // value() would throw.
    casework::check(!count, "accepted as " + std::to_string(count.value_or(0)));
    casework::soft::eq(count.error(), std::string("CASEWORK_THREADS is `") + value +
                                          "`, should be a positive integer.");
  }
}

}  // namespace
}  // namespace worker_count
