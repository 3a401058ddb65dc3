/*
 * Prepares a case table for a run by giving cases their final names and turning each case over
 * rows or types into one descriptor per member. Both functions return changed copies of the table
 * and store each new name through keep_member_name(), because a descriptor holds only a view of
 * its name. qualify_names() has to run before expand_families(): a member's name starts with its
 * case's name, and a name that already ends in a label no longer matches the scope signature, so
 * it would get no path.
 */
#include "run/families.hpp"

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "casework/define.hpp"
#include "lifetime/no_destructor.hpp"
#include "text/console_escape.hpp"

namespace casework::run {
namespace {

// The names of members, kept for the rest of the process: descriptors refer
// to them until the last case thread has ended. Tables may be prepared on
// several threads at once (the harness's own cases do), so a name is kept
// under a lock; a deque never moves the names it holds.
std::string_view keep_member_name(std::string name) {
  static lifetime::NoDestructor<std::deque<std::string>> names;
  static lifetime::NoDestructor<std::mutex> lock;
  const std::lock_guard held(*lock);
  return names->emplace_back(std::move(name));
}

// The search resumes at the place just erased, since the text after it has moved there. `part`
// must not be empty: an empty one is found at the same place for ever.
void erase_all(std::string& text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

bool in_qualified_name(char c) {
  return c == ':' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

// "text::" from "constexpr const char* text::trim_case_scope()" for the case
// `trim`; empty at global scope.
std::string namespace_path(std::string signature, std::string_view name) {
  erase_all(signature, "{anonymous}::");
  erase_all(signature, "(anonymous namespace)::");
  // Finds the case's own function in the signature, then walks back over the qualified name before
  // it. In the example above the walk passes `text::` and stops at the space after `char*`. A
  // signature without that function gives an empty path, which leaves the case's name unchanged.
  const std::size_t end = signature.rfind(std::string(name) + "_case_scope(");
  if (end == std::string::npos) return {};
  std::size_t begin = end;
  while (begin > 0 && in_qualified_name(signature[begin - 1])) --begin;
  return signature.substr(begin, end - begin);
}

std::string location(const Case& c) {
  return std::string(c.source_path) + ":" + std::to_string(c.start_line);
}

}  // namespace

std::vector<Case> qualify_names(std::span<const Case> table) {
  std::vector<Case> cases(table.begin(), table.end());
  for (Case& c : cases) {
    if (c.scope == nullptr) continue;
    const std::string path = namespace_path(c.scope, c.name);
    if (!path.empty()) c.name = keep_member_name(path + std::string(c.name));
  }
  return cases;
}

std::expected<std::vector<Case>, std::string> expand_families(std::span<const Case> table) {
  std::vector<Case> cases;
  cases.reserve(table.size());
  std::string errors;
  for (const Case& c : table) {
    if (c.family == nullptr) {
      cases.push_back(c);
      continue;
    }
    const detail::CaseFamily& family = *c.family;
    const std::string_view what = family.body != nullptr ? "type" : "row";
    const std::size_t count = family.count(c.rows);
    // Groups the member numbers by label, each group in ascending order: labels a, b, a give a: 0,
    // 2 and b: 1, reported as "rows 0, 2".
    std::map<std::string, std::vector<std::size_t>> by_label;
    for (std::size_t member = 0; member < count; ++member) {
      std::string label = family.label(c.rows, member);
      if (label.empty()) {
        errors += "error: " + std::string(what) + " " + std::to_string(member) + " of case `" +
                  std::string(c.name) + "` at " + location(c) + " has an empty label\n";
        continue;
      }
      if (text::has_control_character(label)) {
        errors += "error: " + std::string(what) + " " + std::to_string(member) + " of case `" +
                  std::string(c.name) + "` at " + location(c) +
                  " has a control character in its label `" + text::console_line(label) + "`\n";
        continue;
      }
      by_label[label].push_back(member);
    }
    for (const auto& [label, members] : by_label) {
      if (members.size() < 2) continue;
      errors += "error: " + std::string(what) + "s";
      for (std::size_t i = 0; i < members.size(); ++i) {
        errors += (i == 0 ? " " : ", ") + std::to_string(members[i]);
      }
      errors += " of case `" + std::string(c.name) + "` at " + location(c) +
                " have the same label `" + label + "`\n";
    }
    // One error, even of an earlier case, means that no table is returned, so no more members are
    // built; the loop goes on only to collect the errors of later cases. Past this line each
    // member has exactly one label of its own, so every entry of `in_order` gets filled.
    if (!errors.empty()) continue;
    // The map runs in label order, so this puts the members back in their own: labels b, a stay
    // members 0 and 1.
    std::vector<std::pair<std::size_t, const std::string*>> in_order(count);
    for (const auto& [label, members] : by_label)
      in_order[members.front()] = {members.front(), &label};
    for (const auto& [member, label] : in_order) {
      Case m = c;
      m.name = keep_member_name(std::string(c.name) + "::" + *label);
      m.member = member;
      // Members over rows keep the case's body and differ by `member`; those over types each get a
      // body of their own.
      if (family.body != nullptr) m.body = family.body(member);
      cases.push_back(m);
    }
  }
  if (!errors.empty()) return std::unexpected(std::move(errors));
  return cases;
}

}  // namespace casework::run
