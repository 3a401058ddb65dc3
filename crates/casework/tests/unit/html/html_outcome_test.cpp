// The HTML page's outcome of a completed case: a timeout, a crash and the time limit told apart.
#include <chrono>
#include <string>

#include "casework/casework.hpp"
#include "html/html_report.hpp"
#include "html/html_reporter.hpp"

namespace html_outcome {
namespace {

using casework::Case;
using casework::CompletedCase;
using casework::Halt;
using casework::Outcome;
using casework::report::html_case;
using casework::report::HtmlOutcome;

struct Row {
  const char* what;
  Outcome outcome;
  Halt halt;
  HtmlOutcome shown;
  const char* message;
};

// A failed case's message is its failure's; a case past its time limit
// (--ensure-time) has the console's words for it.
constexpr Row kRows[] = {
    {"passed", Outcome::ok, Halt::none, HtmlOutcome::passed, ""},
    {"failed", Outcome::failed, Halt::none, HtmlOutcome::failed, "it failed"},
    {"crashed", Outcome::failed, Halt::crashed, HtmlOutcome::crashed, "it failed"},
    {"crashed after reporting success", Outcome::failed_with_message, Halt::crashed,
     HtmlOutcome::crashed, "the case crashed after reporting success"},
    {"stopped at its timeout", Outcome::failed, Halt::timed_out, HtmlOutcome::timed_out,
     "it failed"},
    {"given up at its timeout", Outcome::failed, Halt::timed_out_running, HtmlOutcome::timed_out,
     "it failed"},
    {"past its time limit", Outcome::time_limit_failure, Halt::none, HtmlOutcome::failed,
     "time limit exceeded"},
    {"ignored", Outcome::ignored, Halt::none, HtmlOutcome::ignored, ""},
};

TC(each_ending_has_its_own_word) {
  Case c;
  c.name = "a_case";
  for (const Row& row : kRows) {
    const casework::context of("a case ", row.what);
    CompletedCase result;
    result.desc = &c;
    result.outcome = row.outcome;
    result.halt = row.halt;
    if (row.outcome == Outcome::failed_with_message) result.message = row.message;
    result.failure.message = "it failed";
    const auto shown = html_case(result, std::chrono::nanoseconds(0));
    casework::soft::eq(shown.outcome, row.shown);
    casework::soft::eq(shown.message, std::string(row.message));
  }
}

}  // namespace
}  // namespace html_outcome
