// Filing completed cases in the run tally.
#include "exec/tally.hpp"

#include <optional>
#include <string>
#include <utility>

#include "casework/casework.hpp"

namespace tally {
namespace {

using namespace casework::exec;
using casework::Case;
using casework::CompletedCase;
using casework::Outcome;
using casework::Tally;

constexpr Case make_case() {
  Case c;
  c.name = "a";
  return c;
}
// CompletedCase keeps a pointer to its case. This one lives as long as the program, so the pointer
// stays valid in every tally.
constexpr Case kCase = make_case();

// The fields are filled by position, so their order must match the struct. The message comes
// before the output there, the reverse of this function's parameters.
CompletedCase completed(Outcome outcome, std::string output, std::string message = {}) {
  return CompletedCase{&kCase, outcome, std::move(message), std::nullopt, std::move(output),
                       {},     {}};
}

TC(counts_every_outcome_and_files_its_list) {
  Tally tally;
  add_to_tally(tally, completed(Outcome::ok, "p"));
  add_to_tally(tally, completed(Outcome::failed, "f"));
  add_to_tally(tally, completed(Outcome::time_limit_failure, "t"));
  add_to_tally(tally, completed(Outcome::ignored, ""));
  // A second plain failure, added after the time limit one, shows that the failures list keeps the
  // order of filing.
  add_to_tally(tally, completed(Outcome::failed, "g"));

  casework::soft::eq(tally.passed, 1u);
  // "f", "t" and "g" make 3. A time limit failure counts as failed but is filed in time_failures,
  // so the failures list holds only 2.
  casework::soft::eq(tally.failed, 3u);
  casework::soft::eq(tally.ignored, 1u);
  casework::eq(tally.passing_outputs.size(), 1u);
  casework::soft::eq(tally.passing_outputs[0].output, "p");
  casework::eq(tally.failures.size(), 2u);
  casework::soft::eq(tally.failures[0].output, "f");
  casework::soft::eq(tally.failures[1].output, "g");
  casework::eq(tally.time_failures.size(), 1u);
  casework::soft::eq(tally.time_failures[0].output, "t");
}

TC(failed_with_message_ends_its_output_with_the_note) {
  Tally tally;
  add_to_tally(tally, completed(Outcome::failed_with_message, "printed\n", "it went wrong"));
  casework::soft::eq(tally.failed, 1u);
  casework::eq(tally.failures.size(), 1u);
  // The note is appended straight after the output, whose own line break puts it on a new line.
  // Nothing is added after the message.
  casework::soft::eq(tally.failures[0].output, "printed\nnote: it went wrong");
}

TC(a_case_never_run_is_counted_apart_from_the_failures) {
  Tally tally;
  add_to_tally(tally, completed(Outcome::not_run, "", "the run was stopped"));
  add_to_tally(tally, completed(Outcome::ok, ""));
  casework::soft::eq(tally.not_run, 1u);
  casework::soft::eq(tally.failed, 0u);
  casework::soft::eq(tally.failures.size(), 0u);
  // The other case passed and failed is 0, so the one case not run is enough to make the run a
  // failed one.
  casework::soft::eq(casework::run_failed(tally), true);
  casework::eq(tally.not_run_cases.size(), 1u);
  casework::soft::eq(tally.not_run_cases[0].message, "the run was stopped");
  casework::soft::eq(tally.not_run_cases[0].output, "");  // no note: the reports say why
}

}  // namespace
}  // namespace tally
