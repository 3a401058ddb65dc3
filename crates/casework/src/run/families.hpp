// Names and members: a TC() in a namespace is named with its path; a case over rows or types
// becomes one descriptor per member.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "casework/case.hpp"

namespace casework::run {

// `table` with each case that a TC() inside a namespace defines named with
// the namespace path ("text::trim"); unnamed namespaces add nothing. The names
// live as long as the program.
[[nodiscard]] std::vector<Case> qualify_names(std::span<const Case> table);

// `table` with every case over rows or types replaced, in its place, by its
// members: "NAME::LABEL", the case's span and modifiers, the member's body.
// Their names live as long as the program. The error is the text for
// standard error, one "error: " line per empty label, per label with a
// control character (shown escaped, text::console_line()) and per label that
// several members of one case have, naming the case's source location.
[[nodiscard]] std::expected<std::vector<Case>, std::string> expand_families(
    std::span<const Case> table);

}  // namespace casework::run
