// PageFile: the HTML page of CASEWORK_REPORT_HTML on a real file system, its placeholder and the
// failures it gives the run to keep.
#include "run/page_file.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "casework/casework.hpp"
#include "support/scratch_dir.hpp"

namespace page_file {
namespace {

using casework::Case;
using casework::CompletedCase;
using casework::FakeClock;
using casework::FakeEnvironment;
using casework::Tally;
using casework::run::PageFile;
namespace report = casework::report;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Values = std::map<std::string, std::string, std::less<>>;

// A fresh folder of the case's own, named casework_page_ and a number.
struct ScratchDir : casework::testing::ScratchDir {
  ScratchDir() : casework::testing::ScratchDir("casework_page_") {}
};

// The path of `name` in `scratch`.
std::string in(const ScratchDir& scratch, const char* name) {
  return (scratch.dir() / name).string();
}

// The page of a run of `env` by "dir/prog.exe" with `arguments`, whose
// failures go to `failures`.
PageFile page_of(const FakeEnvironment& env, std::vector<std::string>& failures,
                 const std::vector<std::string>& arguments = {}) {
  return PageFile(env, "dir/prog.exe", arguments,
                  [&failures](std::string failure) { failures.push_back(std::move(failure)); });
}

// The file's bytes are read and written through streams that a program
// started meanwhile (by another case of this program) does not inherit: "N",
// which other systems pass over. On Windows one that held the page open would
// keep it from being replaced.
std::string read(const std::string& file) {
  std::string text;
  std::FILE* in = std::fopen(file.c_str(), "rbN");
  if (in == nullptr) return text;
  std::array<char, 4096> buffer{};
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
    text.append(buffer.data(), got);
  }
  std::fclose(in);
  return text;
}

void write_file(const std::string& file, std::string_view text) {
  std::FILE* out = std::fopen(file.c_str(), "wbN");
  casework::check(out != nullptr, "cannot write " + file);
  casework::soft::eq(std::fwrite(text.data(), 1, text.size(), out), text.size());
  std::fclose(out);
}

// How many entries the scratch folder holds.
std::ptrdiff_t entries(const ScratchDir& scratch) {
  return std::distance(fs::directory_iterator(scratch.dir()), fs::directory_iterator());
}

TC(without_the_setting_nothing_is_written_and_nothing_fails) {
  const ScratchDir scratch;
  FakeEnvironment env;
  std::vector<std::string> failures;
  PageFile page = page_of(env, failures);
  FakeClock clock(0);
  casework::soft::eq(page.reporter({}, clock, 1), nullptr);
  page.write_placeholder(0, clock.unix_nanos(), 1);
  page.write();
  casework::soft::eq(failures, std::vector<std::string>{});
  casework::soft::check(fs::is_empty(scratch.dir()), "a file was written");
}

TC(the_page_is_written_also_for_a_run_that_stopped) {
  const ScratchDir scratch;
  const std::string file = in(scratch, "report.html");
  Case a;
  a.name = "a";
  Case b;
  b.name = "b <unstarted>";
  FakeEnvironment env(Values{{"CASEWORK_REPORT_HTML", file}});
  std::vector<std::string> failures;
  PageFile page = page_of(env, failures, {"--test-threads=2", "two words"});
  const std::vector<casework::SelectedCase> cases{{&a, false}, {&b, false}};
  FakeClock clock(1'700'000'000'000'000'000ULL);
  report::HtmlReporter* html = page.reporter(cases, clock, 2);
  casework::check(html != nullptr, "no HTML reporter");
  html->run_start({});
  CompletedCase done;
  done.desc = &a;
  done.elapsed = 5ms;
  html->case_result(done);
  Tally tally;
  tally.total = 2;
  tally.passed = 1;
  html->run_stopped(tally, "failed to spawn thread to run test: no threads");
  casework::soft::check(!fs::exists(file), "written before the end");  // write() writes it
  page.write();
  casework::soft::eq(failures, std::vector<std::string>{});
  const std::string text = read(file);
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

// From the start of a run to its end an earlier run's page is gone: the
// placeholder stands in for the page until write() replaces it, whole, with
// nothing left beside it.
TC(the_placeholder_stands_from_the_runs_start_until_the_page) {
  const ScratchDir scratch;
  const std::string file = in(scratch, "report.html");
  write_file(file, "an earlier run's report");
  Case a;
  a.name = "a";
  FakeEnvironment env(Values{{"CASEWORK_REPORT_HTML", file}});
  std::vector<std::string> failures;
  PageFile page = page_of(env, failures, {"--exact"});
  const std::vector<casework::SelectedCase> cases{{&a, false}};
  FakeClock clock(1'700'000'000'000'000'000ULL);
  report::HtmlReporter* html = page.reporter(cases, clock, 3);
  casework::check(html != nullptr, "no HTML reporter");
  page.write_placeholder(cases.size(), clock.unix_nanos(), 3);
  casework::soft::contains(read(file),
                           "<p class=\"summary bad\">the run did not finish</p>\n"
                           "<p class=\"stopped\">The run of 1 case started at 2023-11-14T22:13:20Z "
                           "and did not finish: its process was stopped or killed before it wrote "
                           "the report of its cases.</p>\n");
  casework::soft::contains(read(file),
                           "<dt>Command line</dt><dd>prog --exact</dd>\n"
                           "<dt>Workers</dt><dd>3</dd>\n");
  // Before the reporter has built the page, the placeholder stays.
  page.write();
  casework::soft::contains(read(file), "<p class=\"summary bad\">the run did not finish</p>\n");
  Tally tally;
  tally.total = tally.passed = 1;
  html->run_start({});
  html->case_result(CompletedCase{.desc = &a});
  html->run_finish(tally);
  page.write();
  casework::soft::eq(failures, std::vector<std::string>{});
  casework::soft::ends_with(read(file), "</html>\n");
  casework::soft::contains(read(file), "<p class=\"summary ok\">test result: ok. 1 passed;");
  casework::soft::eq(entries(scratch), 1);  // the page, and no new file beside it
}

// A page that cannot be written (a folder at its path, a folder that does not
// exist): each write gives its failure, with the system's reason, and the run
// goes on; a folder is left as it is.
TC(a_page_that_cannot_be_written_gives_each_failure) {
  const ScratchDir scratch;
  const std::string in_missing = (fs::path(in(scratch, "no_such_dir")) / "f").string();
  const std::string folder = in(scratch, "folder");
  fs::create_directory(folder);
  const std::string is_folder = std::make_error_code(std::errc::is_a_directory).message();
  for (const std::string& file : {folder, in_missing}) {
    casework::context note(file);
    FakeEnvironment env(Values{{"CASEWORK_REPORT_HTML", file}});
    std::vector<std::string> failures;
    PageFile page = page_of(env, failures);
    FakeClock clock(0);
    report::HtmlReporter* html = page.reporter({}, clock, 1);
    casework::check(html != nullptr, "no HTML reporter");
    page.write_placeholder(0, clock.unix_nanos(), 1);
    html->run_start({});
    html->run_finish(Tally{});
    page.write();
    casework::size_is(failures, 2);  // the placeholder's and the page's
    const std::string head = "cannot write CASEWORK_REPORT_HTML " + file + ": ";
    for (const std::string& failure : failures) {
      if (file == folder) {
        casework::soft::eq(failure, head + is_folder);
      } else {
        casework::soft::starts_with(failure, head);
        casework::soft::gt(failure.size(), head.size());  // the system's reason follows
      }
    }
  }
  casework::soft::check(fs::is_directory(folder) && fs::is_empty(folder), "the folder was changed");
  casework::soft::eq(entries(scratch), 1);  // the folder alone
}

}  // namespace
}  // namespace page_file
