// The HTML report's page from records made by hand: what each part says and draws.
#include "html/html_report.hpp"

#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "casework/casework.hpp"

namespace html_report {
namespace {

using namespace casework::report;
using namespace std::chrono_literals;

// Start is counted from the beginning of the run, and lane from 0, so lane 1 is shown as worker 2.
// Message, output and failure reports keep their defaults until a test sets them.
HtmlCase ran(std::string name, HtmlOutcome outcome, std::chrono::nanoseconds start,
             std::chrono::nanoseconds time, std::size_t lane) {
  HtmlCase c;
  c.name = std::move(name);
  c.outcome = outcome;
  c.start = start;
  c.time = time;
  c.lane = lane;
  return c;
}

// Many expected numbers below are worked out from these times, so changing one case means
// reworking the bars, the critical path and the table rows.
HtmlRun two_workers() {
  HtmlRun run;
  run.summary =
      "test result: FAILED. 2 passed; 2 failed; 1 ignored; 0 measured; 0 filtered out; "
      "finished in 1.00s";
  run.program = "suite";
  run.command_line = "suite --test-threads=2";
  run.workers = 2;
  run.wall = 1s;
  // Worker 1 is busy from 0 to 600 ms, worker 2 from 100 to 300 ms and from
  // 700 to 900 ms: some case runs for 800 ms of the second.
  run.cases = {ran("long", HtmlOutcome::passed, 0ms, 600ms, 0),
               ran("short", HtmlOutcome::failed, 100ms, 200ms, 1),
               ran("late", HtmlOutcome::crashed, 700ms, 200ms, 1),
               ran("slow", HtmlOutcome::timed_out, 600ms, 0ms, 0)};
  // An ignored case gets no start, time or lane. It comes last and so is number 5 in the table of
  // every case.
  HtmlCase skipped;
  skipped.name = "skipped";
  skipped.outcome = HtmlOutcome::ignored;
  run.cases.push_back(skipped);
  // Index 1 is "short". The angle brackets in its message let the failure test see that messages
  // are escaped.
  run.cases[1].message = "left <> right";
  run.cases[1].output = "printed\n";
  run.cases[1].failure_reports = "\nthread 'short' failed\n";
  return run;
}

std::string page(const HtmlRun& run) {
  std::ostringstream out;
  write_html_report(out, run);
  return out.str();
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TC(bars_stand_in_the_lane_of_their_worker_from_their_start_to_their_end) {
  const std::string text = page(two_workers());
  // 1000 pixels for the second, from x = 90.
  casework::soft::contains(text,
                           "<rect class=\"bar p\" x=\"90\" y=\"28\" width=\"600\" height=\"16\">"
                           "<title>long: passed, 0.600s from 0.000s</title></rect>");
  // One millisecond is one pixel here: a start at 100 ms gives x = 90 + 100 = 190, and 200 ms give
  // a width of 200. The second lane lies 20 pixels below the first, at y = 48.
  casework::soft::contains(text,
                           "<rect class=\"bar f\" x=\"190\" y=\"48\" width=\"200\" height=\"16\">"
                           "<title>short: failed, 0.200s from 0.100s</title></rect>");
  // "late" starts at 700 ms, so x = 90 + 700 = 790, in the same lane as "short".
  casework::soft::contains(text, "<rect class=\"bar c\" x=\"790\" y=\"48\" width=\"200\"");
  // A case of no length is still drawn, in a cell that counts it.
  casework::soft::contains(text,
                           "<rect class=\"cell t\" x=\"690\" y=\"28\" width=\"2\" height=\"16\" "
                           "data-cases=\"1\"><title>slow: timed out, 0.000s from 0.600s</title>");
  casework::soft::eq(count(text, "<text class=\"label\" x=\"4\""), 2u);  // two lanes
  casework::soft::eq(count(text, "skipped"), 1u);  // in the table of every case only
  casework::soft::contains(text, ">passed (1)</text>");
  casework::soft::contains(text, ">timed out (1)</text>");
}

// A bar two pixels wide is drawn as a bar; a narrower one goes into a cell.
TC(a_bar_of_two_pixels_is_drawn_and_a_narrower_one_gathered) {
  HtmlRun run;
  run.program = "edge";
  run.wall = 1s;  // a millisecond a pixel
  // 2 ms make exactly 2 pixels and stay a bar, so the limit itself belongs to the bars. 1999 us
  // make 1.999 pixels and go into a cell.
  run.cases = {ran("two_pixels", HtmlOutcome::passed, 100ms, 2ms, 0),
               ran("just_under", HtmlOutcome::failed, 500ms, 1999us, 0)};
  const std::string text = page(run);
  casework::soft::eq(count(text, "<rect class=\"bar "), 1u);
  casework::soft::contains(text,
                           "<rect class=\"bar p\" x=\"190\" y=\"28\" width=\"2\" height=\"16\">"
                           "<title>two_pixels: passed, 0.002s from 0.100s</title></rect>");
  // The cell is 2 pixels wide whatever the case's length. A start at 500 ms puts its left edge at
  // x = 90 + 500 = 590.
  casework::soft::eq(count(text, "<rect class=\"cell "), 1u);
  casework::soft::contains(text,
                           "<rect class=\"cell f\" x=\"590\" y=\"28\" width=\"2\" height=\"16\" "
                           "data-cases=\"1\"><title>just_under: failed");
}

TC(ticks_fall_on_round_times_across_the_run) {
  HtmlRun run = two_workers();
  std::string text = page(run);
  for (const char* label : {">0 ms<", ">100 ms<", ">500 ms<", ">1000 ms<"}) {
    casework::soft::contains(text, label);
  }
  // A tick every 100 ms from 0 to 1000 ms, both ends included, makes 11 lines.
  casework::soft::eq(count(text, "<line class=\"grid\""), 11u);
  run.wall = 42s;
  // The ticks depend on the wall time alone, so they are drawn for a run with no cases too.
  run.cases.clear();
  text = page(run);
  casework::soft::contains(text, ">40 s<");
  // Ticks from 0 to 40 s make 9 lines. The next would be at 45 s, past the end of the run at 42 s.
  casework::soft::eq(count(text, "<line class=\"grid\""), 9u);  // every 5 s
  run.wall = 3500us;
  text = page(run);
  // A run this short is labelled in microseconds. The two escaped bytes are the micro sign in
  // UTF-8.
  casework::soft::contains(text, ">3500 \xC2\xB5s<");
}

TC(the_critical_path_is_told_in_words) {
  const std::string text = page(two_workers());
  // Time with several cases running counts once: "short" lies within "long", so 600 ms and the 200
  // ms of "late" make 800 ms.
  casework::soft::contains(text,
                           "<p>At least one case was running for 0.800s of the run's 1.000s "
                           "(80.0%); the rest of the time went to the harness alone.</p>");
  casework::soft::contains(text,
                           "<p>The longest case, <code>long</code>, ran for 0.600s: 60.0% of the "
                           "run.</p>");
  // The times add up to 600 + 200 + 200 + 0 = 1000 ms, or 500 ms for each of 2 workers. The
  // longest case alone needs 600 ms, and the larger of the two is the bound.
  casework::soft::contains(text,
                           "<p>The cases ran for 1.000s in all; on 2 workers no order of them ends "
                           "before 0.600s (the longest case).</p>");
}

TC(failures_come_first_with_their_message_and_output) {
  const std::string text = page(two_workers());
  // The heading counts the failed, the crashed and the timed out case, which makes 3. It comes
  // from the records and not from the summary line, whose text says 2.
  const auto failures = text.find("<h2>Failures (3)</h2>");
  casework::ne(failures, std::string::npos);
  casework::soft::lt(failures, text.find("<h2>Timeline</h2>"));
  casework::soft::contains(
      text,
      "<details class=\"failure\" open><summary><span class=\"o f\">failed</span>"
      " short (0.200s)</summary>\n<h3>Message</h3><pre>left &lt;&gt; right</pre>\n"
      "<h3>Failure report</h3><pre>\nthread 'short' failed\n</pre>\n"
      "<h3>Captured output</h3><pre>printed\n</pre>\n</details>");
}

TC(cases_too_short_to_see_are_gathered_per_lane_and_counted) {
  HtmlRun run;
  run.summary = "test result: ok.";
  run.program = "wide";
  run.workers = 2;
  run.wall = 10s;
  for (int i = 0; i < 20000; ++i) {
    // The integer division gives two neighbouring cases the same start, one in each lane, so each
    // lane gets a case every millisecond. At 10 ms a pixel, a case of 100 us is a hundredth of a
    // pixel wide.
    run.cases.push_back(
        ran("case_" + std::to_string(i), i == 777 ? HtmlOutcome::failed : HtmlOutcome::passed,
            std::chrono::milliseconds(i / 2), 100us, static_cast<std::size_t>(i % 2)));
  }
  const std::string text = page(run);
  // 10 s over 1000 pixels: 500 cells of two pixels per lane, each with 20 cases.
  casework::soft::eq(count(text, "<rect class=\"cell "), 1000u);
  casework::soft::eq(count(text, "<rect class=\"bar "), 0u);
  // 1000 cells of 20 cases make 20000, so no case is lost or counted twice. A cell spans 2 pixels,
  // or 20 ms, and one case starts in each of them.
  casework::soft::eq(count(text, " data-cases=\"20\""), 1000u);
  // The cell that holds the failed case takes its colour.
  casework::soft::eq(count(text, "<rect class=\"cell f\""), 1u);
  // This is the cell of case 777, which starts at 388 ms in the second lane. Its 20 cases of 100
  // us add up to 2 ms.
  casework::soft::contains(text,
                           "<title>20 cases, 0.002s in all: 19 passed, 1 failed; the longest: ");
}

TC(header_tells_the_run) {
  HtmlRun run = two_workers();
  run.shuffle_seed = 7;
  run.host = "build-<1>";
  // Nanoseconds since 1970. The page shows whole seconds, so the .123456789 is dropped and
  // 22:13:20 remains.
  run.started_at = 1'700'000'000'123'456'789ULL;
  run.stopped = "failed to spawn thread to run test: no";
  const std::string text = page(run);
  casework::soft::contains(text, "<p class=\"summary bad\">test result: FAILED. 2 passed;");
  casework::soft::contains(
      text,
      "<p class=\"stopped\">The run stopped early: failed to spawn thread to run "
      "test: no</p>\n<dl>\n<dt>Program</dt><dd>suite</dd>\n"
      "<dt>Command line</dt><dd>suite --test-threads=2</dd>\n"
      "<dt>Shuffle seed</dt><dd>7</dd>\n<dt>Workers</dt><dd>2</dd>\n"
      "<dt>Host</dt><dd>build-&lt;1&gt;</dd>\n"
      "<dt>Started</dt><dd>2023-11-14T22:13:20Z</dd>\n</dl>");
  // The seed is optional. Without one its row is left out altogether, not shown empty.
  run.shuffle_seed.reset();
  casework::soft::eq(page(run).find("Shuffle seed"), std::string::npos);
}

// The page that stands in for the report while the run is on: what is known
// at the run's start and that the run did not finish; no case, no script.
TC(placeholder_says_the_run_did_not_finish) {
  HtmlRun run;
  run.program = "suite<1>";
  run.command_line = "suite<1> --test-threads=2";
  run.workers = 2;
  run.host = "build-host";
  run.started_at = 1'700'000'000'123'456'789ULL;
  run.summary = "test result: ok. ignored";  // a placeholder has no result
  run.cases = two_workers().cases;           // nor cases
  std::ostringstream out;
  // The number of cases in the sentence is an argument of its own, as the records in the run are
  // not used.
  write_html_placeholder(out, run, 5);
  const std::string text = out.str();
  casework::soft::starts_with(text, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n");
  casework::soft::contains(text, "<title>suite&lt;1&gt;: test report</title>\n<style>");
  // The expected text runs from the end of the head to the end of the page, so anything added to
  // the body shows up here.
  casework::soft::contains(
      text,
      "</head>\n<body>\n<h1>suite&lt;1&gt;</h1>\n"
      "<p class=\"summary bad\">the run did not finish</p>\n"
      "<p class=\"stopped\">The run of 5 cases started at 2023-11-14T22:13:20Z and did not "
      "finish: its process was stopped or killed before it wrote the report of its cases.</p>\n"
      "<dl>\n<dt>Program</dt><dd>suite&lt;1&gt;</dd>\n"
      "<dt>Command line</dt><dd>suite&lt;1&gt; --test-threads=2</dd>\n"
      "<dt>Workers</dt><dd>2</dd>\n<dt>Host</dt><dd>build-host</dd>\n"
      "<dt>Started</dt><dd>2023-11-14T22:13:20Z</dd>\n</dl>\n</body>\n</html>\n");
  casework::soft::eq(text.find("<script"), std::string::npos);
  // "long" is the name of one of the cases handed over, so finding it would mean that the records
  // had reached the page.
  casework::soft::eq(text.find("long"), std::string::npos);
}

TC(the_table_of_every_case_sorts_by_keys) {
  const std::string text = page(two_workers());
  // The cells are the case's number from 1, outcome, start, time and worker. The keys hold plain
  // numbers, here nanoseconds, so that sorting does not depend on the text shown: 0.100s has the
  // key 100000000.
  casework::soft::contains(
      text,
      "<tr><td class=\"n\">2</td><td class=\"name\">short</td>"
      "<td class=\"o f\" data-k=\"1\">failed</td>"
      "<td class=\"n\" data-k=\"100000000\">0.100s</td>"
      "<td class=\"n\" data-k=\"200000000\">0.200s</td><td class=\"n\">2</td></tr>");
  casework::soft::contains(text,
                           "<tr><td class=\"n\">5</td><td class=\"name\">skipped</td>"
                           "<td class=\"o i\" data-k=\"4\">ignored</td>");
  casework::soft::eq(count(text, "<script>"), 1u);
  casework::soft::eq(count(text, "<table class=\"sortable\""), 2u);
}

TC(a_case_never_started_is_not_run_with_why_and_neither_a_failure_nor_a_bar) {
  HtmlRun run = two_workers();
  casework::soft::eq(page(run).find("Not run"), std::string::npos);  // every case started
  // Start, time and lane are all zero. A case of no length would still get a cell, as "slow" does,
  // so only the outcome keeps this one out of the timeline.
  HtmlCase never = ran("never", HtmlOutcome::not_run, 0ms, 0ms, 0);
  never.message = "the case was not run: stopped <now>";
  run.cases.push_back(never);
  // This one has no message, so its list entry is the bare name with no colon after it.
  HtmlCase unstarted = ran("unstarted", HtmlOutcome::not_run, 0ms, 0ms, 0);
  run.cases.push_back(unstarted);
  const std::string text = page(run);
  casework::soft::contains(text, "<h2>Failures (3)</h2>");
  casework::soft::contains(
      text,
      "<h2>Not run (2)</h2>\n<ul class=\"not-run\">\n"
      "<li><code>never</code>: the case was not run: stopped &lt;now&gt;</li>\n"
      "<li><code>unstarted</code></li>\n</ul>\n");
  casework::soft::eq(text.find("<title>never:"), std::string::npos);  // no bar, in no cell
  // Start, time and worker are left blank. Their keys of -1, -1 and 0 lie below those of a case
  // that ran, whose times start at 0 and workers at 1.
  casework::soft::contains(text,
                           "<tr><td class=\"n\">6</td><td class=\"name\">never</td>"
                           "<td class=\"o n\" data-k=\"3\">not run</td>"
                           "<td class=\"n\" data-k=\"-1\"></td><td class=\"n\" data-k=\"-1\"></td>"
                           "<td class=\"n\" data-k=\"0\"></td></tr>");
  casework::soft::eq(count(text, "never"), 2u);  // the not-run list and the table
}

TC(shell_words_quote_what_a_shell_would_split_or_expand) {
  casework::soft::eq(shell_words({"suite", "--test-threads=2", "a/b.c"}),
                     "suite --test-threads=2 a/b.c");
  // An empty word becomes a pair of quotes, or it would vanish from the line. A single quote
  // cannot stand inside single quotes, so the quoting is closed, an escaped quote is written and
  // the quoting is opened again.
  casework::soft::eq(shell_words({"suite", "two words", "", "it's", "$HOME"}),
                     "suite 'two words' '' 'it'\\''s' '$HOME'");
}

}  // namespace
}  // namespace html_report
