// run_program() on Windows: CreateProcessW with the output in temporary files deleted on close.
#include <windows.h>

#include <mutex>

#include "support/child_program.hpp"

namespace casework::testing {
namespace {

// Builds a command line from the program and its arguments, starts it with CreateProcessW and
// collects the exit code and both output streams. Arguments are converted from UTF-8 to UTF-16 and
// quoted so that the child splits them back into the same words. Output goes to inheritable
// temporary files that are read after the child has ended, so no pipe needs draining during the
// wait. One mutex spans the whole run, from opening the files to closing them.
std::wstring wide(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  }
  return out;
}

// One word of a command line as the C runtime splits it again.
void append_quoted(std::wstring& line, const std::wstring& word) {
  if (!line.empty()) line += L' ';
  // An empty word also needs quotes: without them it would leave only a space, and the child would
  // get one argument fewer.
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote. One backslash and a quote inside a word
    // become three backslashes and the quote: two for the backslash, one to escape the quote.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote comes next, so a final run is doubled; otherwise its last backslash would
  // escape that quote.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::string error_text(DWORD code) { return "system error " + std::to_string(code); }

// A temporary file that the child inherits as a standard handle; deleted when closed.
class TempFile {
 public:
  TempFile() {
    wchar_t directory[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, directory) == 0 ||
        GetTempFileNameW(directory, L"cw", 0, path) == 0) {
      return;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_ = CreateFileW(
        path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  ~TempFile() {
    if (valid()) CloseHandle(handle_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE handle() const { return handle_; }

  [[nodiscard]] std::string contents() const {
    std::string text;
    // The inherited handle shares its file position with this one, so after the child's writes it
    // stands at their end and has to be rewound.
    if (SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(handle_, buffer, sizeof buffer, &got, nullptr) && got != 0) {
      text.append(buffer, got);
    }
    return text;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Inheritable handles reach every process started while they are open: one
// program runs at a time, so none holds another's files.
std::mutex g_one_at_a_time;

}  // namespace

std::filesystem::path beside_this_program(std::string_view name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and the full buffer size returned, so only a smaller result
    // is complete; otherwise the loop retries with twice the room.
    if (size < path.size()) {
      path.resize(size);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path() / (std::string(name) + ".exe");
}

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const ProgramStart& /*start*/) {
  // Declared before the files, so it is released after their handles are closed.
  const std::lock_guard lock(g_one_at_a_time);
  ProgramRun run;
  TempFile out;
  TempFile err;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  if (!out.valid() || !err.valid() || input == INVALID_HANDLE_VALUE) {
    run.problem = "no temporary file: " + error_text(GetLastError());
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    return run;
  }
  std::wstring line;
  append_quoted(line, program.wstring());
  for (const std::string& arg : args) append_quoted(line, wide(arg));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out.handle();
  startup.hStdError = err.handle();
  PROCESS_INFORMATION process{};
  const std::wstring application = program.wstring();
  // CreateProcessW may write into the command line, hence the modifiable buffer; the TRUE lets the
  // child inherit the three standard handles.
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    run.problem = "cannot start " + program.string() + ": " + error_text(GetLastError());
    CloseHandle(input);
    return run;
  }
  CloseHandle(input);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
  CloseHandle(process.hProcess);
  run.out = out.contents();
  run.err = err.contents();
  return run;
}

}  // namespace casework::testing
