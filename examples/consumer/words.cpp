/*
 * Scans the line once, left to right, copying out each space-free run.
 */
#include "words.hpp"

#include <algorithm>

namespace consumer {

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t begin = line.find_first_not_of(' ', at);
    if (begin == std::string_view::npos) break;
    // After the last word find returns npos, which min clamps to line.size().
    const std::size_t end = std::min(line.find(' ', begin), line.size());
    words.emplace_back(line.substr(begin, end - begin));
    at = end;
  }
  return words;
}

}  // namespace consumer
