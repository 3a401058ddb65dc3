// A failed check: the failure report on the thread's standard error, then the unwinding.
#include "casework/checks.hpp"

#include <source_location>
#include <string>
#include <utility>

#include "checks/check_failure.hpp"
#include "checks/failure_report.hpp"

namespace casework::detail {

[[gnu::noinline]] void fail_check(std::string message, std::source_location at) {
  checks::report_failure(message, {at.file_name(), at.line(), at.column()});
  throw checks::CheckFailure{std::move(message)};
}

}  // namespace casework::detail
