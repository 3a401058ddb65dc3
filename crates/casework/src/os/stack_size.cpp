// The stack size of case threads, from the case-stack setting.
#include "os/stack_size.hpp"

#include <charconv>

namespace casework::os {

std::size_t case_stack_size(const std::optional<std::string>& setting) {
  if (!setting || setting->empty()) return kDefaultCaseStack;
  const char* first = setting->data();
  const char* last = first + setting->size();
  if (*first < '0' || *first > '9') return kDefaultCaseStack;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return kDefaultCaseStack;
  return value < kMinimumCaseStack ? kMinimumCaseStack : value;
}

}  // namespace casework::os
