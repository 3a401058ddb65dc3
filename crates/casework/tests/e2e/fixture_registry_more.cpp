// casework_fixture_registry, second file: TC()s whose names fall between those of the first.
#include "casework/casework.hpp"
#include "fixture_registry.hpp"

TC(a_second_file) {}

TC(c_second_file) { casework::check(false, "c fails"); }  // C_SECOND_FILE_CHECK

namespace fixture {

const std::array<casework::Case, 2> kSecondFileCases{a_second_file, c_second_file};

}  // namespace fixture
