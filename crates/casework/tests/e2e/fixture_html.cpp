// casework_fixture_html: the cases of the HTML report's golden page (every outcome, markup and
// broken bytes in names and output) and, with FIXTURE_HTML_CASES=N, a table of N cases.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "casework/case.hpp"
#include "casework/checks.hpp"
#include "casework/detail/clock.hpp"
#include "casework/testing.hpp"
#include "fixture_clock.hpp"

namespace {

constexpr std::string_view kSourcePath = "crates/casework/tests/e2e/fixture_html.cpp";

// With FIXTURE_FIXED_CLOCK=1 the run reads this clock, and a case's time is
// what its body says it takes; otherwise the body sleeps that long.
casework::FakeClock* g_fake = nullptr;

void takes(std::chrono::milliseconds time) {
  if (g_fake != nullptr) {
    g_fake->advance(time);
  } else {
    std::this_thread::sleep_for(time);
  }
}

void passes_with_markup() {
  std::cout << "<b>bold</b> & \"double\" 'single'\n";
  takes(std::chrono::milliseconds(30));
}

void tiny() {}

void aborts() {
  std::cout << "about to abort <crash/>\n";
  takes(std::chrono::milliseconds(20));
  std::abort();
}

void fails_with_markup() {
  std::cout << "<script>alert(\"out\")</script> ]]> <!-- comment -->\n";
  std::cout << "controls: \x01 \x1b[31mred\x1b[0m \x7f and broken: \xff\xfe \xc3(\n";
  takes(std::chrono::milliseconds(40));
  casework::eq(std::string("<a href=\"x\">"), std::string("</script>"));
}

void passes() {
  std::cout << "a plain line\n";
  takes(std::chrono::milliseconds(45));
}

void runs_too_long() { takes(std::chrono::milliseconds(150)); }

constexpr casework::Case named(const char* name, casework::CaseBody body, std::size_t line) {
  casework::Case c;
  c.name = name;
  c.source_path = kSourcePath;
  // Where the name stands in the table below.
  c.start_line = line;
  c.start_col = 11;
  c.end_line = line;
  c.end_col = 11 + std::string_view(name).size();
  c.body = body;
  return c;
}

constexpr casework::Case ignored(const char* name, std::size_t line) {
  casework::Case c = named(name, &passes, line);
  c.ignore = true;
  c.ignore_message = "not today: <i>ignored</i>";
  return c;
}

// Sorted by name, byte by byte.
constexpr std::array kGolden{
    named("<script>alert(\"name\")</script>", &passes_with_markup, 86),
    named("]]> 'in' a \"name\"", &tiny, 87),
    named("aborts", &aborts, 88),
    named("broken \xff\xfe and \xc3( in a name", &tiny, 89),
    named("fails_with_markup", &fails_with_markup, 90),
    ignored("ignored_case", 91),
    named("passes", &passes, 92),
    named("runs_too_long", &runs_too_long, 93),
};

// A wide run: mostly trivial cases, a slow one every 500 and a failing one
// every 997.
std::atomic<int> g_slow_turn{0};

void trivial() {}

void slow() { takes(std::chrono::milliseconds(5 + 5 * (g_slow_turn.fetch_add(1) % 4))); }

void fails() { casework::check(false, "fails on purpose"); }

int run_many(int argc, char** argv, std::size_t count, const casework::RunHooks& hooks) {
  // Never destroyed: cases left running when a run stops early still read them.
  auto& names = *new std::vector<std::string>(count);
  auto& table = *new std::vector<casework::Case>;
  for (std::size_t i = 0; i < count; ++i) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "case_%05zu", i);
    names[i] = digits;
  }
  for (std::size_t i = 0; i < count; ++i) {
    casework::CaseBody body = &trivial;
    if (i % 997 == 996) body = &fails;
    if (i % 500 == 250) body = &slow;
    casework::Case c = named("", body, 1);
    c.name = names[i];
    table.push_back(c);
  }
  return casework::run_static(argc, argv, table, hooks);
}

}  // namespace

int main(int argc, char** argv) {
  casework::RunHooks hooks;
  casework::FakeClock clock(fixture::kFixedUnixNanos);
  if (const char* fixed = std::getenv("FIXTURE_FIXED_CLOCK");
      fixed && std::string_view(fixed) == "1") {
    g_fake = &clock;
    hooks.clock = &clock;
  }
  if (const char* many = std::getenv("FIXTURE_HTML_CASES")) {
    return run_many(argc, argv, static_cast<std::size_t>(std::atoll(many)), hooks);
  }
  return casework::run_static(argc, argv, kGolden, hooks);
}
