// Any argument vector and environment end in a resolved invocation, the help
// or an error with a message: never a crash, a hang or undefined behaviour.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "casework/casework.hpp"
#include "invoke.hpp"

namespace bad_input {
namespace {

using namespace casework::cli;
using casework::FakeEnvironment;
using casework::Format;
using casework::RunOptions;
using casework::Thresholds;
using casework::cli::testing::describe;
using casework::cli::testing::invoke;
using Values = std::map<std::string, std::string, std::less<>>;

// Deterministic generator (splitmix64), so a failing vector can be replayed.
class Generator {
 public:
  // The seed is the whole state, so equal seeds give equal sequences.
  explicit Generator(std::uint64_t seed) : state_(seed) {}
  // Advances the state by a fixed odd step and mixes a copy of it with shifts and multiplications.
  // The arithmetic is unsigned, so overflow wraps modulo 2^64 by definition and the numbers do not
  // depend on the platform.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives a number from 0 to n - 1. n must not be 0, as a remainder by zero is undefined. The
  // remainder favours small numbers very slightly, which does not matter for choosing test input.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // Returns a reference into the array, so the array has to outlive the use of the result. An
  // empty array would reach below(0).
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

// Real options stand beside near misses such as a bare dash, an empty word and three dashes. The
// last two entries end in the middle of a UTF-8 sequence: \xc3 needs one more byte and \xe2\x82
// needs a third. The size is part of the type: raise it with each new entry, because a size that
// is too large would silently add empty words at the end.
constexpr std::array<std::string_view, 38> kWords = {"--include-ignored",
                                                     "--ignored",
                                                     "--force-run-in-process",
                                                     "--exclude-expected-failures",
                                                     "--test",
                                                     "--bench",
                                                     "--list",
                                                     "--fail-fast",
                                                     "-h",
                                                     "--help",
                                                     "--logfile",
                                                     "--no-capture",
                                                     "--nocapture",
                                                     "--test-threads",
                                                     "--skip",
                                                     "-q",
                                                     "--quiet",
                                                     "--exact",
                                                     "--color",
                                                     "--format",
                                                     "--show-output",
                                                     "-X",
                                                     "--report-time",
                                                     "--ensure-time",
                                                     "--shuffle",
                                                     "--shuffle-seed",
                                                     "--",
                                                     "-",
                                                     "",
                                                     "--q",
                                                     "--h",
                                                     "--X",
                                                     "-qX",
                                                     "-hq",
                                                     "--=",
                                                     "---",
                                                     "-\xc3",
                                                     "--\xe2\x82"};
// Holds valid values for several options next to numbers at the edge: 18446744073709551615 is the
// largest 64-bit unsigned value and 18446744073709551616 is the first that no longer fits. As the
// values are drawn without regard to the option, many pairs are mismatched on purpose.
constexpr std::array<std::string_view, 16> kValues = {"experimental",
                                                      "json",
                                                      "junit",
                                                      "terse",
                                                      "pretty",
                                                      "auto",
                                                      "always",
                                                      "never",
                                                      "0",
                                                      "1",
                                                      "18446744073709551615",
                                                      "18446744073709551616",
                                                      "+3",
                                                      "-1",
                                                      "",
                                                      "a,b"};

// The length runs from 0 to max_length inclusive, hence the + 1, which also keeps below from
// getting 0. Any byte may occur, including NUL and bytes that are not valid UTF-8.
std::string random_bytes(Generator& gen, std::size_t max_length) {
  std::string bytes(gen.below(max_length + 1), '\0');
  for (char& c : bytes) c = static_cast<char>(gen.below(256));
  return bytes;
}

std::string random_word(Generator& gen) {
  // Cases 0 and 1 share a branch, so a plain option word comes up in about two draws of six and
  // each other form in one of six.
  switch (gen.below(6)) {
    case 0:
    case 1:
      return std::string(gen.pick(kWords));
    case 2:
      return std::string(gen.pick(kValues));
    case 3:  // a long option with an inline value
      return std::string(gen.pick(kWords)) + "=" + std::string(gen.pick(kValues));
    case 4: {  // a cluster of letters, known and unknown
      std::string cluster = "-";
      const std::size_t letters = 1 + gen.below(5);
      // The literal holds nine bytes before its terminator, so below(9) reaches all of them and
      // never the terminator. The two bytes of \xc3\xa9 are drawn separately, which often leaves
      // broken UTF-8 inside a cluster.
      for (std::size_t i = 0; i < letters; ++i) cluster += "hqXz=-\xc3\xa9\xff"[gen.below(9)];
      return cluster;
    }
    default:
      return (gen.below(2) ? "-" : "") + random_bytes(gen, 12);
  }
}

Values random_environment(Generator& gen) {
  constexpr std::array<std::string_view, 9> kNames = {
      "CASEWORK_EXPERIMENTAL",     "CASEWORK_NOCAPTURE",    "CASEWORK_SHUFFLE",
      "CASEWORK_SHUFFLE_SEED",     "CASEWORK_THREADS",      "CASEWORK_TIME_UNIT",
      "CASEWORK_TIME_INTEGRATION", "CASEWORK_TIME_EXAMPLE", "CASEWORK_OTHER"};
  // Besides plain values there are pairs with the warn time above the critical time (10,5), pairs
  // with missing or bad parts, and 9223372036855 milliseconds, which is just more than a signed
  // 64-bit count of nanoseconds can hold.
  constexpr std::array<std::string_view, 12> kSettingValues = {"",
                                                               "0",
                                                               "1",
                                                               "abc",
                                                               "5,10",
                                                               "10,5",
                                                               "5",
                                                               ",",
                                                               "x,1",
                                                               "1,9223372036855",
                                                               "18446744073709551615",
                                                               "4"};
  Values values;
  for (std::string_view name : kNames) {
    // Each name is set in about a third of the environments and otherwise left out, so absent
    // settings are exercised too. Of those that are set, about one in five gets random bytes
    // instead of a listed value.
    if (gen.below(3) == 0) {
      values[std::string(name)] =
          gen.below(5) == 0 ? random_bytes(gen, 8) : std::string(gen.pick(kSettingValues));
    }
  }
  return values;
}

bool starts_with_any(const std::string& text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// Checks that `result` is one of the outcomes the caller knows how to show.
void expect_well_formed(const Invocation& result, const Values& env, std::size_t word_count) {
  // This has to come first: on a valueless variant every get_if below gives null, and the final
  // std::get would throw instead of reporting the reason.
  casework::check(!result.valueless_by_exception(), "the invocation holds no outcome");
  if (const auto* usage = std::get_if<UsageError>(&result)) {
    // The list holds the openings of the known messages. A new kind of usage error needs its
    // opening added here, or the generated vectors that reach it fail.
    casework::soft::check(
        starts_with_any(usage->message,
                        {"Unrecognized option: '", "Argument to option '", "Option '",
                         "the options --include", "argument for --test-threads must",
                         "argument for --shuffle-seed must be a number (error: ",
                         "argument for --color must", "argument for --format must", "The \"",
                         "the option `X` is only accepted", "unrecognized value for -X: "}),
        "a usage error of no known kind: " + usage->message);
  } else if (const auto* setting = std::get_if<SettingError>(&result)) {
    casework::soft::check(
        starts_with_any(
            setting->message,
            {"CASEWORK_SHUFFLE_SEED is `", "Duration variable CASEWORK_TIME_",
             "Duration value in variable CASEWORK_TIME_", "Test execution warn time should be"}),
        "a setting error of no known kind: " + setting->message);
  } else if (const auto* help = std::get_if<ShowHelp>(&result)) {
    casework::soft::eq(help->text, help_text("prog"));
  } else {
    const RunOptions& o = std::get<Resolved>(result).options;
    // A filter comes from a word of its own, so there cannot be more filters than words. This
    // relies on TESTBRIDGE_TEST_ONLY not being among the generated settings, as that one supplies
    // a filter without any word.
    casework::soft::le(o.filters.size(), word_count);
    // An absent thread count passes, since an empty optional differs from one that holds 0.
    casework::soft::ne(o.test_threads, std::optional<std::size_t>(0));
    // Reads as an implication: if there is a seed, shuffling must be on.
    casework::soft::check(!o.shuffle_seed || o.shuffle, "a shuffle seed without --shuffle");
    // Gathers the options that need -X experimental. A new experimental option belongs in this
    // expression, or its gate goes unchecked here.
    const bool experimental_used = o.force_run_in_process || o.exclude_expected_failures ||
                                   o.fail_fast || o.time_options || o.shuffle ||
                                   o.format == Format::json || o.format == Format::junit;
    casework::soft::check(!experimental_used || o.allow_experimental,
                          "an experimental option without -X experimental");
    // Only the presence of the setting counts, so an empty value or 0 also opens the gate.
    casework::soft::check(!o.allow_experimental || env.contains("CASEWORK_EXPERIMENTAL"),
                          "experimental options allowed without CASEWORK_EXPERIMENTAL");
    if (o.time_options) {
      for (const Thresholds& t :
           {o.time_options->unit, o.time_options->integration, o.time_options->example}) {
        // Equal times are allowed. Together with the next check this also keeps the critical time
        // from being negative.
        casework::soft::le(t.warn, t.critical);
        casework::soft::ge(t.warn.count(), 0);
      }
    }
    // The worker count is resolved apart from the invocation, so a bad CASEWORK_THREADS shows up
    // here and not as a SettingError. The number 4 is passed in place of a count taken from the
    // machine, which keeps the check independent of it.
    const auto workers = resolve_worker_count(o, FakeEnvironment(env), 4);
    if (workers) {
      casework::soft::ge(*workers, 1u);
    } else {
      casework::soft::starts_with(workers.error(), "CASEWORK_THREADS is `");
    }
    // One ordinary case, one ignored and one expected to fail, so that the ignore modes and
    // --exclude-expected-failures have something to act on. The name "-" is also a word the
    // generator can produce as a filter.
    std::array<casework::Case, 3> table;
    table[0].name = "alpha";
    table[1].name = "beta";
    table[1].ignore = true;
    table[2].name = "-";
    table[2].expected_failure.expected = true;
    Selection selection = select_cases(table, o);
    // Each case is either selected or counted as filtered out: none is lost and none counted
    // twice.
    casework::soft::eq(selection.cases.size() + selection.filtered_out, table.size());
    // The resulting order is not compared; the call shows that any seed and any selection, even an
    // empty one, can be shuffled.
    if (o.shuffle_seed) shuffle_cases(selection.cases, *o.shuffle_seed);
  }
}

TC(generated_argument_vectors) {
  Generator gen(20240611);
  // Counts results by their index in the variant. The array takes its size from the variant, so a
  // new alternative must also be reached by the generator for the last check to pass.
  std::array<int, std::variant_size_v<Invocation>> outcomes{};
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> words;
    Values values = random_environment(gen);
    // In a third of the rounds the words start with -X experimental and the build setting replaces
    // whatever was drawn for it. Without this, most vectors with experimental options would stop
    // at the gate.
    if (gen.below(3) == 0) {  // often past the experimental gate, to reach the settings
      words = {"-X", "experimental"};
      values["CASEWORK_EXPERIMENTAL"] = "1";
    }
    // Up to 8 random words are added, so a vector has at most 10.
    const std::size_t count = gen.below(9);
    for (std::size_t i = 0; i < count; ++i) words.push_back(random_word(gen));
    const FakeEnvironment env(values);
    casework::context note("round ", round);
    const Invocation result = invoke(words, env);
    expect_well_formed(result, values, words.size());
    ++outcomes[result.index()];
    // A pure function: the same input gives the same outcome.
    casework::soft::eq(describe(invoke(words, env)), describe(result));
  }
  // The generator reaches every kind of outcome.
  for (int seen : outcomes) casework::soft::gt(seen, 40);
}

// Each input is large in the number of words or in the length of one word. Recursion for each word
// or byte would exhaust the stack here, and quadratic work would show as a hang.
TC(huge_argument_vectors) {
  const std::size_t kMany = 100'000;
  const std::string megabyte(1 << 20, 'q');
  struct Huge {
    std::vector<std::string> words;
    std::string outcome;
  };
  std::vector<Huge> cases;
  cases.push_back({std::vector<std::string>(kMany, "filter"), "resolved"});
  // Empty words are filters like any other, so this resolves.
  cases.push_back({std::vector<std::string>(kMany, ""), "resolved"});
  cases.push_back(
      {std::vector<std::string>(kMany, "-q"), "usage error: Option 'quiet' given more than once"});
  std::vector<std::string> skips;
  // Option and value alternate. kMany is even, so the last --skip still has its value.
  for (std::size_t i = 0; i < kMany; ++i) skips.push_back(i % 2 ? "s" : "--skip");
  cases.push_back({skips, "resolved"});
  cases.push_back({{megabyte}, "resolved"});
  // One dash makes the word a cluster of a million q letters, refused at the second one. With two
  // dashes, below, the same letters are a single unknown name.
  cases.push_back({{"-" + megabyte}, "usage error: Option 'quiet' given more than once"});
  cases.push_back({{"--" + megabyte}, "usage error: Unrecognized option: '" + megabyte + "'"});
  cases.push_back({{"--skip=" + megabyte}, "resolved"});
  cases.push_back({{"--test-threads", std::string(1 << 20, '9')},
                   "usage error: argument for --test-threads must be a number > 0 (error: number "
                   "too large to fit in target type)"});
  // A long run of zeros is the value 0 and not an overflow, so the length of the text alone must
  // not decide between the two errors.
  cases.push_back({{"--test-threads", std::string(1 << 20, '0')},
                   "usage error: argument for --test-threads must not be 0"});
  std::string letters;
  // The letter takes two bytes, so 2^19 of them make a megabyte. The expected error names the
  // first letter whole, not just its first byte.
  for (int i = 0; i < (1 << 19); ++i) letters += "\xc3\xa9";
  cases.push_back({{"-" + letters}, "usage error: Unrecognized option: '\xc3\xa9'"});
  for (const auto& c : cases) {
    const Invocation result = invoke(c.words);
    // Only the first 200 bytes are compared, which keeps a failure message readable. For the
    // unknown megabyte option that covers the 35 bytes of opening text and 165 letters of the
    // name.
    casework::soft::eq(describe(result).substr(0, 200), c.outcome.substr(0, 200));
    // The empty environment matches the one that invoke supplies when none is given.
    expect_well_formed(result, {}, c.words.size());
  }
}

}  // namespace
}  // namespace bad_input
