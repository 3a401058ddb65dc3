/*
 * Writes the blocks of text that reports put around their case results. Each function is
 * independent and keeps no state: it takes a stream and the data, and starts with a line break so
 * that it stands apart from whatever came before. Lists are sorted through copies of names or
 * pointers, leaving the caller's order alone.
 */
#include "console/console_text.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "console/time_text.hpp"
#include "text/console_escape.hpp"

namespace casework::report {

void write_running_line(std::ostream& out, const RunStart& start) {
  out << "\nrunning " << start.selected << (start.selected == 1 ? " test" : " tests");
  if (start.shuffle_seed) out << " (shuffle seed: " << *start.shuffle_seed << ")";
  out << '\n';
}

// Output blocks follow the order of `cases`, while the closing list is sorted. With no cases the
// title still appears twice, so a caller that wants nothing then must test first.
void write_section(std::ostream& out, std::string_view title,
                   std::span<const CompletedCase> cases) {
  out << '\n' << title << ":\n";
  // Without this test a section whose cases wrote nothing would get a stray blank line.
  const bool any_output =
      std::ranges::any_of(cases, [](const CompletedCase& c) { return !c.output.empty(); });
  if (any_output) {
    out << '\n';
    for (const CompletedCase& c : cases) {
      if (c.output.empty()) continue;
      // The line break is added even when the output already ends with one.
      out << "---- " << c.desc->name << " stdout ----\n" << text::console_lines(c.output) << '\n';
    }
  }
  out << '\n' << title << ":\n";
  std::vector<std::string_view> names;
  names.reserve(cases.size());
  for (const CompletedCase& c : cases) names.push_back(c.desc->name);
  std::ranges::sort(names);
  for (const std::string_view name : names) out << "    " << name << '\n';
}

void write_stray_output(std::ostream& out, std::string_view output) {
  if (output.empty()) return;
  out << "\nstray output, written outside any running case:\n" << text::console_lines(output);
  if (output.back() != '\n') out << '\n';
}

void write_skipped(std::ostream& out, std::span<const CompletedCase> cases) {
  // Pointers are sorted instead of whole results, so no captured output is copied.
  std::vector<const CompletedCase*> skipped;
  for (const CompletedCase& c : cases) {
    if (is_skip(c)) skipped.push_back(&c);
  }
  if (skipped.empty()) return;
  std::ranges::sort(skipped, {}, [](const CompletedCase* c) { return c->desc->name; });
  out << "\nskipped:\n";
  for (const CompletedCase* c : skipped)
    out << "    " << c->desc->name << ": " << text::console_line(c->message) << '\n';
}

void write_not_run(std::ostream& out, std::span<const CompletedCase> cases) {
  if (cases.empty()) return;
  std::vector<const CompletedCase*> sorted;
  sorted.reserve(cases.size());
  for (const CompletedCase& c : cases) sorted.push_back(&c);
  std::ranges::sort(sorted, {}, [](const CompletedCase* c) { return c->desc->name; });
  out << "\nnot run:\n";
  for (const CompletedCase* c : sorted)
    out << "    " << c->desc->name << ": " << c->message << '\n';
}

void write_summary(std::ostream& out, const Tally& tally, const Styler& styler) {
  out << "\ntest result: ";
  // The word comes from run_failed(), not from the failed count printed beside it.
  if (!run_failed(tally)) {
    styler.paint(out, "ok", Colour::green);
  } else {
    styler.paint(out, "FAILED", Colour::red);
  }
  out << ". " << tally.passed << " passed; " << tally.failed << " failed; " << tally.ignored
      << " ignored; " << tally.measured << " measured; " << tally.filtered_out << " filtered out; ";
  // Left out at zero, unlike the other counts.
  if (tally.not_run != 0) out << tally.not_run << " not run; ";
  out << "finished in " << suite_time_text(tally.suite_time) << "\n\n";
}

}  // namespace casework::report
