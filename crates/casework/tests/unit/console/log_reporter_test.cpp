// The log file: one line per result, its outcome in words.
#include <chrono>
#include <memory>
#include <sstream>

#include "casework/casework.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace log_report {
namespace {

using namespace casework::report;
using casework::Case;
using casework::Outcome;
using casework::Tally;
using namespace std::chrono_literals;
using testing::completed;
using testing::make_case;

// Five of the calls below leave a line, one for each case_result. The start of the run, the start
// of a case, the long-running notice and the end of the run write nothing.
TC(one_line_per_result_with_outcome_text) {
  const Case alpha = make_case("alpha");
  const Case beta = make_case("beta");
  const Case gamma = make_case("gamma");
  const Case delta = make_case("delta");
  const Case slow = make_case("slow");
  std::ostringstream out;
  auto log = make_log_reporter(out);

  // Neither the number of cases nor the shuffle seed appears in the log.
  log->run_start({.selected = 5, .shuffle_seed = 9});
  log->case_start(alpha);
  log->long_running(alpha);
  // No elapsed time is given, so the line ends at the name without angle brackets.
  log->case_result(completed(alpha, Outcome::ok, "output is not logged\n"));
  log->case_result(completed(beta, Outcome::failed, "", 4ms));
  // The message goes between the outcome and the name: "failed: ended early gamma".
  log->case_result(completed(gamma, Outcome::failed_with_message, "", std::nullopt, "ended early"));
  log->case_result(completed(delta, Outcome::ignored));
  // 1500 ms is written as <1.500s>, after the name.
  log->case_result(completed(slow, Outcome::time_limit_failure, "", 1500ms));
  Tally tally;
  tally.failed = 3;
  log->run_finish(tally);

  casework::soft::eq(out.str(),
                     "ok alpha\n"
                     "failed beta <0.004s>\n"
                     "failed: ended early gamma\n"
                     "ignored delta\n"
                     "failed (time limit exceeded) slow <1.500s>\n");
}

}  // namespace
}  // namespace log_report
