// The C allocator and case threads: the memory a case thread's heap held stays for the next case.
#pragma once

#include <string_view>

#include "casework/detail/environment.hpp"

namespace casework::os {

// "0": the harness leaves the process's allocator as the program set it.
inline constexpr std::string_view kMallocSetting = "CASEWORK_MALLOC";

// Whether the harness may tune the allocator for case threads: not when the
// malloc setting is "0", and not when the user tunes the allocator through
// the environment (GLIBC_TUNABLES naming a glibc.malloc tunable, or one of
// glibc's MALLOC_ variables with a value): the user's settings win.
[[nodiscard]] bool case_heaps_wanted(const Environment& env);

// Called once at the process entry, before the first case thread, when
// case_heaps_wanted(): where each thread gets a heap of its own (glibc's
// arenas), a thread that frees what its case allocated would hand the
// memory back to the system (glibc trims a heap whose free top outgrows its
// trim threshold) and the next case's thread would get it back page by page.
// This raises the allocator's thresholds the way the allocator itself does
// after a program has freed a large block, so that a heap keeps what its
// case freed; a threshold that the program set before (mallopt) holds them
// where it put them, and then nothing changes. A second call does nothing,
// and so does every call where the allocator has no such heaps (Windows,
// C libraries other than glibc).
void keep_case_heaps();

// Called on a case thread before its case, once keep_case_heaps() raised
// the thresholds: a fresh heap grows by one large step at once instead of a
// page at a time as the case allocates; a heap that has grown already gives
// the step from what it holds. Does nothing otherwise.
void prepare_case_heap();

}  // namespace casework::os
