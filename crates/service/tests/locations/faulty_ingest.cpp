// The fault-injecting run_ingest of the failure-location build.
#include "locations/faulty_ingest.hpp"

#include <cstdlib>
#include <string>
#include <utility>

namespace service::sync::github_ingest {

// Runs the real ingest first and then alters its result as the environment setting asks, read anew
// on each call. A list fault appends one entry to a single list and leaves the others as they
// were; the remaining faults replace the report with an error.
std::expected<IngestReport, GithubError> run_ingest(const FakeProjectSource& source,
                                                    const IngestConfig& config,
                                                    const std::vector<Recipient>& existing) {
  // Through the interface, so that this calls the real run.
  const ProjectSource& real_source = source;
  // Passing `source` itself would select this overload again and recurse without end.
  auto result = run_ingest(real_source, config, existing);

  const char* setting = std::getenv(kFaultSetting);
  // getenv returns null for an unset name, and a std::string must not be built from null.
  const std::string fault = setting == nullptr ? "" : setting;
  // A real error wins over any requested fault.
  if (fault.empty() || !result) return result;

  IngestReport& report = *result;
  if (fault == "error") {
    return std::unexpected(transport("injected fault"));
  } else if (fault == "recipients") {
    Recipient injected;
    injected.item_id = "injected";
    injected.recipient_key = "injected";
    report.recipients.push_back(std::move(injected));
  } else if (fault == "warnings") {
    report.warnings.push_back(IngestWarning{.item_id = "injected", .message = "injected"});
  } else if (fault == "new_keys") {
    report.diff.new_keys.push_back("injected");
  } else if (fault == "changed_keys") {
    report.diff.changed_keys.push_back("injected");
  } else if (fault == "removed_keys") {
    report.diff.removed_keys.push_back("injected");
  } else {
    return std::unexpected(transport("unknown " + std::string(kFaultSetting) + " value: " + fault));
  }
  return result;
}

}  // namespace service::sync::github_ingest
