// skip(): ends a case body at run time; the case is reported as ignored, with the reason.
#pragma once

#include <string_view>

namespace casework {

namespace detail {
[[noreturn]] void skip_case(std::string_view reason);
}  // namespace detail

// Ends the running case body here; the case counts as ignored and every
// report shows `reason` beside it. What the body built is released on the way
// out, as after a failed check. Only inside a case body.
[[noreturn]] inline void skip(std::string_view reason) { detail::skip_case(reason); }

}  // namespace casework
