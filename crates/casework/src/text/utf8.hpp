// UTF-8 validation of texts that come from the platform.
#pragma once

#include <string_view>

namespace casework::text {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

}  // namespace casework::text
