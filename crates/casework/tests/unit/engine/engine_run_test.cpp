// EngineRun: the marker, status and report files on a real file system, and the shard it keeps.
#include "engine/engine_run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "casework/casework.hpp"
#include "support/scratch_dir.hpp"

namespace engine_run {
namespace {

using namespace casework::engine;
using casework::Case;
using casework::CompletedCase;
using casework::FakeClock;
using casework::FakeEnvironment;
using casework::Reporter;
using casework::Tally;
namespace cli = casework::cli;
namespace report = casework::report;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Values = std::map<std::string, std::string, std::less<>>;

// A fresh folder of the case's own, named casework_engine_ and a number.
class ScratchDir : public casework::testing::ScratchDir {
 public:
  // The prefix makes the folders of these tests recognisable.
  ScratchDir() : casework::testing::ScratchDir("casework_engine_") {}
  // Returns a string because the paths are passed on as values of environment settings.
  [[nodiscard]] std::string path(const char* name) const { return (dir() / name).string(); }
};

// Stops the case unless the run started.
void expect_started(const std::expected<void, std::string>& started) {
  // The message is built on success too, so error() is called only when there is one; on a result
  // that holds a value it would be undefined behaviour.
  casework::check(started.has_value(), "start_run: " + (started ? std::string() : started.error()));
}

// A soft check, so that the checks on the files that follow a finish still run and report.
void expect_finished(const std::expected<void, std::string>& end) {
  casework::soft::check(end.has_value(), "finish: " + (end ? std::string() : end.error()));
}

// Binary mode keeps line ends as they are on disk, so comparisons hold on every platform. A
// missing file reads as an empty string.
std::string read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole sequence of calls must be harmless without settings, so that a caller need not ask
// first which files are wanted.
TC(without_settings_nothing_is_touched_and_nothing_fails) {
  const ScratchDir scratch;
  FakeEnvironment env;
  EngineRun run(env, "prog");
  cli::Selection selection;
  expect_started(run.start_run(selection));
  FakeClock clock(0);
  // No XML_OUTPUT_FILE, hence no reporter: callers have to test for null.
  casework::soft::eq(run.report_reporter(selection.cases, clock).get(), nullptr);
  run.write_report();
  expect_finished(run.finish());
  casework::soft::check(fs::is_empty(scratch.dir()), "a file was written");
}

// The marker tells an outside observer whether the program got to its normal end, so its life is
// tied to the constructor and finish().
TC(premature_exit_file_exists_from_start_to_a_normal_end) {
  const ScratchDir scratch;
  const std::string marker = scratch.path("premature");
  FakeEnvironment env(Values{{"TEST_PREMATURE_EXIT_FILE", marker}});
  {
    // The constructor alone creates the marker; no run has been started yet.
    EngineRun run(env, "prog");
    casework::soft::check(fs::exists(marker), "no marker while the run is on");
    // A normal end is finish(), which removes the file.
    expect_finished(run.finish());
    casework::soft::check(!fs::exists(marker), "the marker is left after a normal end");
  }
  {
    // An invocation that never ends normally leaves it behind.
    EngineRun run(env, "prog");
  }
  // The destructor must leave the marker alone. If it removed the file, an invocation that gave up
  // without finish() would look like a normal end.
  casework::soft::check(fs::exists(marker), "no marker after an invocation that did not end");
}

// Two runs share one path: the first has to create the file, the second only to renew its time.
TC(shard_status_file_is_created_or_touched_when_a_run_starts) {
  const ScratchDir scratch;
  const std::string status = scratch.path("status");
  FakeEnvironment env(Values{{"TEST_SHARD_STATUS_FILE", status}});
  EngineRun first(env, "prog");
  casework::soft::check(!fs::exists(status), "touched before a run");  // only a run touches it
  // An empty selection is enough, since touching the file does not depend on there being cases.
  cli::Selection selection;
  expect_started(first.start_run(selection));
  casework::check(fs::exists(status), "not touched when the run started");
  {
    // Content of its own shows whether the second run truncates the file when it touches it.
    std::ofstream keep(status, std::ios::binary);
    keep << "kept";
  }
  // The time is set back an hour because two touches in quick succession could carry the same time
  // stamp. The check below asks for only 30 minutes of progress, which leaves room for coarse or
  // slightly different clocks.
  const auto old_time = fs::file_time_type::clock::now() - 1h;
  fs::last_write_time(status, old_time);
  EngineRun second(env, "prog");
  expect_started(second.start_run(selection));
  casework::soft::eq(read(status), "kept");
  casework::soft::gt(fs::last_write_time(status), old_time + 30min);
  expect_finished(second.finish());
}

// start_run changes the selection it is given: it removes the cases of other shards and adds their
// number to filtered_out.
TC(shard_keeps_its_cases_and_counts_the_others_filtered_out) {
  const ScratchDir scratch;
  Case a;
  a.name = "a";
  Case b;
  b.name = "b";
  Case c;
  c.name = "c";
  // Shards are counted from 0, so index 1 is the second and last of the two.
  FakeEnvironment env(Values{{"TEST_SHARD_INDEX", "1"}, {"TEST_TOTAL_SHARDS", "2"}});
  EngineRun run(env, "prog");
  // The cases are out of name order on purpose. By position in this list, index 1 would be a;
  // numbered by name, a is 0, b is 1 and c is 2, and of these only b falls to shard 1 of 2.
  cli::Selection selection{{{&c, false}, {&a, false}, {&b, false}}, 4};
  expect_started(run.start_run(selection));
  // Stops the case on a wrong size before the first element is read.
  casework::size_is(selection.cases, 1);
  casework::soft::eq(selection.cases[0].desc, &b);
  // The 4 filtered out before plus the 2 cases left to the other shard.
  casework::soft::eq(selection.filtered_out, 6U);

  // With 2 shards the valid indexes are 0 and 1, so 2 is just out of range.
  FakeEnvironment bad(Values{{"TEST_SHARD_INDEX", "2"}, {"TEST_TOTAL_SHARDS", "2"}});
  EngineRun refused(bad, "prog");
  // A bad shard setting fails start_run itself, unlike a file that cannot be written, which is
  // held back until finish().
  const auto started = refused.start_run(selection);
  casework::check(!started, "the shard was accepted");
  casework::soft::eq(started.error(),
                     "TEST_SHARD_INDEX is `2`, should be a number below TEST_TOTAL_SHARDS (2).");
}

// Takes the report through its steps: start the run, get the reporter, feed it events, then write.
// The reporter only gathers; write_report() brings the document to disk.
TC(report_file_holds_the_document_of_the_run) {
  const ScratchDir scratch;
  const std::string report = scratch.path("report.xml");
  Case a;
  a.name = "a";
  FakeEnvironment env(Values{{"XML_OUTPUT_FILE", report}});
  // The report names the program "prog": the folder and the .exe ending are dropped.
  EngineRun run(env, "dir/prog.exe");
  cli::Selection selection{{{&a, false}}, 0};
  expect_started(run.start_run(selection));
  FakeClock clock(0);
  auto reporter = run.report_reporter(selection.cases, clock);
  // Must stop here, as the reporter is dereferenced from the next line on.
  casework::check(reporter != nullptr, "no report reporter");
  reporter->run_start({});
  // No elapsed time is set, which the document shows as time="0.000000".
  CompletedCase done;
  done.desc = &a;
  reporter->case_result(done);
  reporter->run_finish(Tally{});
  casework::soft::check(!fs::exists(report),
                        "written before the end");  // written when the run has finished
  // Has to come after run_finish and before finish(), which returns the failures of writing too.
  run.write_report();
  expect_finished(run.finish());
  const std::string document = read(report);
  casework::soft::starts_with(
      document, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"prog\"");
  casework::soft::contains(document,
                           "    <testcase name=\"a\" classname=\"prog\" time=\"0.000000\"/>\n");
}

// A stopped run must still give a full page: the results so far, the reason for stopping, and the
// cases that never ran.
TC(html_report_is_written_also_for_a_run_that_stopped) {
  const ScratchDir scratch;
  const std::string page = scratch.path("report.html");
  Case a;
  a.name = "a";
  Case b;
  b.name = "b <unstarted>";
  FakeEnvironment env(Values{{"CASEWORK_REPORT_HTML", page}});
  // The arguments do not include the program name. The second one contains a space, so the page's
  // command line puts it in single quotes.
  const std::vector<std::string> arguments{"--test-threads=2", "two words"};
  EngineRun run(env, "dir/prog.exe", arguments);
  cli::Selection selection{{{&a, false}, {&b, false}}, 0};
  expect_started(run.start_run(selection));
  // Nanoseconds since the Unix epoch: 1,700,000,000 seconds are 2023-11-14T22:13:20Z, the start
  // time expected below.
  FakeClock clock(1'700'000'000'000'000'000ULL);
  // The two reports are independent: the HTML setting alone gives no XML reporter.
  casework::soft::eq(run.report_reporter(selection.cases, clock).get(), nullptr);
  // A plain pointer that the test does not delete; the run keeps the reporter and writes its page
  // later.
  report::HtmlReporter* html = run.html_reporter(selection.cases, clock, 2);
  casework::check(html != nullptr, "no HTML reporter");
  html->run_start({});
  // Only a gets a result. The page must list b from the selection and show it as "not run".
  CompletedCase done;
  done.desc = &a;
  done.elapsed = 5ms;
  html->case_result(done);
  Tally tally;
  // The total of 2 exceeds the 1 passed because b never ran. With no failure counted, the summary
  // line still says ok, and the separate "stopped" line carries the bad news.
  tally.total = 2;
  tally.passed = 1;
  // Takes the place of run_finish at the end of the events.
  html->run_stopped(tally, "failed to spawn thread to run test: no threads");
  casework::soft::check(!fs::exists(page),
                        "written before the end");  // written with the report file, at the end
  run.write_report();
  expect_finished(run.finish());
  const std::string text = read(page);
  // The name of b contains angle brackets, which must arrive escaped as &lt; and &gt; or the
  // browser would take them for a tag.
  for (const char* part :
       {"<p class=\"summary ok\">test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 "
        "filtered out; finished in 0.00s</p>",
        "<p class=\"stopped\">The run stopped early: failed to spawn thread to run test: no "
        "threads</p>",
        "<dt>Command line</dt><dd>prog --test-threads=2 'two words'</dd>",
        "<dt>Workers</dt><dd>2</dd>", "<dt>Started</dt><dd>2023-11-14T22:13:20Z</dd>",
        "<td class=\"name\">a</td><td class=\"o p\" data-k=\"5\">passed</td>",
        "<td class=\"name\">b &lt;unstarted&gt;</td><td class=\"o n\" data-k=\"3\">not run</td>"}) {
    casework::soft::contains(text, part);
  }
}

// From the start of a run to its end an earlier run's files are gone: the
// placeholders stand in for the reports until write_report() replaces them,
// each whole, with nothing left beside them.
TC(placeholders_stand_from_the_runs_start_until_its_reports) {
  const ScratchDir scratch;
  const std::string report = scratch.path("report.xml");
  const std::string page = scratch.path("report.html");
  // Old reports are put in place first, so the test can tell a replaced file from one left as it
  // was.
  for (const std::string& earlier : {report, page}) {
    std::ofstream(earlier, std::ios::binary) << "an earlier run's report";
  }
  Case a;
  a.name = "a";
  FakeEnvironment env(Values{{"XML_OUTPUT_FILE", report}, {"CASEWORK_REPORT_HTML", page}});
  EngineRun run(env, "dir/prog.exe", std::vector<std::string>{"--exact"});
  cli::Selection selection{{{&a, false}}, 0};
  expect_started(run.start_run(selection));
  FakeClock clock(1'700'000'000'000'000'000ULL);
  // Both reporters are requested before the placeholders are written, and the same clock gives the
  // start time to all of them.
  auto reporter = run.report_reporter(selection.cases, clock);
  report::HtmlReporter* html = run.html_reporter(selection.cases, clock, 3);
  casework::check(reporter != nullptr && html != nullptr, "no reporters");
  // Called before any case runs, so a process that is killed leaves a file that says so. The count
  // of 1 makes the note say "1 case".
  run.write_placeholders(selection.cases.size(), clock, 3);
  // Both formats carry the same sentence, as an error element in the XML and as a paragraph in the
  // page.
  const std::string note =
      "The run of 1 case started at 2023-11-14T22:13:20Z and did not finish: its process was "
      "stopped or killed before it wrote the report of its cases.";
  casework::soft::contains(read(report),
                           "<error message=\"the run did not finish\" type=\"unfinished\">" + note);
  casework::soft::contains(read(page),
                           "<p class=\"summary bad\">the run did not finish</p>\n"
                           "<p class=\"stopped\">" +
                               note + "</p>\n");
  // The placeholder page already names the command line and the 3 workers, so an unfinished run
  // can be identified.
  casework::soft::contains(read(page),
                           "<dt>Command line</dt><dd>prog --exact</dd>\n"
                           "<dt>Workers</dt><dd>3</dd>\n");
  // Both reporters get the same events through their common base class.
  for (Reporter* each : {static_cast<Reporter*>(reporter.get()), static_cast<Reporter*>(html)}) {
    each->run_start({});
    // This result goes out of scope before write_report(), so the reporters must have taken what
    // they need from it by then.
    CompletedCase done;
    done.desc = &a;
    each->case_result(done);
    Tally tally;
    tally.total = 1;
    tally.passed = 1;
    each->run_finish(tally);
  }
  run.write_report();
  expect_finished(run.finish());
  casework::soft::contains(read(report),
                           "    <testcase name=\"a\" classname=\"prog\" time=\"0.000000\"/>\n");
  // The closing tag at the very end shows that the page was written whole.
  casework::soft::ends_with(read(page), "</html>\n");
  casework::soft::contains(read(page), "<p class=\"summary ok\">test result: ok. 1 passed;");
  // Exactly two names may remain: a temporary file left by the replacement would show up as a
  // third. They are sorted because a directory iterator gives no fixed order.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.dir())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  casework::soft::eq(names, (std::vector<std::string>{"report.html", "report.xml"}));
}

// A folder at a file's path: nothing is written into it, and the failure is
// an output error with the system's reason.
TC(a_folder_at_a_files_path_is_an_output_error) {
  const ScratchDir scratch;
  const std::string folder = scratch.path("folder");
  fs::create_directory(folder);
  // The wording differs between platforms, so the expected reason is taken from the standard
  // library and not spelled out.
  const std::string reason = std::make_error_code(std::errc::is_a_directory).message();
  struct FileCase {
    const char* setting;
    const char* what;
  };
  // One setting at a time, so that each error can come from one file only. The verb depends on the
  // file: the marker is created, the status file touched and the reports written.
  for (const FileCase& c : {FileCase{"TEST_PREMATURE_EXIT_FILE", "cannot create"},
                            FileCase{"TEST_SHARD_STATUS_FILE", "cannot touch"},
                            FileCase{"XML_OUTPUT_FILE", "cannot write"},
                            FileCase{"CASEWORK_REPORT_HTML", "cannot write"}}) {
    casework::context note(c.setting);
    FakeEnvironment env(Values{{c.setting, folder}});
    EngineRun run(env, "prog");
    cli::Selection selection;
    // The run starts although its file is unusable; such a failure must not keep the cases from
    // running.
    expect_started(run.start_run(selection));
    FakeClock clock(0);
    // The marker and status rows set no report, so both reporters are null there, and each report
    // row gives only one of them. Hence the checks before use.
    auto reporter = run.report_reporter(selection.cases, clock);
    report::HtmlReporter* html = run.html_reporter(selection.cases, clock, 1);
    // For a report setting the placeholder meets the folder first and write_report() meets it
    // again, yet finish() gives a single message.
    run.write_placeholders(0, clock, 1);
    if (reporter) {
      reporter->run_start({});
      reporter->run_finish(Tally{});
    }
    if (html != nullptr) {
      html->run_start({});
      html->run_finish(Tally{});
    }
    run.write_report();
    const auto end = run.finish();
    casework::check(!end.has_value(), "finish() reports no failure");
    // Compared in full: verb, setting, path and reason, with nothing added by a second failure.
    casework::soft::eq(end.error(),
                       std::string(c.what) + " " + c.setting + " " + folder + ": " + reason);
    // The folder must also be empty, so no temporary file may have been put inside it.
    casework::soft::check(fs::is_directory(folder) && fs::is_empty(folder),
                          "the folder was changed");
  }
  casework::soft::eq(fs::directory_iterator(scratch.dir())->path().filename(), fs::path("folder"));
}

// Each file in a folder that does not exist: the failure is kept, the run goes
// on, and finish() returns the first failure.
TC(files_that_cannot_be_written_are_output_errors) {
  const ScratchDir scratch;
  // Never created, so opening a file below it fails. The run must not create the folder on its
  // own.
  const std::string missing = scratch.path("no_such_dir");
  struct FileCase {
    const char* setting;
    const char* what;
  };
  for (const FileCase& c : {FileCase{"TEST_PREMATURE_EXIT_FILE", "cannot create"},
                            FileCase{"TEST_SHARD_STATUS_FILE", "cannot touch"},
                            FileCase{"XML_OUTPUT_FILE", "cannot write"},
                            FileCase{"CASEWORK_REPORT_HTML", "cannot write"}}) {
    casework::context note(c.setting);
    const std::string file = (fs::path(missing) / "f").string();
    FakeEnvironment env(Values{{c.setting, file}});
    EngineRun run(env, "prog");
    cli::Selection selection;
    // As with a folder in the way, the failure waits for finish() and the start succeeds.
    expect_started(run.start_run(selection));
    FakeClock clock(0);
    auto reporter = run.report_reporter(selection.cases, clock);
    if (reporter) {
      reporter->run_start({});
      reporter->run_finish(Tally{});
    }
    if (auto* html = run.html_reporter(selection.cases, clock, 1)) {
      html->run_start({});
      html->run_finish(Tally{});
    }
    run.write_report();
    const auto end = run.finish();
    casework::check(!end.has_value(), "finish() reports no failure");
    // Only the part before the system's reason is fixed, so the test checks this prefix and then
    // that something follows it.
    const std::string head = std::string(c.what) + " " + c.setting + " " + file + ": ";
    casework::soft::starts_with(end.error(), head);
    casework::soft::gt(end.error().size(), head.size());  // the system's reason follows
  }
  // The first failure is the one reported.
  FakeEnvironment both(
      Values{{"TEST_PREMATURE_EXIT_FILE", missing + "/a"}, {"XML_OUTPUT_FILE", missing + "/b"}});
  // The marker fails here, in the constructor, long before write_report() tries the XML file. That
  // makes it the first failure and the one expected below.
  EngineRun run(both, "prog");
  cli::Selection selection;
  expect_started(run.start_run(selection));
  FakeClock clock(0);
  auto reporter = run.report_reporter(selection.cases, clock);
  // Not null, because XML_OUTPUT_FILE is set: a path that cannot be written still gives a
  // reporter.
  reporter->run_start({});
  reporter->run_finish(Tally{});
  run.write_report();
  const auto end = run.finish();
  casework::check(!end.has_value(), "finish() reports no failure");
  casework::soft::starts_with(end.error(), "cannot create TEST_PREMATURE_EXIT_FILE");
}

}  // namespace
}  // namespace engine_run
