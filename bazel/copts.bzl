"""Compiler options shared by every C++ target of the workspace."""

# The language level and the warnings of the CMake build; warnings are errors.
# GCC 12 reports false -Wrestrict overlaps inside std::string's own
# concatenation when optimising, so that one check is off.
COPTS = [
    "-std=c++23",
    "-Wall",
    "-Wextra",
    "-Wpedantic",
    "-Wconversion",
    "-Wshadow",
    "-Wno-restrict",
    "-Werror",
]
