// The C++ standard that casework's headers need, checked before anything else is read.
#pragma once

#if defined(_MSVC_LANG)
#define CASEWORK_CPLUSPLUS _MSVC_LANG
#else
#define CASEWORK_CPLUSPLUS __cplusplus
#endif

// The headers need C++20 (the library itself is built as C++23). C++20
// compilers that predate its final value (GCC 10) give 201709 or more.
// casework.hpp reads nothing else below it, so that this error is the only one.
#if CASEWORK_CPLUSPLUS < 201709L
#error \
    "casework needs C++20 or later (-std=c++20 with GCC and Clang, /std:c++20 with MSVC); this file is compiled as C++17 or older"
#define CASEWORK_LANGUAGE_SUPPORTED 0
#else
#define CASEWORK_LANGUAGE_SUPPORTED 1
#endif

#undef CASEWORK_CPLUSPLUS
