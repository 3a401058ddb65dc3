/*
 * Files each finished case under its outcome: a counter goes up and, except for ignored cases, the
 * result is moved into the matching list.
 */
#include "exec/tally.hpp"

#include <utility>

namespace casework::exec {

void add_to_tally(Tally& tally, CompletedCase result) {
  switch (result.outcome) {
    case Outcome::ok:
      ++tally.passed;
      tally.passing_outputs.push_back(std::move(result));
      break;
    case Outcome::failed_with_message:
      // The message has to join the output before the shared branch below moves the result away.
      result.output += "note: ";
      result.output += result.message;
      [[fallthrough]];
    case Outcome::failed:
      ++tally.failed;
      tally.failures.push_back(std::move(result));
      break;
    case Outcome::time_limit_failure:
      ++tally.failed;
      tally.time_failures.push_back(std::move(result));
      break;
    case Outcome::ignored:
      ++tally.ignored;
      break;
    case Outcome::not_run:
      ++tally.not_run;
      tally.not_run_cases.push_back(std::move(result));
      break;
  }
}

}  // namespace casework::exec
