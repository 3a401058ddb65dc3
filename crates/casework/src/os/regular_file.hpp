// Writing the files a run leaves beside its console report: nothing at their path can hold the
// run up, and a report is replaced whole, never seen in part.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace casework::os {

// Writes `bytes` to the regular file at `path` (UTF-8), which is created when
// it is missing; `append` keeps what it holds, otherwise it is emptied first.
// Anything else at `path` (a FIFO, a device, a folder) is refused and left as
// it is: it is never opened for writing, so that a FIFO nobody reads cannot
// hold the run up. The error is the reason, as the system words it ("not a
// regular file" for a FIFO or a device).
[[nodiscard]] std::expected<void, std::string> write_regular_file(const std::string& path,
                                                                  std::string_view bytes,
                                                                  bool append);

// Replaces the file at `path` (UTF-8) with `bytes` in one step: they are
// written to a new file beside it (in the same folder, under a name no other
// run takes), which is then renamed over it, so that a reader, and a process
// killed at any moment, finds the earlier file or the new one whole, never a
// part of one. The new file is removed when it cannot be written or renamed.
// A symbolic link at `path` is followed: the file it names is replaced.
// Anything but a regular file at `path` is refused as by write_regular_file().
[[nodiscard]] std::expected<void, std::string> replace_file(const std::string& path,
                                                            std::string_view bytes);

}  // namespace casework::os
