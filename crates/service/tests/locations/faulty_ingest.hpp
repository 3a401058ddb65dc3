// A run_ingest overload for the fake source that spoils one part of the result on request.
//
// Force-included into a second build of the suite (github_ingest_tests_locations), where overload
// resolution prefers it to the real run_ingest for a FakeProjectSource argument. That build lets
// every check of the suite fail in turn, so that the reported failure locations can be compared
// with the suite's source. The suite itself stays as it is.
#pragma once

#include <expected>
#include <vector>

#include "fake_project_source.hpp"

namespace service::sync::github_ingest {

// The environment setting that names the fault, and its values.
inline constexpr const char* kFaultSetting = "GITHUB_INGEST_FAULT";

// Runs the real ingest over `source` and then, as GITHUB_INGEST_FAULT says:
//   unset or empty  nothing: the result is the real one;
//   "error"         fails with Transport("injected fault") instead;
//   "recipients"    appends a recipient keyed "injected" to the recipients;
//   "warnings"      appends a warning for the item "injected" to the warnings;
//   "new_keys", "changed_keys", "removed_keys"
//                   appends the key "injected" to that list of the diff.
// Any other value fails with Transport("unknown GITHUB_INGEST_FAULT value: <value>").
[[nodiscard]] std::expected<IngestReport, GithubError> run_ingest(
    const FakeProjectSource& source, const IngestConfig& config,
    const std::vector<Recipient>& existing);

}  // namespace service::sync::github_ingest
