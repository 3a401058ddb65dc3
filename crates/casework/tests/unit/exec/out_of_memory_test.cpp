// Out of memory: in a case body the case fails; in the harness's part of a
// case that case fails with a note (on the main thread: tests/unit/run/).
#include <array>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"
#include "exec/executor.hpp"
#include "recording_reporter.hpp"
#include "support/host_path.hpp"

namespace out_of_memory {
namespace {

using namespace casework;
using namespace casework::exec;
using testing::Event;
using testing::RecordingReporter;

// Runs small case tables through execute() and checks that running out of memory costs only the
// case it struck. run_cases() puts together the services, runs the table with two workers and
// keeps the case results that the recorder saw. The failure reports get an environment of their
// own, so a test can let bad_alloc strike either in a case body or while the report of a failed
// check is made. Each table also holds a case that passes, which shows that the run went on.
constexpr std::string_view here_file = "tests/unit/exec/out_of_memory_test.cpp";
constexpr std::string_view hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";

constexpr Case make(std::string_view name, CaseBody body) {
  Case c;
  c.name = name;
  c.source_path = here_file;
  c.start_line = 7;
  c.start_col = 4;
  c.body = body;
  return c;
}

void pass_body() {}
void bad_alloc_body() { throw std::bad_alloc(); }
void failing_body() { casework::check(false, "a check fails"); }

// An environment in which reading one setting runs out of memory.
class ExhaustedEnvironment final : public Environment {
 public:
  explicit ExhaustedEnvironment(std::string_view setting) : setting_(setting) {}
  // Throws for the one setting it was built with and reports every other one as unset, so memory
  // runs out at exactly one point.
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    if (name == setting_) throw std::bad_alloc();
    return std::nullopt;
  }

 private:
  std::string_view setting_;
};

// `report_env` reaches only the FailureReports; the services get a plain FakeEnvironment, so an
// exhausted setting cannot disturb any other reader. The selected cases point into `table`, which
// must outlive the call.
std::vector<Event> run_cases(std::span<const Case> table, const Environment& report_env) {
  const FakeEnvironment env;
  checks::FailureReports reports(report_env);
  checks::ThreadNumbering numbers;
  FakeClock clock;
  ExecServices services;
  services.clock = &clock;
  services.environment = &env;
  services.reports = &reports;
  services.numbers = &numbers;
  RecordingReporter recorder;
  std::vector<SelectedCase> selected;
  for (const Case& c : table) selected.push_back({&c, false});
  ExecConfig config;
  config.workers = 2;
  const auto tally = execute(selected, config, services, recorder);
  casework::soft::check(tally.has_value(), tally ? std::string() : tally.error().message);
  std::vector<Event> results;
  for (const Event& e : recorder.events()) {
    if (e.kind == Event::Kind::case_result) results.push_back(e);
  }
  return results;
}

// Finds by name because two workers may finish in either order. The pointer is into `results` and
// is null when the case has no result.
const Event* result_of(const std::vector<Event>& results, std::string_view name) {
  for (const Event& e : results) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

TC(in_a_case_body_fails_that_case_with_its_report) {
  static constexpr std::array table{make("exhausted", bad_alloc_body), make("fine", pass_body)};
  const FakeEnvironment env;
  const std::vector<Event> results = run_cases(table, env);
  casework::eq(results.size(), 2u);
  const Event* exhausted = result_of(results, "exhausted");
  // A missing result is null here, so this check has to stand before the dereferences below.
  casework::ne(exhausted, nullptr);
  casework::soft::eq(exhausted->outcome, Outcome::failed);
  casework::soft::eq(exhausted->output,
                     "\nthread 'exhausted' (2) failed at " + casework::testing::host(here_file) +
                         ":7:4:\nthe case threw std::bad_alloc: std::bad_alloc\n" +
                         std::string(hint));
  const Event* fine = result_of(results, "fine");
  casework::ne(fine, nullptr);
  casework::soft::eq(fine->outcome, Outcome::ok);
}

TC(in_the_failure_report_fails_the_case_with_a_note) {
  static constexpr std::array table{make("failing", failing_body), make("fine", pass_body)};
  // failing_body() fails an ordinary check; the bad_alloc comes only when the report asks for this
  // setting.
  const ExhaustedEnvironment env(checks::kBacktraceSetting);
  const std::vector<Event> results = run_cases(table, env);
  casework::eq(results.size(), 2u);
  const Event* failing = result_of(results, "failing");
  casework::ne(failing, nullptr);
  casework::soft::eq(failing->outcome, Outcome::failed);
  // The note is the whole output: neither the check's message nor its place is left from the
  // report that broke off.
  casework::soft::eq(failing->output, "\nnote: the case failed: out of memory\n");
  const Event* fine = result_of(results, "fine");
  casework::ne(fine, nullptr);
  casework::soft::eq(fine->outcome, Outcome::ok);
}

}  // namespace
}  // namespace out_of_memory
