"""Compiler options shared by every C++ target of the workspace."""

load("@cxx_compiler//:compiler.bzl", "GCC_BEFORE_13")

# The language level of the CMake build.
LANGUAGE = ["-std=c++23"]

# The warnings of the CMake build (casework_warnings in
# crates/casework/CMakeLists.txt). bazel/check_warnings.py,
# a test of the CMake build, fails when the two differ.
WARNINGS = [
    "-Wall",
    "-Wextra",
    "-Wpedantic",
    "-Wconversion",
    "-Wshadow",
]

# GCC 12 reports false -Wrestrict overlaps inside std::string's own
# concatenation when optimising, so with GCC before 13 that one check is off.
GCC_BEFORE_13_WARNINGS = ["-Wno-restrict"]

# The language level, the warnings, and warnings as errors.
COPTS = (LANGUAGE + WARNINGS + (GCC_BEFORE_13_WARNINGS if GCC_BEFORE_13 else []) +
         ["-Werror"])
