// Unit tests of FakeProjectSource: the store, fetch_rows and the answers of the other operations.
#include "fake_project_source.hpp"

#include <string>
#include <thread>
#include <vector>

#include "casework/casework.hpp"

namespace fake_project_source {
namespace {

using namespace service::sync::github_ingest;

// Fills fakes through with_rows and reads them back with fetch_rows, comparing the result with a
// freshly built list, so that a change to the stored rows cannot change the expectation too.
// Missing pairs are compared by the rendered error. The has_value() checks come before the
// dereferences, because an expected that holds an error has no value to read. Later cases use the
// fake through its interface, through run_ingest and from several threads.
std::vector<ProjectRow> two_rows() {
  return {
      {"item-1", {{"Title", "Ada"}, {"discord_username", "ada"}}},
      {"item-2", {}},
  };
}

// The rendering of a fetch that failed, or "ok" for one that did not.
std::string error_text(const std::expected<std::vector<ProjectRow>, GithubError>& result) {
  // Callers build this text even when the fetch succeeded, so the value case has to be handled
  // first: error() may only be read when there is no value.
  return result ? "ok" : debug_text(result.error());
}

// The pair of two empty strings is a key like any other and has no default entry.
TC(an_empty_fake_answers_not_found_for_every_pair) {
  const FakeProjectSource fake;
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {"p", "v"}, {"", ""}, {"p", ""}, {"", "v"}}) {
    casework::context note(first + "/" + second);
    casework::soft::eq(error_text(fake.fetch_rows(first, second)), "NotFound");
  }
}

TC(fetches_a_copy_of_the_rows_stored_under_the_pair) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  const auto rows = fake.fetch_rows("p", "v");
  casework::check(rows.has_value(), "rows.has_value(): " + error_text(rows));
  casework::soft::eq(*rows, two_rows());
}

// Covers swapped order, letter case and a trailing space. The pairs ("pv", "") and ("", "pv")
// would match if the store joined both selectors into one string.
TC(matches_the_pair_exactly_and_in_order) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {"v", "p"}, {"P", "v"}, {"p", "V"}, {"p ", "v"}, {"p", ""}, {"pv", ""}, {"", "pv"}}) {
    casework::context note(first + "/" + second);
    casework::soft::eq(error_text(fake.fetch_rows(first, second)), "NotFound");
  }
}

// A stored empty list is a success with no rows, distinct from the NotFound of a pair that was
// never stored.
TC(an_empty_list_is_fetched_as_an_empty_list) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", {});
  const auto rows = fake.fetch_rows("p", "v");
  casework::check(rows.has_value(), "rows.has_value(): " + error_text(rows));
  casework::soft::check(rows->empty(), "rows->empty()");
}

TC(storing_under_an_equal_pair_replaces_the_list) {
  // Each call runs on a temporary, so the store is moved along the chain. The third call
  // overwrites the two rows of the first, while ("q", "v") keeps its own list.
  const FakeProjectSource fake = FakeProjectSource()
                                     .with_rows("p", "v", two_rows())
                                     .with_rows("q", "v", {{"other", {}}})
                                     .with_rows("p", "v", {{"item-3", {{"Title", "Grace"}}}});
  const auto rows = fake.fetch_rows("p", "v");
  casework::check(rows.has_value(), "rows.has_value(): " + error_text(rows));
  casework::soft::eq(*rows, (std::vector<ProjectRow>{{"item-3", {{"Title", "Grace"}}}}));
  const auto other = fake.fetch_rows("q", "v");
  casework::check(other.has_value(), "other.has_value(): " + error_text(other));
  casework::soft::eq(*other, (std::vector<ProjectRow>{{"other", {}}}));
}

TC(changing_a_fetched_list_leaves_the_store_as_it_was) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  auto first = fake.fetch_rows("p", "v");
  casework::check(first.has_value(), "first.has_value(): " + error_text(first));
  // The edits reach every level of the copy: an item id, a field's value, the set of fields and
  // the number of rows.
  first->front().item_id = "changed";
  first->front().fields["Title"] = "changed";
  first->front().fields.erase("discord_username");
  first->pop_back();

  const auto second = fake.fetch_rows("p", "v");
  casework::check(second.has_value(), "second.has_value(): " + error_text(second));
  casework::soft::eq(*second, two_rows());
}

TC(storing_into_a_copy_leaves_the_original_as_it_was) {
  const FakeProjectSource original = FakeProjectSource().with_rows("p", "v", two_rows());
  // `original` is a const lvalue, so the first call copies the whole fake; the second works on
  // that temporary copy. `extended` ends with empty lists under both pairs.
  const FakeProjectSource extended = original.with_rows("p", "v", {}).with_rows("q", "w", {});

  const auto rows = original.fetch_rows("p", "v");
  casework::check(rows.has_value(), "rows.has_value(): " + error_text(rows));
  casework::soft::eq(*rows, two_rows());
  casework::soft::eq(error_text(original.fetch_rows("q", "w")), "NotFound");
  const auto replaced = extended.fetch_rows("p", "v");
  casework::check(replaced.has_value(), "replaced.has_value(): " + error_text(replaced));
  casework::soft::check(replaced->empty(), "replaced->empty()");
}

TC(the_other_operations_succeed_without_a_value_and_leave_the_store) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  // The calls below go through the base class, as they do for code that knows only the interface.
  const ProjectSource& source = fake;

  const auto item = source.find_item_by_url("p", "https://github.com/o/r/issues/1");
  casework::check(item.has_value(), "item.has_value()");
  // Two layers: the expected holds a value, and that value is an empty optional, meaning success
  // with no item found.
  casework::soft::eq(*item, std::nullopt);
  casework::soft::check(source.set_text_field("p", "item-1", "Title", "x").has_value(),
                        "source.set_text_field(\"p\", \"item-1\", \"Title\", \"x\").has_value()");
  const auto options = source.list_field_options("p", "Purpose");
  casework::check(options.has_value(), "options.has_value()");
  casework::soft::check(options->empty(), "options->empty()");
  casework::soft::check(
      source.set_single_select_field("p", "item-1", "Purpose", "o").has_value(),
      "source.set_single_select_field(\"p\", \"item-1\", \"Purpose\", \"o\").has_value()");
  const auto id = source.resolve_project_id("octocat", "1");
  casework::check(id.has_value(), "id.has_value()");
  casework::soft::eq(*id, "");

  // Fetched last, so that a write by either setter to "item-1" would show up here.
  const auto rows = source.fetch_rows("p", "v");
  casework::check(rows.has_value(), "rows.has_value(): " + error_text(rows));
  casework::soft::eq(*rows, two_rows());
}

TC(an_ingest_run_receives_the_rows_stored_under_its_selectors) {
  const FakeProjectSource fake =
      FakeProjectSource().with_rows("p", "v", {{"good", {{"Title", "Ada"}}}});

  const auto report = run_ingest(fake, IngestConfig{"p", "v"}, {});
  if (!report.has_value()) casework::fail("report.has_value(): " + debug_text(report.error()));
  // Has to hold before front() is called, which needs a non-empty list.
  casework::eq(report->recipients.size(), 1U);
  casework::soft::eq(report->recipients.front().item_id, "good");

  // Nothing is stored under ("v", "p"), so the fetch error comes back as the result of the run.
  const auto swapped = run_ingest(fake, IngestConfig{"v", "p"}, {});
  casework::check(!(swapped.has_value()), "!(swapped.has_value())");
  casework::soft::eq(debug_text(swapped.error()), "NotFound");
}

TC(concurrent_fetches_from_one_filled_fake_all_see_the_rows) {
  const FakeProjectSource fake = FakeProjectSource().with_rows("p", "v", two_rows());
  // Sized before the threads start, so the references to its elements stay valid and each thread
  // writes to a slot of its own.
  std::vector<std::vector<ProjectRow>> fetched(4);
  {
    // The jthreads join when this vector leaves the inner scope, so the comparisons after it read
    // finished slots.
    std::vector<std::jthread> threads;
    for (auto& out : fetched) {
      threads.emplace_back([&fake, &out] {
        for (int i = 0; i < 100; ++i) {
          auto rows = fake.fetch_rows("p", "v");
          if (!rows) return;
          out = std::move(*rows);
        }
      });
    }
  }
  for (const auto& rows : fetched) casework::soft::eq(rows, two_rows());
}

}  // namespace
}  // namespace fake_project_source
