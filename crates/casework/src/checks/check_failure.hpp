// CheckFailure: what a failed check throws to unwind a case body; only the executor catches it.
#pragma once

#include <string>

namespace casework::checks {

// Deliberately not derived from std::exception, so that a body's own
// `catch (const std::exception&)` does not swallow a failed check.
struct CheckFailure {
  std::string message;
};

}  // namespace casework::checks
