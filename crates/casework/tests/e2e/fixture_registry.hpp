// The cases that fixture_registry_more.cpp defines, for the tables of fixture_registry.cpp.
#pragma once

#include <array>

#include "casework/case.hpp"

namespace fixture {

// a_second_file and c_second_file.
extern const std::array<casework::Case, 2> kSecondFileCases;

}  // namespace fixture
