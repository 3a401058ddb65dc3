// The case-stack setting: a whole number of bytes, at least the minimum, else the default of 2 MiB.
#include "os/stack_size.hpp"

#include <optional>
#include <string>

#include "casework/casework.hpp"

namespace stack_size {
namespace {

using namespace casework::os;

// The default is 2 * 1024 * 1024 = 2097152 bytes. 65537 comes back unchanged, so sizes are not
// rounded to whole pages here.
TC(whole_numbers_are_bytes_anything_else_is_the_default) {
  casework::soft::eq(kDefaultCaseStack, 2097152u);
  casework::soft::eq(case_stack_size(std::nullopt), 2097152u);
  casework::soft::eq(case_stack_size("8388608"), 8388608u);
  casework::soft::eq(case_stack_size("65537"), 65537u);
  // The entire text must be digits: no sign, blank, unit or fraction. The last number is too large
  // for 64 bits and gives the default, not the largest size.
  for (const char* other :
       {"", "abc", "12k", " 12", "12 ", "-1", "+5", "1.5", "99999999999999999999999999"}) {
    const casework::context setting("setting ", other);
    casework::soft::eq(case_stack_size(std::string(other)), 2097152u);
  }
}

// A number that is valid but too small is raised to the minimum instead of falling back to the
// default, even for 0. 65535 is raised by one; 65536 is kept.
TC(smaller_numbers_give_the_minimum) {
  casework::soft::eq(kMinimumCaseStack, 65536u);
  for (const char* small : {"0", "1", "16384", "65535"}) {
    const casework::context setting("setting ", small);
    casework::soft::eq(case_stack_size(std::string(small)), 65536u);
  }
  casework::soft::eq(case_stack_size("65536"), 65536u);
}

}  // namespace
}  // namespace stack_size
