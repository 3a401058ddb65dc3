// The TC()s of registry_first_file_test.cpp and registry_second_file_test.cpp, for the registry's
// cases and the program that runs them.
#pragma once

#include <array>
#include <cstddef>

#include "casework/case.hpp"

namespace registry_fixture {

// registry_a_first_file, registry_c_first_file and registry_e_first_file.
extern const std::array<casework::Case, 3> kFirstFileCases;
// The line each of them is defined on.
extern const std::array<std::size_t, 3> kFirstFileLines;

}  // namespace registry_fixture
