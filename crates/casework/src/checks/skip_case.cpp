// skip(): unwinds the case body with its reason.
#include "checks/skip_case.hpp"

#include <string>

#include "casework/skip.hpp"

namespace casework::detail {

void skip_case(std::string_view reason) { throw checks::SkipCase{std::string(reason)}; }

}  // namespace casework::detail
