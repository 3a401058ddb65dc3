// Pieces that the pretty and terse reports share: run-start line, sections, summary.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "model/reporter.hpp"
#include "model/result.hpp"
#include "terminal/styler.hpp"

namespace casework::report {

// A line break, "running N tests" ("test" for one), the shuffle seed when
// there is one, and a line break.
void write_running_line(std::ostream& out, const RunStart& start);

// The section titled `title` over `cases`: the title line, a "---- NAME
// stdout ----" block for each case with output (text::console_lines()), the
// title line again and the names sorted by byte value, four blanks before each.
void write_section(std::ostream& out, std::string_view title, std::span<const CompletedCase> cases);

// For each case that skip() ended with a reason: a line break, "skipped:", and
// one line per case after four blanks, "NAME: REASON" (text::console_line()),
// sorted by name. Nothing when there is none.
void write_skipped(std::ostream& out, std::span<const CompletedCase> cases);

// For each case the run never started: a line break, "not run:", and one
// line per case after four blanks, "NAME: WHY", sorted by name. Nothing when
// there is none.
void write_not_run(std::ostream& out, std::span<const CompletedCase> cases);

// Stray output (see Tally::stray_output): a line break, the heading line
// "stray output, written outside any running case:", the output
// (text::console_lines()) and a line break when it does not end with one.
// Nothing when there is none.
void write_stray_output(std::ostream& out, std::string_view output);

// A line break and "test result: ok|FAILED. P passed; ...; X filtered out;
// finished in T" followed by two line breaks; the result word coloured. The
// cases never run are counted as "N not run; " before "finished", when there
// are any.
void write_summary(std::ostream& out, const Tally& tally, const Styler& styler);

}  // namespace casework::report
