// SkipCase: what skip() throws to end a case body; only the executor catches it.
#pragma once

#include <string>

namespace casework::checks {

// Not derived from std::exception, so that a body's own handlers let it pass.
struct SkipCase {
  std::string reason;
};

}  // namespace casework::checks
