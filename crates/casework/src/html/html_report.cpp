// The HTML report's page: header, failures, timeline, slowest cases and every case.
#include "html/html_report.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "console/time_text.hpp"
#include "html/html_text.hpp"
#include "junit/junit_file.hpp"
#include "junit/unfinished.hpp"

namespace casework::report {
namespace {

using std::chrono::nanoseconds;

// The timeline's geometry, in pixels: the lane labels, the plot, the margin
// right of it, the axis above the lanes, one lane and the gap below it.
constexpr std::int64_t kLabelWidth = 90;
// In tenths of a pixel the plot is 10000 units wide, so one lane has 10000 / 20 = 500 cells at
// most.
constexpr std::int64_t kPlotWidth = 1000;
constexpr std::int64_t kRightMargin = 30;
constexpr std::int64_t kAxisHeight = 28;
constexpr std::int64_t kLaneHeight = 16;
constexpr std::int64_t kLaneGap = 4;
constexpr std::int64_t kLegendHeight = 30;
constexpr std::int64_t kLegendSwatch = 12;
// Bars narrower than this many tenths of a pixel are gathered into cells of
// this width.
constexpr std::int64_t kCellTenths = 20;
// At most this many ticks on the time axis.
constexpr std::int64_t kMaxTicks = 10;
// Rows in the table of slowest cases. The sums written below that table still count every case
// that ran.
constexpr std::size_t kSlowest = 10;

// How one outcome appears on the page. The two numbers run in opposite directions: sort_key is
// lowest for the worst outcome so that it comes first in an ascending sort, severity is highest
// for the worst so that a maximum finds it.
struct OutcomeStyle {
  std::string_view word;
  std::string_view css_class;
  int sort_key;  // failures first in the tables' outcome order
  int severity;  // which outcome a cell of many cases shows
};

// The class letters must match the rules in kStyle, which has them once for text (".o.f") and once
// for the timeline's shapes ("svg .f"). Ignored and not run cases have severity -1 and no fill,
// since they never reach the timeline.
OutcomeStyle style(HtmlOutcome outcome) {
  switch (outcome) {
    case HtmlOutcome::passed:
      return {"passed", "p", 5, 0};
    case HtmlOutcome::failed:
      return {"failed", "f", 1, 2};
    case HtmlOutcome::crashed:
      return {"crashed", "c", 0, 3};
    case HtmlOutcome::timed_out:
      return {"timed out", "t", 2, 1};
    case HtmlOutcome::ignored:
      return {"ignored", "i", 4, -1};
    case HtmlOutcome::not_run:
      return {"not run", "n", 3, -1};
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new outcome lacks its case.
  return {"passed", "p", 5, 0};
}

// The position here is the index into the timeline's counters and the order of the legend. Every
// outcome that ran() accepts has to be listed, or outcome_index() gives an index past the end of
// those arrays.
constexpr std::array kTimelineOutcomes{HtmlOutcome::passed, HtmlOutcome::failed,
                                       HtmlOutcome::crashed, HtmlOutcome::timed_out};

// The two outcomes left out have no start, time or lane of their own, only zeros. Without this
// test they would be drawn at the left edge of the first lane and join the sums.
bool ran(const HtmlCase& c) {
  return c.outcome != HtmlOutcome::ignored && c.outcome != HtmlOutcome::not_run;
}

bool is_failure(const HtmlCase& c) {
  return c.outcome == HtmlOutcome::failed || c.outcome == HtmlOutcome::crashed ||
         c.outcome == HtmlOutcome::timed_out;
}

// `whole` pixels in tenths of a pixel, the unit that rect() takes.
constexpr std::int64_t in_tenths(std::int64_t whole) { return whole * 10; }

// The top of lane `lane` (from 0), in pixels; lane `lanes` is the bottom of the last.
std::int64_t lane_top(std::size_t lane) {
  // Lane 0 starts at 28 and lane 1 at 28 + 20 = 48. With two lanes the bottom is 68, which
  // includes the gap below the last lane.
  return kAxisHeight + static_cast<std::int64_t>(lane) * (kLaneHeight + kLaneGap);
}

// `tenths` of a pixel as "12.3" ("12" when whole).
std::string pixels(std::int64_t tenths) {
  // Expects a value of 0 or more: both the quotient and the remainder of a negative one would
  // carry a sign. 123 gives "12.3", 120 gives "12".
  std::string out = std::to_string(tenths / 10);
  if (tenths % 10 != 0) out += "." + std::to_string(tenths % 10);
  return out;
}

// `part` * `factor` / `whole` for 0 <= part <= whole, rounded down; whole
// numbers only, so that every platform writes the same page.
std::int64_t scaled(std::int64_t part, std::int64_t factor, std::int64_t whole) {
  // Coarser where the product would not fit (spans of days).
  while (part > std::numeric_limits<std::int64_t>::max() / factor) {
    // Both numbers shrink by the same factor, so their ratio stays nearly the same and part stays
    // at or below whole. With factor 10000 this starts at about 9.2e14 ns, between ten and eleven
    // days. The lower limit of 1 keeps the division below from dividing by zero.
    part /= 1000;
    whole = std::max<std::int64_t>(1, whole / 1000);
  }
  // Multiplying first keeps the precision: 3 of 8 with factor 1000 is 3000 / 8 = 375, while 3 / 8
  // first would give 0.
  return part * factor / whole;
}

// `part` of `whole` in per cent with one decimal, rounded down: "42.5%".
std::string percent(nanoseconds part, nanoseconds whole) {
  // A run without any length has no shares. Returning here also keeps the clamp's bounds in order
  // and the divisor above zero.
  if (whole.count() <= 0) return "0.0%";
  // The clamp caps the share at 100.0%, even when the part is longer than the whole. 17 s of 40 s
  // gives 425, written as "42.5%".
  const std::int64_t thousandths =
      scaled(std::clamp(part, nanoseconds(0), whole).count(), 1000, whole.count());
  return std::to_string(thousandths / 10) + "." + std::to_string(thousandths % 10) + "%";
}

// `time` on a plot `width` pixels wide that spans `span`, in tenths of a pixel.
std::int64_t tenths_at(nanoseconds time, nanoseconds span, std::int64_t width) {
  // The span must be above zero, which write_timeline() ensures. A time outside the span lands on
  // the nearer edge; half the span on a plot of 1000 pixels gives 5000.
  return scaled(std::clamp(time, nanoseconds(0), span).count(), in_tenths(width), span.count());
}

// A tick's label: the time in the unit of the step, which is a whole number.
std::string tick_label(std::int64_t at_ns, std::int64_t step_ns) {
  // Steps come from tick_step() as 1, 2 or 5 times a power of ten, and ticks are multiples of the
  // step, so the division leaves no remainder. With a step of 500 ms the tick at 1 s reads "1000
  // ms", so one axis keeps one unit.
  if (step_ns >= 1'000'000'000) return std::to_string(at_ns / 1'000'000'000) + " s";
  if (step_ns >= 1'000'000) return std::to_string(at_ns / 1'000'000) + " ms";
  if (step_ns >= 1'000) return std::to_string(at_ns / 1'000) + " \xC2\xB5s";
  return std::to_string(at_ns) + " ns";
}

// The smallest step of 1, 2 or 5 times a power of ten that puts at most
// kMaxTicks steps on `span`.
std::int64_t tick_step(nanoseconds span) {
  // For a span of 2.5 s, 100 ms would make 25 steps and 200 ms 12, so 500 ms with its 5 steps is
  // taken. The loop ends before 10^18 because another factor of ten would overflow; that last
  // power still cuts the longest possible span into 9 steps.
  std::int64_t power = 1;
  for (; power < 1'000'000'000'000'000'000; power *= 10) {
    for (const std::int64_t m : {1, 2, 5}) {
      if (span.count() / (m * power) <= kMaxTicks) return m * power;
    }
  }
  return power;
}

constexpr std::string_view kStyle =
    "body{font:14px/1.4 system-ui,sans-serif;margin:16px 24px;color:#222;background:#fff}"
    "h1{font-size:20px;margin:0 0 8px}h2{font-size:17px;margin:24px 0 8px}"
    "h3{font-size:14px;margin:10px 0 4px}"
    ".summary{font:15px monospace;padding:6px 10px;border-radius:4px}"
    ".summary.ok{background:#e6f4e6}.summary.bad{background:#fbe6e6}"
    ".stopped{color:#a00;font-weight:bold}"
    "dl{display:grid;grid-template-columns:max-content auto;gap:2px 12px;margin:8px 0}"
    "dt{color:#666}dd{margin:0;font-family:monospace;word-break:break-all}"
    "details{border:1px solid #ddd;border-radius:4px;margin:6px 0;padding:4px 10px}"
    "summary{cursor:pointer;font-family:monospace}"
    "pre{background:#f6f6f6;padding:6px;overflow-x:auto;white-space:pre-wrap;"
    "word-break:break-all;margin:4px 0}"
    "table{border-collapse:collapse;margin:6px 0}"
    "th,td{border-bottom:1px solid #e4e4e4;padding:2px 10px;text-align:left}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "table.sortable th{cursor:pointer;user-select:none}"
    "td.name{font-family:monospace;word-break:break-all}"
    ".o{font-weight:bold}.o.p{color:#2a7d2a}.o.f{color:#c62828}.o.c{color:#6a1b9a}"
    ".o.t{color:#c77700}.o.i{color:#888}.o.n{color:#888}"
    "svg{max-width:100%;height:auto;font:11px sans-serif}"
    "svg .p{fill:#43a047}svg .f{fill:#e53935}svg .c{fill:#8e24aa}svg .t{fill:#fb8c00}"
    "svg .bar{stroke:#fff;stroke-width:1}svg .lane{fill:#f3f3f3}svg "
    ".grid{stroke:#ccc;stroke-width:1}"
    "svg .label{fill:#555}";

// Sorts a table by the column whose head is clicked: by each cell's data-k
// (a number) when it has one, else by its text; a second click reverses.
constexpr std::string_view kScript =
    "document.querySelectorAll('table.sortable th').forEach(function(th){"
    "th.addEventListener('click',function(){"
    "var i=th.cellIndex,b=th.closest('table').tBodies[0],r=Array.prototype.slice.call(b.rows),"
    "d=th.getAttribute('data-d')==='1'?-1:1;th.setAttribute('data-d',d>0?'1':'0');"
    "function k(row){var c=row.cells[i],v=c.getAttribute('data-k');"
    "return v===null?c.textContent:Number(v);}"
    "r.sort(function(x,y){var a=k(x),c=k(y);return a<c?-d:a>c?d:0;});"
    "r.forEach(function(e){b.appendChild(e);});});});";

// The script sorts a cell without data-k by its text. The text goes through html_text(), so
// callers pass it unescaped.
std::string cell(std::string_view css_class, std::string_view text) {
  std::string out = "<td";
  if (!css_class.empty()) out += html_attribute("class", css_class);
  return out + ">" + html_text(text) + "</td>";
}

// The key lets the script compare raw numbers where the shown text would mislead, as with times
// written in different units.
std::string keyed_cell(std::string_view css_class, std::int64_t key, std::string_view text) {
  return "<td" + html_attribute("class", css_class) +
         html_attribute("data-k", std::to_string(key)) + ">" + html_text(text) + "</td>";
}

// Sorted by this column, crashed cases come first, then failed, timed out, not run, ignored and
// passed, following sort_key and not the alphabet.
std::string outcome_cell(HtmlOutcome outcome) {
  const OutcomeStyle s = style(outcome);
  return keyed_cell("o " + std::string(s.css_class), s.sort_key, s.word);
}

// The page's head and the start of its body.
void write_page_start(std::ostream& out, const HtmlRun& run) {
  // Leaves the body open: both writers of a page close it themselves after their last section.
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>" << html_text(run.program + ": test report") << "</title>\n"
      << "<style>" << kStyle << "</style>\n</head>\n<body>\n";
}

// The program's name, the result line and, when `stopped` is not empty, that
// paragraph below it.
void write_title(std::ostream& out, const HtmlRun& run, std::string_view stopped) {
  out << "<h1>" << html_text(run.program) << "</h1>\n"
      << "<p" << html_attribute("class", run.passed ? "summary ok" : "summary bad") << ">"
      << html_text(run.summary) << "</p>\n";
  // The placeholder passes its own note here instead of run.stopped, which is why the text is a
  // parameter.
  if (!stopped.empty()) out << "<p class=\"stopped\">" << html_text(stopped) << "</p>\n";
}

// What the page tells about the run besides its cases.
void write_facts(std::ostream& out, const HtmlRun& run) {
  out << "<dl>\n";
  // Escapes both the term and the value, so the calls below can pass raw text such as a command
  // line with quotes or angle brackets.
  const auto item = [&out](std::string_view term, std::string_view value) {
    out << "<dt>" << html_text(term) << "</dt><dd>" << html_text(value) << "</dd>\n";
  };
  item("Program", run.program);
  item("Command line", run.command_line);
  // The optional facts get no row at all when they are missing, so the reader never meets an empty
  // value.
  if (run.shuffle_seed) item("Shuffle seed", std::to_string(*run.shuffle_seed));
  item("Workers", std::to_string(run.workers));
  if (!run.host.empty()) item("Host", run.host);
  if (run.started_at) item("Started", iso_utc_time(*run.started_at));
  out << "</dl>\n";
}

void write_header(std::ostream& out, const HtmlRun& run) {
  // The conditional yields a temporary string even for the empty case. It lives until
  // write_title() returns, which is long enough for the view that function takes.
  write_title(out, run, run.stopped.empty() ? "" : "The run stopped early: " + run.stopped);
  write_facts(out, run);
}

// Writes one foldable block per failed, crashed or timed out case, in run order. The pointers
// refer into run.cases, which is const here and so keeps its elements in place.
void write_failures(std::ostream& out, const HtmlRun& run) {
  std::vector<const HtmlCase*> failures;
  for (const HtmlCase& c : run.cases) {
    if (is_failure(c)) failures.push_back(&c);
  }
  // The heading stands even with a count of 0, so a reader sees that nothing failed, unlike the
  // section of cases not run, which disappears when empty.
  out << "<h2>Failures (" << failures.size() << ")</h2>\n";
  if (failures.empty()) {
    out << "<p>No case failed.</p>\n";
    return;
  }
  // A few failures are shown open; many are a list to open one by one.
  const bool open = failures.size() <= 3;
  for (const HtmlCase* c : failures) {
    const OutcomeStyle s = style(c->outcome);
    out << "<details class=\"failure\"" << (open ? " open" : "") << "><summary><span"
        << html_attribute("class", "o " + std::string(s.css_class)) << ">" << s.word << "</span> "
        << html_text(c->name) << " (" << case_time_text(c->time) << ")</summary>\n";
    if (!c->message.empty()) out << "<h3>Message</h3><pre>" << html_text(c->message) << "</pre>\n";
    // Under capture the failure reports are part of the output; shown once.
    if (!c->failure_reports.empty() && c->output.find(c->failure_reports) == std::string::npos) {
      out << "<h3>Failure report</h3><pre>" << html_text(c->failure_reports) << "</pre>\n";
    }
    if (!c->output.empty()) {
      out << "<h3>Captured output</h3><pre>" << html_text(c->output) << "</pre>\n";
    }
    out << "</details>\n";
  }
}

// The cases the run never started, with why; nothing when every case started.
void write_not_run(std::ostream& out, const HtmlRun& run) {
  std::vector<const HtmlCase*> not_run;
  for (const HtmlCase& c : run.cases) {
    if (c.outcome == HtmlOutcome::not_run) not_run.push_back(&c);
  }
  // A complete run gets no heading here, and its page goes from the failures straight to the
  // timeline.
  if (not_run.empty()) return;
  out << "<h2>Not run (" << not_run.size() << ")</h2>\n<ul class=\"not-run\">\n";
  for (const HtmlCase* c : not_run) {
    out << "<li><code>" << html_text(c->name) << "</code>";
    if (!c->message.empty()) out << ": " << html_text(c->message);
    out << "</li>\n";
  }
  out << "</ul>\n";
}

// What a two-pixel cell of the timeline holds.
struct Cell {
  // Filled by write_timeline() one case at a time. A cell exists only once a case falls into it,
  // so when it is drawn count is at least 1 and longest is set. worst can start at passed because
  // that has the lowest severity among the outcomes that ran.
  std::size_t count = 0;
  std::array<std::size_t, kTimelineOutcomes.size()> by_outcome{};
  nanoseconds total{0};
  const HtmlCase* longest = nullptr;
  HtmlOutcome worst = HtmlOutcome::passed;
};

// Gives the array's size for an outcome that is not listed, so callers must first drop the cases
// for which ran() is false.
std::size_t outcome_index(HtmlOutcome outcome) {
  return static_cast<std::size_t>(
      std::find(kTimelineOutcomes.begin(), kTimelineOutcomes.end(), outcome) -
      kTimelineOutcomes.begin());
}

std::string case_title(const HtmlCase& c) {
  return c.name + ": " + std::string(style(c.outcome).word) + ", " + case_time_text(c.time) +
         " from " + case_time_text(c.start);
}

// A cell of one case reads like a bar. Otherwise the text sums up, for example "3 cases, ... in
// all: 2 passed, 1 failed; the longest: ...", leaving out outcomes with no case. Needs a cell that
// holds at least one case.
std::string cell_title(const Cell& cell) {
  if (cell.count == 1) return case_title(*cell.longest);
  std::string out =
      std::to_string(cell.count) + " cases, " + case_time_text(cell.total) + " in all:";
  bool first = true;
  for (std::size_t i = 0; i < kTimelineOutcomes.size(); ++i) {
    if (cell.by_outcome[i] == 0) continue;
    out += std::string(first ? " " : ", ") + std::to_string(cell.by_outcome[i]) + " " +
           std::string(style(kTimelineOutcomes[i]).word);
    first = false;
  }
  return out + "; the longest: " + case_title(*cell.longest);
}

// Position and size are in tenths of a pixel, so whole pixels must go through in_tenths() first.
// extra is copied into the tag unescaped and needs its own leading space, while title is escaped
// and becomes the hover text.
std::string rect(std::string_view css_class, std::int64_t x, std::int64_t y, std::int64_t width,
                 std::int64_t height, std::string_view extra, std::string_view title) {
  std::string out = "<rect" + html_attribute("class", css_class) + " x=\"" + pixels(x) + "\" y=\"" +
                    pixels(y) + "\" width=\"" + pixels(width) + "\" height=\"" + pixels(height) +
                    "\"" + std::string(extra);
  if (title.empty()) return out + "/>";
  return out + "><title>" + html_text(title) + "</title></rect>";
}

// Works in two passes: the first finds the span, the number of lanes and the counts, which fix the
// scale and the height; the second places the cases. SVG paints in document order, so the lanes
// and grid lines are written before the bars that must cover them.
void write_timeline(std::ostream& out, const HtmlRun& run) {
  std::vector<const HtmlCase*> ran_cases;
  nanoseconds span = run.wall;
  std::size_t lanes = 1;
  std::array<std::size_t, kTimelineOutcomes.size()> counts{};
  for (const HtmlCase& c : run.cases) {
    if (!ran(c)) continue;
    ran_cases.push_back(&c);
    // A case that ends after the suite time stretches the axis, so its bar is drawn in full and
    // not cut at the edge.
    span = std::max(span, c.start + c.time);
    // Lanes follow the highest slot used, not run.workers: cases in slots 0 and 2 give three
    // lanes, the middle one empty. With no case at all, one empty lane remains.
    lanes = std::max(lanes, c.lane + 1);
    ++counts[outcome_index(c.outcome)];
  }
  // With no time at all the scale would divide by zero; one nanosecond is enough to prevent that.
  span = std::max(span, nanoseconds(1));

  out << "<h2>Timeline</h2>\n<p>" << ran_cases.size() << " cases ran on " << lanes
      << (lanes == 1 ? " worker" : " workers") << " in " << case_time_text(run.wall)
      << ". Each bar is one case, from its start to its end; hover over a bar for its name "
         "and time. Cases too short to be seen are gathered into narrow cells that tell "
         "how many cases they hold.</p>\n";
  const std::int64_t lanes_bottom = lane_top(lanes);
  // The drawing is 90 + 1000 + 30 = 1120 pixels wide. With two lanes it is 68 + 30 = 98 pixels
  // high.
  const std::int64_t width = kLabelWidth + kPlotWidth + kRightMargin;
  const std::int64_t height = lanes_bottom + kLegendHeight;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height
      << "\" role=\"img\" aria-label=\"timeline of the cases by worker\">\n";

  // The lanes, the ticks and their grid lines.
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    const std::int64_t y = lane_top(lane);
    // The text's y is its baseline, 4 pixels above the lane's lower edge: 28 + 16 - 4 = 40 for the
    // first. Lanes count from 0 inside and from 1 on the page.
    out << "<text class=\"label\" x=\"4\" y=\"" << y + kLaneHeight - 4 << "\">worker " << lane + 1
        << "</text>"
        << rect("lane", in_tenths(kLabelWidth), in_tenths(y), in_tenths(kPlotWidth),
                in_tenths(kLaneHeight), "", "")
        << "\n";
  }
  const std::int64_t step = tick_step(span);
  for (std::int64_t at = 0; at <= span.count(); at += step) {
    // Ticks and bars share tenths_at() and the same span, so a case that starts exactly at a tick
    // begins on its line.
    const std::int64_t x = in_tenths(kLabelWidth) + tenths_at(nanoseconds(at), span, kPlotWidth);
    out << "<line class=\"grid\" x1=\"" << pixels(x) << "\" y1=\"" << kAxisHeight - 6 << "\" x2=\""
        << pixels(x) << "\" y2=\"" << lanes_bottom << "\"/><text class=\"label\" x=\"" << pixels(x)
        << "\" y=\"" << kAxisHeight - 10 << "\" text-anchor=\"middle\">"
        << html_text(tick_label(at, step)) << "</text>\n";
  }

  // The bars, lane by lane in start order; narrow ones gathered into cells.
  std::vector<const HtmlCase*> by_start = ran_cases;
  // The stable sort keeps cases with the same lane and start in run order, so the same run writes
  // the same page.
  std::ranges::stable_sort(by_start, [](const HtmlCase* a, const HtmlCase* b) {
    return a->lane != b->lane ? a->lane < b->lane : a->start < b->start;
  });
  // Keyed by lane and cell number; the map's order makes the cells come out lane by lane, from
  // left to right.
  std::map<std::pair<std::size_t, std::int64_t>, Cell> cells;
  for (const HtmlCase* c : by_start) {
    // The width is the difference of the two rounded ends, not the rounded time, so a case that
    // starts when another ends in the same lane touches its bar without gap or overlap.
    const std::int64_t x0 = tenths_at(c->start, span, kPlotWidth);
    const std::int64_t x1 = tenths_at(c->start + c->time, span, kPlotWidth);
    // With a span of 10 s a tenth of a pixel is 1 ms, so a case of 30 ms gets a bar 3 pixels wide
    // and one of 5 ms goes into a cell.
    if (x1 - x0 >= kCellTenths) {
      out << rect("bar " + std::string(style(c->outcome).css_class), in_tenths(kLabelWidth) + x0,
                  in_tenths(lane_top(c->lane)), x1 - x0, in_tenths(kLaneHeight), "", case_title(*c))
          << "\n";
      continue;
    }
    // The cell is chosen by the start alone, so each case counts once. In a span of 10 s, a short
    // case at 1.234 s has x0 = 1234 and goes into cell 61. One that starts at the very end has x0
    // = 10000, which would be cell 500; the minimum puts it into the last cell, 499.
    Cell& cell =
        cells[{c->lane, std::min(x0 / kCellTenths, in_tenths(kPlotWidth) / kCellTenths - 1)}];
    ++cell.count;
    ++cell.by_outcome[outcome_index(c->outcome)];
    cell.total += c->time;
    // Strictly longer, so among equally long cases the one that started first is named.
    if (cell.longest == nullptr || c->time > cell.longest->time) cell.longest = c;
    // One crash among a thousand passed cases colours the whole cell, so a failure cannot vanish
    // in the crowd.
    if (style(c->outcome).severity > style(cell.worst).severity) cell.worst = c->outcome;
  }
  // Drawn after the bars, so a cell that overlaps the edge of a bar stays visible. Its width is
  // fixed and says nothing about the time of its cases; the title tells that.
  for (const auto& [where, cell] : cells) {
    out << rect("cell " + std::string(style(cell.worst).css_class),
                in_tenths(kLabelWidth) + where.second * kCellTenths,
                in_tenths(lane_top(where.first)), kCellTenths, in_tenths(kLaneHeight),
                " data-cases=\"" + std::to_string(cell.count) + "\"", cell_title(cell))
        << "\n";
  }

  // The legend, with the number of cases of each colour.
  std::int64_t x = kLabelWidth;
  const std::int64_t legend_y = lanes_bottom + 8;
  for (std::size_t i = 0; i < kTimelineOutcomes.size(); ++i) {
    const OutcomeStyle s = style(kTimelineOutcomes[i]);
    const std::string label = std::string(s.word) + " (" + std::to_string(counts[i]) + ")";
    // The swatch takes tenths while the text beside it takes whole pixels. Outcomes with a count
    // of 0 are listed too, so the legend always has the same entries.
    out << rect(s.css_class, in_tenths(x), in_tenths(legend_y), in_tenths(kLegendSwatch),
                in_tenths(kLegendSwatch), "", "")
        << "<text x=\"" << x + 16 << "\" y=\"" << legend_y + 11 << "\">" << html_text(label)
        << "</text>\n";
    // Estimates the label's width at 7 pixels a character, as the text cannot be measured here:
    // "passed (12)" has 11 characters, so the next swatch stands 26 + 77 = 103 pixels further
    // right.
    x += 26 + static_cast<std::int64_t>(label.size()) * 7;
  }
  out << "</svg>\n";
}

// Writes the table of the longest cases, then compares the run with the best its cases would
// allow. Both parts leave out cases that did not run.
void write_slowest(std::ostream& out, const HtmlRun& run) {
  std::vector<const HtmlCase*> ran_cases;
  for (const HtmlCase& c : run.cases) {
    if (ran(c)) ran_cases.push_back(&c);
  }
  out << "<h2>Slowest cases</h2>\n";
  if (ran_cases.empty()) {
    out << "<p>No case ran.</p>\n";
    return;
  }
  // A copy, because sorting and cutting it to ten must not touch ran_cases, whose cases are all
  // summed below.
  std::vector<const HtmlCase*> slowest = ran_cases;
  std::ranges::stable_sort(slowest,
                           [](const HtmlCase* a, const HtmlCase* b) { return a->time > b->time; });
  if (slowest.size() > kSlowest) slowest.resize(kSlowest);
  out << "<table class=\"sortable\" id=\"slowest\"><thead><tr><th>Case</th><th>Time</th>"
         "<th>Outcome</th><th>Worker</th></tr></thead><tbody>\n";
  for (const HtmlCase* c : slowest) {
    out << "<tr>" << cell("name", c->name)
        << keyed_cell("n", c->time.count(), case_time_text(c->time)) << outcome_cell(c->outcome)
        << cell("n", std::to_string(c->lane + 1)) << "</tr>\n";
  }
  out << "</tbody></table>\n";

  // The share of the run during which some case was running: the union of
  // the cases' spans.
  std::vector<std::pair<nanoseconds, nanoseconds>> spans;
  nanoseconds total{0};
  for (const HtmlCase* c : ran_cases) {
    spans.emplace_back(c->start, c->start + c->time);
    total += c->time;
  }
  // The sweep below relies on ascending starts: each span then only has to be compared with the
  // furthest end so far.
  std::ranges::sort(spans);
  nanoseconds busy{0};
  nanoseconds reached{0};
  for (const auto& [from, to] : spans) {
    // Only the part past the furthest end counts as new. Spans 0-4, 2-6 and 9-10 add 4, 2 and 1,
    // so 7 in all; a span that lies inside an earlier one adds nothing.
    const nanoseconds begin = std::max(from, reached);
    if (to > begin) busy += to - begin;
    reached = std::max(reached, to);
  }
  const HtmlCase& longest = *slowest.front();
  // The configured number of workers, which may be larger than the number of lanes drawn. A 0
  // counts as 1 to keep the division valid.
  const std::size_t workers = std::max<std::size_t>(1, run.workers);
  const nanoseconds even_share = total / static_cast<std::int64_t>(workers);
  // No schedule can beat either limit. With 20 s of cases and a longest one of 6 s, four workers
  // have an even share of 5 s, so the longest case decides; on two workers the share is 10 s and
  // decides instead.
  const nanoseconds bound = std::max(longest.time, even_share);
  out << "<h3>Critical path</h3>\n<p>At least one case was running for " << case_time_text(busy)
      << " of the run's " << case_time_text(run.wall) << " (" << percent(busy, run.wall)
      << "); the rest of the time went to the harness alone.</p>\n"
      << "<p>The longest case, <code>" << html_text(longest.name) << "</code>, ran for "
      << case_time_text(longest.time) << ": " << percent(longest.time, run.wall)
      << " of the run.</p>\n"
      << "<p>The cases ran for " << case_time_text(total) << " in all; on " << workers
      << (workers == 1 ? " worker" : " workers") << " no order of them ends before "
      << case_time_text(bound)
      << (longest.time >= even_share ? " (the longest case)" : " (their even share)") << ".</p>\n";
}

// Lists the cases in run order, including those that never ran, so the number in the first column
// is the place in the run, from 1.
void write_all_cases(std::ostream& out, const HtmlRun& run) {
  out << "<h2>Every case (" << run.cases.size()
      << ")</h2>\n<p>Click a column's head to sort by it; click again to reverse.</p>\n"
         "<table class=\"sortable\" id=\"cases\"><thead><tr><th>#</th><th>Case</th>"
         "<th>Outcome</th><th>Start</th><th>Time</th><th>Worker</th></tr></thead><tbody>\n";
  std::size_t number = 0;
  for (const HtmlCase& c : run.cases) {
    out << "<tr>" << cell("n", std::to_string(++number)) << cell("name", c.name)
        << outcome_cell(c.outcome);
    if (ran(c)) {
      out << keyed_cell("n", c.start.count(), case_time_text(c.start))
          << keyed_cell("n", c.time.count(), case_time_text(c.time))
          << cell("n", std::to_string(c.lane + 1));
    } else {
      // The row keeps its six columns for the script, which reads cells by index. The key -1 sorts
      // below a real start or time of 0, so cases that did not run stay together.
      out << keyed_cell("n", -1, "") << keyed_cell("n", -1, "") << keyed_cell("n", 0, "");
    }
    out << "</tr>\n";
  }
  out << "</tbody></table>\n";
}

}  // namespace

// Writes front to back, each section reading only `run`. The script comes last because it looks up
// the tables as soon as it runs, so they must already be in the page.
void write_html_report(std::ostream& out, const HtmlRun& run) {
  write_page_start(out, run);
  write_header(out, run);
  write_failures(out, run);
  write_not_run(out, run);
  write_timeline(out, run);
  write_slowest(out, run);
  write_all_cases(out, run);
  out << "<script>" << kScript << "</script>\n</body>\n</html>\n";
}

// Works on a copy, so the caller's run keeps its own summary and result. It has no tables and
// therefore no script, and it calls write_title() directly to put the unfinished note where a stop
// reason would stand.
void write_html_placeholder(std::ostream& out, const HtmlRun& run, std::size_t cases) {
  HtmlRun unfinished = run;
  unfinished.summary = std::string(kUnfinished);
  unfinished.passed = false;
  write_page_start(out, unfinished);
  write_title(out, unfinished, unfinished_note(cases, run.started_at));
  write_facts(out, unfinished);
  out << "</body>\n</html>\n";
}

std::string shell_words(const std::vector<std::string>& words) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:,+@%";
  std::string out;
  for (const std::string& word : words) {
    // Testing `out` is enough to find the first word, since even an empty word leaves two quotes
    // behind.
    if (!out.empty()) out.push_back(' ');
    // An empty word has no character outside the plain set either, so it needs its own test;
    // unquoted it would vanish from the line.
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) {
      out += word;
      continue;
    }
    out.push_back('\'');
    for (const char ch : word) {
      if (ch == '\'') {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        out += "'\\''";
      } else {
        out.push_back(ch);
      }
    }
    out.push_back('\'');
  }
  return out;
}

}  // namespace casework::report
