// The note of a run that did not finish, as the report files' placeholders give it.
#include "junit/unfinished.hpp"

#include "junit/junit_file.hpp"

namespace casework::report {

std::string unfinished_note(std::size_t cases, std::optional<std::uint64_t> started_at) {
  std::string note = "The run of " + std::to_string(cases) + (cases == 1 ? " case" : " cases");
  if (started_at) note += " started at " + iso_utc_time(*started_at) + " and";
  return note +
         " did not finish: its process was stopped or killed before it wrote the report of its "
         "cases.";
}

}  // namespace casework::report
