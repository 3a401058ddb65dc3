// run_body(): runs a function as a case body of its own on the calling thread, apart from the case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "casework/detail/environment.hpp"
#include "checks/check_failure.hpp"
#include "checks/failure_report.hpp"
#include "checks/scope_chain.hpp"
#include "checks/thread_context.hpp"
#include "exec/capture.hpp"
#include "model/result.hpp"

namespace casework::testing {

struct BodyRun {
  std::optional<std::string> message;  // the failed fatal check's message; none when it returned
  std::vector<std::string> messages;   // the message of each failure report, in order
  std::string report;                  // every failure report written on the thread, in order
  // What the thread wrote to its standard streams meanwhile; none when the
  // running case's output is not captured (--no-capture), so that it went
  // to the console.
  std::optional<std::string> output;
};

// Where the body runs: the thread name and number its reports give, and the
// chain of its contexts and sections (null: the thread's own).
struct BodySetting {
  std::string_view thread_name = "checks_case";
  std::uint64_t thread_number = 2;
  checks::ScopeChain* scopes = nullptr;
  // Its reports are written as on the console (CaseContext::console), still
  // into the result's output.
  bool console = false;
};

// Runs `body` the way the harness runs a case body, on this thread: failure
// reports of its own (the hint comes with the first one, no backtrace
// setting), its reports and its standard stream output kept in the result
// rather than in the running case's, a failed fatal check caught as the
// harness catches it. The running case sees none of it: a check that fails
// in `body` does not fail the case that runs it.
template <class Body>
BodyRun run_body(Body&& body, const BodySetting& setting = {}) {
  FakeEnvironment env;
  checks::FailureReports reports(env);
  FailureRecord record;
  BodyRun run;
  {
    checks::CaseContext context{setting.thread_name, setting.thread_number, &reports, 0, &record,
                                setting.scopes};
    context.console = setting.console;
    checks::ScopedContext in_case(&context);
    const bool captured = exec::capturing();
    exec::CaptureSink sink;
    const exec::ScopedCapture capture(&sink);
    try {
      body();
    } catch (const checks::CheckFailure& failure) {
      checks::forget_unwound(checks::thread_scopes());
      run.message = failure.message;
    }
    if (captured) run.output = std::move(sink.text);
  }
  run.messages = std::move(record.messages);
  run.report = std::move(record.reports);
  return run;
}

}  // namespace casework::testing
