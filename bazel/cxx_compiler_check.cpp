// Fails to compile when bazel/cxx_compiler.bzl misread the compiler Bazel builds with.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
static_assert(GCC_BEFORE_13, "cxx_compiler.bzl took this GCC older than 13 for another compiler");
#else
static_assert(!GCC_BEFORE_13, "cxx_compiler.bzl took this compiler for a GCC older than 13");
#endif
