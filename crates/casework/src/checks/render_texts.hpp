// render_texts(): a list of texts as a failure message shows it.
#pragma once

#include <string>
#include <vector>

namespace casework {

// ["a", "b"], each element as render_text() writes it.
[[nodiscard]] std::string render_texts(const std::vector<std::string>& texts);

}  // namespace casework
