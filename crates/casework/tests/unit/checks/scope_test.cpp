// Contexts and sections: what a failure report names of them, and when.
#include "casework/scope.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "body_run.hpp"
#include "casework/casework.hpp"
#include "checks/failure_report.hpp"
#include "checks/scope_chain.hpp"

namespace scope_reports {
namespace {

using namespace casework;

using Body = void (*)();

constexpr const char* hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";

// Runs `body` as the harness does, and gives the text after each report's
// location line (message, scope lines, hint), one per report.
std::vector<std::string> reports_of(Body body) {
  // Declared before the chain that points to it, so it is destroyed after the chain. It collects
  // the scopes that an exception closes, which the report in the catch block still has to name.
  std::vector<detail::ScopeNote> unwound;
  checks::ScopeChain chain;
  chain.unwound = &unwound;
  const testing::BodyRun run = testing::run_body(
      [body] {
        // Stands in for the harness's handling of an escaped exception. The end of a body by
        // fail() does not come through here: its rows expect no "threw: " report.
        try {
          body();
        } catch (const std::exception& error) {
          checks::report_failure(std::string("threw: ") + error.what(), {"f", 1, 1}, true);
          // Has to follow the report, which still needs these notes; without it they would stay
          // behind after the exception was dealt with.
          checks::forget_unwound(checks::thread_scopes());
        }
      },
      {"scoped", 2, &chain});
  // Nothing stays open in the body's chain once the body has ended.
  soft::eq(checks::scope_lines(chain, true), "");
  const std::string& written = run.report;
  std::vector<std::string> out;
  std::size_t at = 0;
  // Splits at the head of each report, so no message in the table may contain such a line itself.
  while ((at = written.find("\nthread 'scoped' (2) failed at ", at)) != std::string::npos) {
    // The location also has colons, as in "f:1:1:", but only its last one is followed by a line
    // break; adding 2 steps over both characters to the message.
    const std::size_t body_start = written.find(":\n", at + 1) + 2;
    const std::size_t next = written.find("\nthread 'scoped'", body_start);
    std::string piece = written.substr(
        body_start, next == std::string::npos ? std::string::npos : next - body_start);
    // Only the first report carries the hint. Cutting it off lets the table describe a report
    // alike at any position.
    if (piece.ends_with(hint)) piece.resize(piece.size() - std::string_view(hint).size());
    out.push_back(piece);
    at = body_start;
  }
  return out;
}

struct ScopeCase {
  const char* label;
  Body body;
  std::vector<std::string> reports;
};

// `inner` is still open at the throw, so unwinding closes it before any handler runs.
void thrower() {
  const context inner("parsing ", std::string("x\ty"));
  throw std::runtime_error("bad");
}

// The unary plus turns each lambda into the plain function pointer that `Body` asks for, which
// works because none of them captures anything.
const ScopeCase kBodies[] = {
    ScopeCase{"context_with_texts_as_written_and_rendered_values",
              +[] {
                const char* const pointer = "p";
                // Texts appear as they are, even with quotes or line breaks; other values go in
                // rendered, hence 'c' in quotes and ["x"] as a list.
                const context note("row ", 3, " of ", std::string("a\"b"), ", ", 'c', ", ",
                                   std::string_view("v\nw"), ", ", pointer, ", ", 2.5, ", ",
                                   std::vector<std::string>{"x"});
                soft::fail("m");
              },
              {"m\ncontext: row 3 of a\"b, 'c', v\nw, p, 2.5, [\"x\"]\n"}},
    ScopeCase{"innermost_last_and_gone_when_closed",
              +[] {
                const context outer("outer");
                {
                  const context inner("inner");
                  soft::fail("both");
                }
                soft::fail("outer only");
              },
              {"both\ncontext: outer\ncontext: inner\n", "outer only\ncontext: outer\n"}},
    ScopeCase{"loop_names_each_row",
              +[] {
                for (int row = 0; row < 2; ++row) {
                  // Closed at the end of each pass, so the second report names row 1 alone.
                  const context note("row ", row);
                  soft::eq(row, 5);
                }
              },
              {"assertion `left == right` failed\n  left: 0\n right: 5\ncontext: row 0\n",
               "assertion `left == right` failed\n  left: 1\n right: 5\ncontext: row 1\n"}},
    ScopeCase{"section_path_then_contexts",
              +[] {
                const context note("table");
                // Nested names are joined to one path, and that line comes before the contexts,
                // even before "table", which was opened earlier.
                section("parse", [] {
                  section("empty input", [] {
                    const context inner("row 1");
                    soft::fail("m");
                  });
                });
                soft::fail("after");
              },
              {"m\nsection: parse > empty input\ncontext: table\ncontext: row 1\n",
               "after\ncontext: table\n"}},
    ScopeCase{"fatal_failure_in_a_plain_section_ends_the_body",
              +[] {
                section("first", [] { fail("stop"); });
                // A report from here would be a second entry, and the row expects just one.
                soft::fail("not reached");
              },
              {"stop\nsection: first\n"}},
    ScopeCase{"independent_section_ends_alone",
              +[] {
                section("first", independent, [] {
                  // Closed when the section ends, so the report after the section has no scope
                  // lines.
                  const context note("n");
                  fail("stop");
                });
                soft::fail("goes on");
              },
              {"stop\nsection: first\ncontext: n\n", "goes on\n"}},
    // An exception's report names what it closed on its way out.
    ScopeCase{"exception_names_the_scopes_it_left",
              +[] {
                // All three scopes are closed when the exception is caught outside the body. They
                // close innermost first, yet the report lists the contexts outermost first.
                const context note("outer");
                section("load", [] { thrower(); });
              },
              {"threw: bad\nsection: load\ncontext: outer\ncontext: parsing x\ty\n"}},
    ScopeCase{"exception_caught_by_the_body_leaves_nothing_behind",
              +[] {
                // The body handles the exception itself, so the closed "parsing" context must not
                // show up in the later, unrelated report.
                try {
                  thrower();
                } catch (const std::runtime_error&) {
                }
                const context note("later");
                soft::fail("m");
              },
              {"m\ncontext: later\n"}}};

TC(name_the_open_scopes_in_every_report, rows(kBodies)) {
  const ScopeCase& c = row(kBodies);
  // Comparing whole lists also checks the number of reports and their order.
  soft::eq(reports_of(c.body), c.reports);
  // Nor on the thread: the body's scopes never reach the running case's.
  soft::eq(checks::scope_lines(checks::thread_scopes(), true), "");
}

}  // namespace
}  // namespace scope_reports
