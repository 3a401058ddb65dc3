// The C++ standard that casework's headers need, checked before anything else is read.
#pragma once

#if defined(_MSVC_LANG)
#define CASEWORK_CPLUSPLUS _MSVC_LANG
#else
#define CASEWORK_CPLUSPLUS __cplusplus
#endif

// C++23 compilers that predate its final value (GCC 12) give 202100 or more.
#if CASEWORK_CPLUSPLUS <= 202002L
#error "casework needs C++23 (-std=c++23 with GCC and Clang, /std:c++latest with MSVC); this file is compiled as C++20 or older"
#endif

#undef CASEWORK_CPLUSPLUS
