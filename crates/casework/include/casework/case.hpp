// The case descriptor: one immutable record per case of a static case table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "casework/detail/language.hpp"

namespace casework {

// Which group of time thresholds applies to a case.
enum class CaseKind : std::uint8_t { unit, integration, example };

// Whether a case passes only by failing; when `required_message` is present,
// only a failure whose message contains it counts.
struct ExpectedFailure {
  bool expected = false;
  std::optional<std::string_view> required_message;
};

using CaseBody = void (*)();

namespace detail {
struct CaseFamily;
}  // namespace detail

struct Case {
  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message;
  // Workspace-relative path of the source file, with the host's separator.
  std::string_view source_path;
  // Line and column (from 1) of the first character of the name where the
  // body is defined, and just past its last character.
  std::size_t start_line = 0;
  std::size_t start_col = 0;
  std::size_t end_line = 0;
  std::size_t end_col = 0;
  ExpectedFailure expected_failure;
  bool compile_fail = false;
  bool no_run = false;
  CaseKind kind = CaseKind::unit;
  CaseBody body = nullptr;
  // A benchmark rather than a test: listed and counted as a benchmark.
  bool bench = false;
  // A case over a table of rows or a list of types (define.hpp) stands for one
  // case per member: the harness puts them in its place when it starts. A
  // member keeps `family` and `rows` and has its index in `member`.
  const detail::CaseFamily* family = nullptr;
  const void* rows = nullptr;
  std::size_t member = 0;
  // The signature of a function declared beside the TC() ("... text::trim_case_scope()"):
  // a case defined inside a namespace is named with its path when the harness
  // starts ("text::trim"). Null: `name` as it stands.
  const char* scope = nullptr;
};

}  // namespace casework
