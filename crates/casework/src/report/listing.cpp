// The listing of --list in each format, and its lines in the log file.
#include <cstddef>
#include <ostream>
#include <span>
#include <string_view>

#include "report/formats.hpp"
#include "report/json_text.hpp"

namespace casework::report {
namespace {

// Goes by the bench flag alone; the case's kind (unit, integration, example) is a separate matter,
// worded by case_kind_word.
std::string_view kind_word(const Case& c) { return c.bench ? "bench" : "test"; }

void write_lines(std::span<const SelectedCase> cases, std::ostream& out) {
  for (const SelectedCase& selected : cases) {
    out << selected.desc->name << ": " << kind_word(*selected.desc) << '\n';
  }
}

void write_counted(std::span<const SelectedCase> cases, std::ostream& out) {
  write_lines(cases, out);
  std::size_t benchmarks = 0;
  for (const SelectedCase& selected : cases) {
    if (selected.desc->bench) ++benchmarks;
  }
  const std::size_t tests = cases.size() - benchmarks;
  // The blank line parts the list from the counts, so an empty list has none and gives just "0
  // tests, 0 benchmarks". Three cases of which one is a benchmark end in "2 tests, 1 benchmark".
  if (!cases.empty()) out << '\n';
  out << tests << (tests == 1 ? " test" : " tests") << ", " << benchmarks
      << (benchmarks == 1 ? " benchmark" : " benchmarks") << '\n';
}

// Writes an opening line, one line per case and a closing line. The counts are gathered on the
// way, which is why they stand in the last line.
void write_discovery(std::span<const SelectedCase> cases, std::ostream& out, bool with_kind) {
  out << JsonObject().text("type", "suite").text("event", "discovery").str() << '\n';
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
  for (const SelectedCase& selected : cases) {
    const Case& c = *selected.desc;
    if (c.bench) ++benchmarks;
    if (selected.ignore) ++ignored;
    JsonObject line;
    // The ignore member is the selection's decision, while the message comes from the case itself;
    // a case without a message gets an empty string, so the member is there on every line.
    line.text("type", kind_word(c))
        .text("event", "discovered")
        .text("name", c.name)
        .boolean("ignore", selected.ignore)
        .text("ignore_message", c.ignore_message.value_or(""))
        .text("source_path", c.source_path)
        .number("start_line", c.start_line)
        .number("start_col", c.start_col)
        .number("end_line", c.end_line)
        .number("end_col", c.end_col);
    // Added last and only on request, so the members before it are the same either way.
    if (with_kind) line.text("kind", case_kind_word(c.kind));
    out << line.str() << '\n';
  }
  // Ignored cases are also counted as tests or benchmarks: four cases with one benchmark and two
  // ignored give tests 3, benchmarks 1, total 4, ignored 2.
  out << JsonObject()
             .text("type", "suite")
             .text("event", "completed")
             .number("tests", cases.size() - benchmarks)
             .number("benchmarks", benchmarks)
             .number("total", cases.size())
             .number("ignored", ignored)
             .str()
      << '\n';
}

}  // namespace

std::string_view case_kind_word(CaseKind kind) {
  switch (kind) {
    case CaseKind::unit:
      return "unit";
    case CaseKind::integration:
      return "integration";
    case CaseKind::example:
      return "example";
  }
  // Reached only by a value outside the enumerators.
  return "unit";
}

void write_listing(Format format, std::span<const SelectedCase> cases, std::ostream& out,
                   std::ostream* log, bool with_kind) {
  // JUnit has no listing form of its own here and shares the counted one with pretty.
  switch (format) {
    case Format::pretty:
    case Format::junit:
      write_counted(cases, out);
      break;
    case Format::terse:
      write_lines(cases, out);
      break;
    case Format::json:
      write_discovery(cases, out, with_kind);
      break;
  }
  out.flush();
  // The log is optional, and its lines are the same for every format, with the word first: "test
  // name" where the plain listing has "name: test".
  if (log != nullptr) {
    for (const SelectedCase& selected : cases) {
      *log << kind_word(*selected.desc) << ' ' << selected.desc->name << '\n';
    }
    log->flush();
  }
}

}  // namespace casework::report
