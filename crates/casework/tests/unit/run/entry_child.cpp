// casework_run_entry_child: runs casework's process entry as a test program would, with a table,
// clock and settings its command line names, for the run room's cases that watch a whole run:
//
//   casework_run_entry_child TABLE CLOCK [NAME=VALUE | !NAME]... -- WORDS...
//
// TABLE: passing, mixed, plain, alpha (run_static() with that table and no TC() it must hold);
// registered (run_registered()); registry_without_b_and_e, registry_whole (run_static() with
// the program's own TC()s, less two of them or all); registry_a_twice (run_registered() with
// two TC()s of one name). CLOCK: fixed (unix time 1700000000000000000 ns), none (no system
// time), default. NAME=VALUE: a setting; !NAME: reading that setting runs out of memory.
// WORDS: the command line the entry reads, its program name first.
#include <array>
#include <cstdint>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"
#include "casework/registry.hpp"
#include "casework/testing.hpp"
#include "registry_fixture.hpp"

namespace {

using namespace casework;

// A case of the program whose name does not start with "registry_".
TC(unrelated_case) {}

void ok_body() {}
void failing_body() { casework::eq(std::size_t{1}, std::size_t{2}); }

// The tables of the run tests, of the tests on POSIX systems and of the out-of-memory tests.
constexpr Case make_run(std::string_view name, CaseBody body) {
  Case c;
  c.name = name;
  c.source_path = "tests/run_test.cpp";
  c.start_line = 3;
  c.start_col = 4;
  c.end_line = 3;
  c.end_col = 4 + name.size();
  c.kind = CaseKind::integration;
  c.body = body;
  return c;
}

constexpr Case make_plain(std::string_view name) {
  Case c;
  c.name = name;
  c.source_path = "t.cpp";
  c.body = ok_body;
  return c;
}

constexpr Case make_alpha() {
  Case c;
  c.name = "alpha";
  c.source_path = "tests/unit/run/out_of_memory_test.cpp";
  c.start_line = 7;
  c.start_col = 4;
  c.body = ok_body;
  return c;
}

constexpr std::array passing{make_run("alpha", ok_body), make_run("beta", ok_body)};
constexpr std::array mixed{make_run("alpha", ok_body), make_run("beta", failing_body)};
constexpr std::array plain{make_plain("alpha"), make_plain("beta")};
constexpr std::array alpha{make_alpha()};

// An environment in which reading one setting runs out of memory.
class ExhaustedEnvironment final : public Environment {
 public:
  explicit ExhaustedEnvironment(std::string setting) : setting_(std::move(setting)) {}
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
    if (name == setting_) throw std::bad_alloc();
    return std::nullopt;
  }

 private:
  std::string setting_;
};

int usage(std::string_view problem) {
  std::cerr << "casework_run_entry_child: " << problem << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::size_t at = 0;
  if (args.size() < 3) return usage("give TABLE CLOCK [SETTINGS] -- WORDS");
  const std::string table = args[at++];
  const std::string clock_name = args[at++];
  std::map<std::string, std::string, std::less<>> settings;
  std::optional<std::string> exhausted;
  for (; at < args.size() && args[at] != "--"; ++at) {
    const std::string& word = args[at];
    if (word.starts_with("!")) {
      exhausted = word.substr(1);
    } else if (const auto equals = word.find('='); equals != std::string::npos) {
      settings[word.substr(0, equals)] = word.substr(equals + 1);
    } else {
      return usage("a setting is NAME=VALUE or !NAME, not " + word);
    }
  }
  if (at == args.size()) return usage("no -- before the words");
  std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(at + 1), args.end());
  std::vector<char*> entry_argv;
  for (std::string& w : words) entry_argv.push_back(w.data());
  entry_argv.push_back(nullptr);
  const int entry_argc = static_cast<int>(words.size());

  std::optional<FakeClock> clock;
  if (clock_name == "fixed") {
    clock.emplace(std::uint64_t{1'700'000'000'000'000'000u});
  } else if (clock_name == "none") {
    clock.emplace(std::nullopt);
  } else if (clock_name == "default") {
    clock.emplace();
  } else {
    return usage("unknown clock " + clock_name);
  }
  const FakeEnvironment fake(std::move(settings));
  const ExhaustedEnvironment exhausting(exhausted.value_or(""));
  RunHooks hooks;
  hooks.environment = exhausted ? static_cast<const Environment*>(&exhausting) : &fake;
  hooks.clock = &*clock;

  // The tables of this file: the program's TC()s are not their cases.
  const auto own = [&](std::span<const Case> cases) {
    hooks.registered = std::span<const Case>();
    return run_static(entry_argc, entry_argv.data(), cases, hooks);
  };
  if (table == "passing") return own(passing);
  if (table == "mixed") return own(mixed);
  if (table == "plain") return own(plain);
  if (table == "alpha") return own(alpha);
  if (table == "registered") return run_registered(entry_argc, entry_argv.data(), hooks);
  if (table == "registry_without_b_and_e") {
    std::vector<Case> cases = registered_cases();
    std::erase_if(cases, [](const Case& c) {
      return c.name == "registry_b_second_file" || c.name == "registry_e_first_file";
    });
    return run_static(entry_argc, entry_argv.data(), cases, hooks);
  }
  if (table == "registry_whole") {
    return run_static(entry_argc, entry_argv.data(), registered_cases(), hooks);
  }
  if (table == "registry_a_twice") {
    Case first = registry_fixture::kFirstFileCases[0];
    Case second = registry_fixture::kFirstFileCases[1];
    second.name = first.name;
    const std::vector<Case> registered{first, second};
    hooks.registered = registered;
    return run_registered(entry_argc, entry_argv.data(), hooks);
  }
  return usage("unknown table " + table);
}
