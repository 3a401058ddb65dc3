// The project source interface through which rows reach the ingest, and its error type.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "github_ingest/records.hpp"

namespace service::sync::github_ingest {

enum class GithubErrorKind { Unauthorized, NotFound, Transport };

// Failure of a project source operation, and of an ingest run.
struct GithubError {
  GithubErrorKind kind;
  std::string message;  // Transport only; empty for the other kinds

  friend bool operator==(const GithubError&, const GithubError&) = default;
};

[[nodiscard]] GithubError unauthorized();
[[nodiscard]] GithubError not_found();
[[nodiscard]] GithubError transport(std::string message);

// The diagnostic form of an error: Unauthorized, NotFound, or Transport("message"). In the
// quoted message a backslash precedes every " and \; tab, carriage return, line feed and NUL
// are written \t \r \n \0; every other control character (U+0001..U+001F, U+007F..U+009F) is
// written \u{hex} with lower-case digits and no leading zeros. The message is read as UTF-8;
// a byte that is not part of a well-formed UTF-8 sequence is written \x{hex}, two lower-case
// digits, so the result is always valid UTF-8 and every byte of the message stays recognisable.
[[nodiscard]] std::string debug_text(const GithubError& error);

// A GitHub project as seen by the ingest. Every operation is read-only on the source object,
// takes its texts by reference and returns its result or a GithubError; none throws.
// Implementations are used through this interface and may be shared by concurrent callers
// when they permit concurrent read-only use.
class ProjectSource {
 public:
  virtual ~ProjectSource() = default;

  // The rows of the project that the two selectors name (for a GitHub-backed source, the
  // project and the view), as a new list owned by the caller. The selectors are passed in the
  // order the caller received them; the source alone interprets them.
  [[nodiscard]] virtual std::expected<std::vector<ProjectRow>, GithubError> fetch_rows(
      const std::string& first, const std::string& second) const = 0;

  // The item id of the project item that links the issue or pull request at `content_url`,
  // or absent when no item of the project links it.
  [[nodiscard]] virtual std::expected<std::optional<std::string>, GithubError> find_item_by_url(
      const std::string& project_id, const std::string& content_url) const = 0;

  // Sets the text field `field_id` of item `item_id` in the project to `value`.
  [[nodiscard]] virtual std::expected<void, GithubError> set_text_field(
      const std::string& project_id, const std::string& item_id, const std::string& field_id,
      const std::string& value) const = 0;

  // The option names of the project's single-select field called `field_name`, in the order
  // the project lists them.
  [[nodiscard]] virtual std::expected<std::vector<std::string>, GithubError> list_field_options(
      const std::string& project_id, const std::string& field_name) const = 0;

  // Sets the single-select field `field_id` of item `item_id` in the project to the option
  // `option_id`.
  [[nodiscard]] virtual std::expected<void, GithubError> set_single_select_field(
      const std::string& project_id, const std::string& item_id, const std::string& field_id,
      const std::string& option_id) const = 0;

  // The id of the project numbered `project_number` (its number as written in the project's
  // URL) that belongs to the user or organisation `owner`.
  [[nodiscard]] virtual std::expected<std::string, GithubError> resolve_project_id(
      const std::string& owner, const std::string& project_number) const = 0;
};

}  // namespace service::sync::github_ingest
