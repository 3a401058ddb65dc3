// The regular-file writers' primitives on Windows: CreateFileW (CREATE_NEW for a new file),
// GetFileType, and MoveFileExW with MOVEFILE_REPLACE_EXISTING.
#include <windows.h>

#include <string>
#include <system_error>

#include "os/file_primitives.hpp"

namespace casework::os::files {
namespace {

// The system's reason for `code`, in the words POSIX systems use where the
// error has a POSIX counterpart ("No such file or directory").
std::string error_text(DWORD code) {
  // Code 0 would otherwise be worded as a success.
  if (code == 0) return "failed to write the file";
  // The default condition turns a system code into its generic counterpart where the library knows
  // one; other codes keep the system's own message.
  const std::error_code error(static_cast<int>(code), std::system_category());
  return error.default_error_condition().message();
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so larger texts go in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5.
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data(), chunk, &wrote, nullptr)) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

}  // namespace

std::expected<void, CreateError> create_new_file(const std::filesystem::path& path,
                                                 std::string_view bytes) {
  // Share mode 0 keeps others from opening the file while it is being written.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return std::unexpected(
        CreateError{error_text(code), code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS});
  }
  const bool written = write_all(file, bytes);
  // Read before CloseHandle, which may change the last error.
  DWORD code = written ? 0 : GetLastError();
  const bool closed = CloseHandle(file) != FALSE;
  if (written && !closed) code = GetLastError();
  if (written && closed) return {};
  // Comes after the handle is closed: with share mode 0 the deletion would fail while it is open.
  DeleteFileW(path.c_str());
  return std::unexpected(CreateError{error_text(code), false});
}

std::expected<void, std::string> write_opened_regular(const std::filesystem::path& path,
                                                      std::string_view bytes, bool append) {
  // FILE_APPEND_DATA alone makes each write land at the end, while emptying the file needs
  // GENERIC_WRITE. OPEN_ALWAYS keeps the existing content, so nothing is lost before the type
  // check below.
  const HANDLE file = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(error_text(GetLastError()));
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return std::unexpected(std::string(kNotRegular));
  }
  // SetEndOfFile cuts at the file pointer, which is at 0 just after opening, so the file becomes
  // empty. With `append` it is not called.
  const bool written = (append || SetEndOfFile(file)) && write_all(file, bytes);
  const DWORD code = written ? 0 : GetLastError();
  // A failed close is an error of its own only when the writing succeeded; otherwise the earlier
  // code is reported.
  if (!CloseHandle(file) && written) return std::unexpected(error_text(GetLastError()));
  if (!written) return std::unexpected(error_text(code));
  return {};
}

std::expected<void, std::string> rename_over(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
  // Without the replace flag an existing `to` would make the move fail. Copying is not allowed
  // for, so a move to another volume fails instead of becoming a copy that could be seen in part.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::unexpected(error_text(GetLastError()));
  }
  return {};
}

std::uint64_t process_number() { return GetCurrentProcessId(); }

}  // namespace casework::os::files
