// One ingest run over a project source.
#include "github_ingest/run.hpp"

#include <utility>

#include "github_ingest/mapping.hpp"

namespace service::sync::github_ingest {

// Chains fetch, mapping and diff so that each stage works on the finished result of the one
// before.
std::expected<IngestReport, GithubError> run_ingest(const ProjectSource& source,
                                                    const IngestConfig& config,
                                                    const std::vector<Recipient>& existing) {
  std::expected<std::vector<ProjectRow>, GithubError> rows =
      source.fetch_rows(config.first, config.second);
  if (!rows) return std::unexpected(std::move(rows.error()));

  MappedRows mapped = map_project_rows(*rows);
  // The mapped records hold copies of the row texts, so the rows can be dropped before the diff
  // runs.
  rows->clear();
  rows->shrink_to_fit();
  // Must come before the return, which moves out the recipient list that the diff reads.
  RecipientDiff diff = diff_recipients(existing, mapped.recipients);
  return IngestReport{.recipients = std::move(mapped.recipients),
                      .warnings = std::move(mapped.warnings),
                      .diff = std::move(diff)};
}

}  // namespace service::sync::github_ingest
