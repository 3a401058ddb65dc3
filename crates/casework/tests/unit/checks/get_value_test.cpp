// get() that gives the value back: the value of a std::expected, or a stop with the label and the
// error.
#include <expected>
#include <string>
#include <vector>

#include "casework/casework.hpp"

namespace get_value {
namespace {

TC(gives_the_value_and_leaves_the_out_form_as_it_was) {
  const std::vector<int> values =
      casework::get(std::expected<std::vector<int>, int>({1, 2}), "load");
  casework::eq(values, std::vector<int>{1, 2});
  casework::get(std::expected<void, std::string>(), "start");
  std::string out;
  casework::get(out, std::expected<std::string, int>("x"), "read");
  casework::eq(out, std::string("x"));
}

TC(stops_at_the_error_of_a_value, casework::should_fail("parse: 7")) {
  [[maybe_unused]] const std::string text =
      casework::get(std::expected<std::string, int>(std::unexpected(7)), "parse");
  casework::fail("get() went on after an error");
}

TC(stops_at_the_error_of_a_void_result, casework::should_fail("start: \"no disk\"")) {
  casework::get(std::expected<void, std::string>(std::unexpected("no disk")), "start");
  casework::fail("get() went on after an error");
}

}  // namespace
}  // namespace get_value
