// Selection: filters, skips, the ignored modes and exclusions, and the name order of the cases.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"
#include "cli/invocation.hpp"

namespace selection {
namespace {

using namespace casework::cli;
using casework::Case;
using casework::CaseKind;
using casework::ExpectedFailure;
using casework::IgnoredMode;
using casework::RunOptions;
using casework::SelectedCase;

// Both names contain "github_ingest", but only kDiff contains "github_ingest_tests". kMapping
// sorts ahead of kDiff because 'm' comes before 't', so expected lists that hold both are written
// in that order.
constexpr std::string_view kMapping = "github_ingest_mapping_skips_invalid_rows_and_emits_warnings";
constexpr std::string_view kDiff =
    "github_ingest_tests_computes_new_changed_and_removed_recipients";

Case named(std::string_view name) {
  Case c;
  c.name = name;
  c.kind = CaseKind::integration;
  return c;
}

// The suite's own two cases.
const std::vector<Case> kSuite = {named(kMapping), named(kDiff)};

// A table with every kind of mark.
std::vector<Case> marked_table() {
  // gamma_should_fail stands ahead of delta_bench in the returned table, so a selection that
  // merely kept table order would not match the sorted lists the tests expect.
  Case plain = named("alpha");
  Case ignored = named("beta_ignored");
  ignored.ignore = true;
  ignored.ignore_message = "slow";
  Case failing = named("gamma_should_fail");
  failing.expected_failure = ExpectedFailure{true, "boom"};
  Case bench = named("delta_bench");
  bench.bench = true;
  // Carries both marks, so the ignored mode and the exclusion of expected failures each have a say
  // over this one case.
  Case both = named("epsilon_ignored_should_fail");
  both.ignore = true;
  both.expected_failure = ExpectedFailure{true, std::nullopt};
  return {plain, ignored, failing, bench, both};
}

// names and ignore run in parallel: ignore[i] belongs to names[i]. The flag is the one on the
// selected case, after the ignored mode was applied, and can differ from the flag in the table.
struct Picked {
  std::vector<std::string> names;
  std::vector<bool> ignore;
  std::size_t filtered_out;
};

// Runs select_cases and flattens the result into plain values that can be compared with literals.
// Names are read through desc, which points into the table, and are copied into strings.
Picked pick(const std::vector<Case>& table, const RunOptions& options) {
  const Selection selection = select_cases(table, options);
  Picked picked{{}, {}, selection.filtered_out};
  for (const SelectedCase& c : selection.cases) {
    picked.names.emplace_back(c.desc->name);
    picked.ignore.push_back(c.ignore);
  }
  return picked;
}

// The exact flag governs skips as well as filters, so it matters even when the filter list is
// empty.
RunOptions with_filters(std::vector<std::string> filters, bool exact = false) {
  RunOptions o;
  o.filters = std::move(filters);
  o.exact = exact;
  return o;
}

// Each row pairs options with the names that must survive from kSuite. Several filters act as
// alternatives: "warnings" matches one case and "removed" the other, so together they keep both.
// Repeating a filter does not select a case twice, and matching respects letter case.
TC(filters_on_the_suite) {
  struct FilterCase {
    RunOptions options;
    std::vector<std::string> names;
  };
  const std::string mapping(kMapping);
  const std::string diff(kDiff);
  // The filter lets both cases through, then the skip removes kMapping, which leaves one name and
  // a filtered_out of 1.
  RunOptions skipped = with_filters({"github_ingest"});
  skipped.skip = {"mapping"};
  RunOptions skipped_exact = with_filters({});
  skipped_exact.exact = true;
  skipped_exact.skip = {"mapping"};  // exact: a part of a name skips nothing
  RunOptions skipped_full = with_filters({}, true);
  skipped_full.skip = {diff};
  const FilterCase cases[] = {
      {RunOptions{}, {mapping, diff}},
      {with_filters({"nothing_like_it"}), {}},
      {with_filters({"github_ingest_tests"}), {diff}},
      {with_filters({"github_ingest"}), {mapping, diff}},
      {with_filters({"github_ingest"}, true), {}},
      {with_filters({diff}, true), {diff}},
      {with_filters({"GITHUB_INGEST"}), {}},
      {with_filters({"warnings", "removed"}), {mapping, diff}},
      {with_filters({"removed", "removed"}), {diff}},
      {with_filters({""}), {mapping, diff}},
      {skipped, {diff}},
      {skipped_exact, {mapping, diff}},
      {skipped_full, {mapping}},
  };
  for (const auto& c : cases) {
    // The row index is the pointer distance from the start of the array, so the loop has to bind c
    // by reference; a copy would have an unrelated address.
    casework::context note("case ", &c - cases);
    const Picked picked = pick(kSuite, c.options);
    casework::soft::eq(picked.names, c.names);
    // The 2 is the size of kSuite: a case is either picked or counted as filtered out. A row may
    // list at most two names, or the unsigned subtraction wraps.
    casework::soft::eq(picked.filtered_out, 2 - c.names.size());
  }
}

TC(ignored_modes) {
  const std::vector<Case> table = marked_table();
  RunOptions o;
  const Picked stay = pick(table, o);
  // In name order, not the table's: delta_bench comes before gamma_should_fail.
  casework::soft::eq(stay.names,
                     std::vector<std::string>{"alpha", "beta_ignored", "delta_bench",
                                              "epsilon_ignored_should_fail", "gamma_should_fail"});
  // The flags follow the sorted names, so the true values at positions 1 and 3 are beta_ignored
  // and epsilon_ignored_should_fail.
  casework::soft::eq(stay.ignore, std::vector<bool>{false, true, false, true, false});
  casework::soft::eq(stay.filtered_out, 0u);

  o.ignored = IgnoredMode::include_ignored;
  const Picked include = pick(table, o);
  casework::soft::size_is(include.names, 5);
  // The same five cases come back, but the flag is cleared on the two that the table marks as
  // ignored.
  casework::soft::eq(include.ignore, std::vector<bool>{false, false, false, false, false});

  o.ignored = IgnoredMode::only_ignored;
  const Picked only = pick(table, o);
  casework::soft::eq(only.names,
                     std::vector<std::string>{"beta_ignored", "epsilon_ignored_should_fail"});
  casework::soft::eq(only.ignore, std::vector<bool>{false, false});
  // Cases without the ignore mark count as filtered out here: five in the table less two picked
  // gives 3.
  casework::soft::eq(only.filtered_out, 3u);

  // The suite has no ignored case: --ignored selects nothing, --include-ignored changes nothing.
  casework::soft::size_is(pick(kSuite, o).names, 0);
  casework::soft::eq(pick(kSuite, o).filtered_out, 2u);
}

TC(excluded_expected_failures_and_benchmarks) {
  const std::vector<Case> table = marked_table();
  RunOptions o;
  o.exclude_expected_failures = true;
  // gamma_should_fail and epsilon_ignored_should_fail drop out, with or without an expected
  // message, and both are counted in filtered_out.
  casework::soft::eq(pick(table, o).names,
                     std::vector<std::string>{"alpha", "beta_ignored", "delta_bench"});
  casework::soft::eq(pick(table, o).filtered_out, 2u);
  // Exclusion comes before the ignored mode: the ignored expected failure stays out.
  o.ignored = IgnoredMode::only_ignored;
  casework::soft::eq(pick(table, o).names, std::vector<std::string>{"beta_ignored"});
  // A benchmark is selected by name like any case.
  const Picked bench = pick(table, with_filters({"bench"}));
  // The options are built afresh, so neither the exclusion nor the ignored mode set on o applies
  // to this pick.
  casework::soft::eq(bench.names, std::vector<std::string>{"delta_bench"});
  casework::soft::eq(bench.filtered_out, 4u);
}

TC(name_order_whatever_the_table_order) {
  // Byte-wise: capitals before small letters, '_' (0x5f) before 'a', a prefix first, and
  // bytes from 0x80 up (UTF-8 beyond ASCII) after every ASCII letter.
  const std::vector<std::string> sorted = {
      "Zeta", "a", "a_b", "ab", "abc", "digits_10", "digits_2", "z", "\xc3\xa9t\xc3\xa9"};
  // Each row lists indexes into sorted and must hold every index exactly once, or the comparison
  // with sorted fails. Digits compare as bytes too, so digits_10 precedes digits_2.
  const std::vector<std::vector<std::size_t>> orders = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8},
      {8, 7, 6, 5, 4, 3, 2, 1, 0},
      {3, 8, 0, 6, 1, 7, 4, 2, 5},
  };
  for (const auto& order : orders) {
    std::vector<Case> table;
    for (std::size_t i : order) table.push_back(named(sorted[i]));
    const Picked all = pick(table, RunOptions{});
    casework::soft::eq(all.names, sorted);
    casework::soft::eq(all.filtered_out, 0u);
    // "Zeta" is not matched by "z", since its Z is a capital. Four of the nine names match, which
    // leaves 5 filtered out.
    const Picked some = pick(table, with_filters({"b", "z"}));
    casework::soft::eq(some.names, std::vector<std::string>{"a_b", "ab", "abc", "z"});
    casework::soft::eq(some.filtered_out, 5u);
  }
}

// The sort must be stable: the table order zz, same, same, aa becomes the indexes 3, 1, 2, 0, with
// 1 still ahead of 2.
TC(cases_of_one_name_keep_their_table_order) {
  Case first = named("same");
  first.start_line = 1;
  Case second = named("same");
  second.start_line = 2;
  const std::vector<Case> table = {named("zz"), first, second, named("aa")};
  const Selection selection = select_cases(table, RunOptions{});
  // The size is checked before the indexing below, because reading cases[3] of a shorter vector is
  // undefined.
  casework::size_is(selection.cases, 4);
  // Addresses are compared, not names, as the names cannot tell the two equal cases apart. This
  // also holds select_cases to pointing into the caller's table, which must therefore outlive the
  // selection.
  casework::soft::eq(selection.cases[0].desc, &table[3]);
  casework::soft::eq(selection.cases[1].desc, &table[1]);
  casework::soft::eq(selection.cases[2].desc, &table[2]);
  casework::soft::eq(selection.cases[3].desc, &table[0]);
}

TC(shuffle_starts_from_name_order) {
  const std::vector<Case> sorted = {named("alpha"), named("beta"), named("delta"), named("epsilon"),
                                    named("gamma")};
  // The order here is gamma, delta, alpha, epsilon, beta. If select_cases kept it, the same seed
  // would permute two different starting lists.
  const std::vector<Case> unsorted = {sorted[4], sorted[2], sorted[0], sorted[3], sorted[1]};
  for (const std::uint64_t seed : {0ull, 1ull, 42ull, 1'700'000'000'123'456'789ull}) {
    Selection a = select_cases(sorted, RunOptions{});
    Selection b = select_cases(unsorted, RunOptions{});
    shuffle_cases(a.cases, seed);
    shuffle_cases(b.cases, seed);
    // The comparison goes by name because the two selections point into separate tables, so their
    // desc pointers can never be equal.
    std::vector<std::string_view> names_a;
    std::vector<std::string_view> names_b;
    for (const SelectedCase& c : a.cases) names_a.push_back(c.desc->name);
    for (const SelectedCase& c : b.cases) names_b.push_back(c.desc->name);
    casework::context note("seed ", seed);
    casework::soft::eq(names_a, names_b);
  }
}

// With no cases there is nothing to reject either, so a filter that matches nothing leaves
// filtered_out at 0.
TC(empty_table) {
  const std::vector<Case> none;
  const Selection selection = select_cases(none, with_filters({"a"}));
  casework::soft::size_is(selection.cases, 0);
  casework::soft::eq(selection.filtered_out, 0u);
}

}  // namespace
}  // namespace selection
