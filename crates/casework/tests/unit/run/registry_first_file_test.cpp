// TC()s of a first translation unit, for registry_test.cpp and the program it runs: the names
// of registry_second_file_test.cpp fall between them, so that only sorting gives the name order.
#include <array>
#include <cstddef>

#include "casework/casework.hpp"
#include "registry_fixture.hpp"

constexpr std::size_t kLineA = __LINE__ + 1;
TC(registry_a_first_file) {}

constexpr std::size_t kLineC = __LINE__ + 1;
TC(registry_c_first_file, casework::integration) {}

constexpr std::size_t kLineE = __LINE__ + 1;
TC(registry_e_first_file, casework::ignore("later")) {}

namespace registry_fixture {

const std::array<casework::Case, 3> kFirstFileCases{registry_a_first_file, registry_c_first_file,
                                                    registry_e_first_file};
const std::array<std::size_t, 3> kFirstFileLines{kLineA, kLineC, kLineE};

}  // namespace registry_fixture
