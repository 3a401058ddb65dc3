// A failed check: the failure report on the thread's standard error, then the unwinding.
#include "casework/checks.hpp"

#include <source_location>
#include <string>
#include <utility>

#include "exec/check_failure.hpp"
#include "exec/failure_report.hpp"

namespace casework::detail {

[[gnu::noinline]] void fail_check(std::string message, std::source_location at) {
  exec::report_failure(message, {at.file_name(), at.line(), at.column()});
  throw exec::CheckFailure{std::move(message)};
}

}  // namespace casework::detail
