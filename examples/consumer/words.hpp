// The consumer's own code: splitting a line into words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace consumer {

// The blank-separated words of `line`, in order; runs of blanks separate like one.
[[nodiscard]] std::vector<std::string> split_words(std::string_view line);

}  // namespace consumer
