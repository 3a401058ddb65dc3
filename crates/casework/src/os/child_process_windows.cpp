// Child processes on Windows: the program started again (CreateProcessW, its own wide command
// line), inherited pipes, a job object, console control events.
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "os/child_process.hpp"
#include "os/fault.hpp"

namespace casework::os {

// The records go through a pipe: the restarted child shares no memory with
// its parent.
struct RecordLink {
  int pipe = -1;
  std::array<char, 4096> read{};  // the parent's: what was read and is not taken yet
  std::size_t size = 0;
};

// The child's process, and whether the parent killed it (TerminateProcess()
// gives no sign of that in the exit status).
struct ChildProcess {
  HANDLE handle = nullptr;
  bool killed = false;
};

namespace {

RecordLink* records_over(int pipe) {
  auto* const link = new (std::nothrow) RecordLink;
  if (link != nullptr) link->pipe = pipe;
  return link;
}

// Names the inherited handles of a child's pipes: "records,last,history".
constexpr wchar_t kChildSetting[] = L"CASEWORK_SUPERVISED_CHILD";

// The numbers by which console control events are told, as the C library
// numbers the signals they raise.
constexpr int kSigint = 2;
constexpr int kSigbreak = 21;
constexpr int kSigkill = 9;

// Pipe handles travel as ints: Windows handles are 32-bit values, in 64-bit
// processes too (HandleToLong and LongToHandle keep them).
HANDLE handle_of(int fd) { return LongToHandle(fd); }
int fd_of(HANDLE handle) { return HandleToLong(handle); }

std::atomic<int> g_stop{0};
bool g_watching = false;

BOOL WINAPI on_control_in_parent(DWORD event) {
  int signal = 0;
  if (event == CTRL_C_EVENT) signal = kSigint;
  if (event == CTRL_BREAK_EVENT) signal = kSigbreak;
  if (signal == 0) return FALSE;
  int none = 0;
  g_stop.compare_exchange_strong(none, signal);
  return TRUE;
}

// Whether the first stop signal has been told (by wait_readable() or
// wait_child_end()); it is told once.
bool g_stop_told = false;

bool tell_stop() {
  if (!g_watching || g_stop_told || g_stop.load() == 0) return false;
  g_stop_told = true;
  return true;
}

std::atomic<bool> g_in_section{false};
std::atomic<bool> g_ending{false};
std::atomic<ExitNotice> g_exit_notice{nullptr};

// Runs first among the exit handlers of a child, and on the thread of a
// console control event: lets the reports being written finish.
void wait_for_section() {
  g_ending.store(true);
  for (int i = 0; i < 1000 && g_in_section.load(); ++i) Sleep(1);
}

// The exit handler of a child: tells who ends the process, then waits.
void at_exit_in_child() {
  if (const ExitNotice notice = g_exit_notice.load(); notice != nullptr) notice();
  wait_for_section();
}

// A control event in a child (the console sends it to the parent and the
// child alike): once the reports are written, the child ends as by default.
BOOL WINAPI on_control_in_child(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  wait_for_section();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// A pipe whose write end (`inherited_write`) or read end a child inherits.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

bool make_pipe(Pipe& pipe, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Room for the records of a while: the parent reads them when it wakes.
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 1 << 20)) return false;
  // Only the child's end is inherited.
  SetHandleInformation(child_reads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
  return true;
}

void close_pipe(Pipe& pipe) {
  if (pipe.read != nullptr) CloseHandle(pipe.read);
  if (pipe.write != nullptr) CloseHandle(pipe.write);
  pipe = {};
}

// A job that kills its processes when its last handle closes, which the end
// of the parent does. Absent when the system refuses one.
HANDLE kill_with_parent_job() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made == nullptr) return made;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      return HANDLE{nullptr};
    }
    return made;
  }();
  return job;
}

// In a restarted child: the pipes its parent named, taken once (and the
// setting removed, so that programs a case starts are no children of it).
std::optional<Split> inherited_split() {
  static bool taken = false;
  if (taken) return std::nullopt;
  taken = true;
  wchar_t value[64];
  const DWORD size = GetEnvironmentVariableW(kChildSetting, value, 64);
  if (size == 0 || size >= 64) return std::nullopt;
  _wputenv_s(kChildSetting, L"");
  SetEnvironmentVariableW(kChildSetting, nullptr);
  long handles[3];
  if (std::swscanf(value, L"%ld,%ld,%ld", &handles[0], &handles[1], &handles[2]) != 3) {
    return std::nullopt;
  }
  RecordLink* const records = records_over(static_cast<int>(handles[0]));
  if (records == nullptr) return std::nullopt;
  return Split{true, nullptr, records, static_cast<int>(handles[1]), static_cast<int>(handles[2])};
}

// Makes `handle` (a standard handle of this process) inheritable, so that the
// child writes its report where this process would.
HANDLE inheritable_standard(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

}  // namespace

bool can_split() { return IsDebuggerPresent() == FALSE; }

bool split_restarts() { return true; }

bool started_as_child() {
  wchar_t value[64];
  const DWORD size = GetEnvironmentVariableW(kChildSetting, value, 64);
  return size != 0 && size < 64;
}

std::optional<Split> split_process() {
  if (std::optional<Split> inherited = inherited_split()) {
    stop_watching();
    return inherited;
  }
  Pipe records;
  Pipe last;
  Pipe history;
  RecordLink* const link = records_over(-1);
  auto* const process = new (std::nothrow) ChildProcess;
  if (link == nullptr || process == nullptr || !make_pipe(records, false) ||
      !make_pipe(last, false) || !make_pipe(history, true)) {
    delete link;
    delete process;
    close_pipe(records);
    close_pipe(last);
    close_pipe(history);
    return std::nullopt;
  }
  link->pipe = fd_of(records.read);
  const std::wstring named = std::to_wstring(fd_of(records.write)) + L"," +
                             std::to_wstring(fd_of(last.write)) + L"," +
                             std::to_wstring(fd_of(history.read));
  std::wstring program(32768, L'\0');
  const DWORD program_size =
      GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
  program.resize(program_size);
  std::wstring command_line = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable_standard(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable_standard(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable_standard(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  SetEnvironmentVariableW(kChildSetting, named.c_str());
  const BOOL made = program_size != 0 &&
                    CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                   CREATE_SUSPENDED, nullptr, nullptr, &startup, &started);
  SetEnvironmentVariableW(kChildSetting, nullptr);
  CloseHandle(records.write);
  CloseHandle(last.write);
  CloseHandle(history.read);
  if (!made) {
    delete process;
    close_records(link);
    CloseHandle(last.read);
    CloseHandle(history.write);
    return std::nullopt;
  }
  // The child dies with its parent (killed by a CI timeout, say): nobody
  // would report what it does, and a stuck one would never end.
  if (const HANDLE job = kill_with_parent_job(); job != nullptr) {
    (void)AssignProcessToJobObject(job, started.hProcess);
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  process->handle = started.hProcess;
  return Split{false, process, link, fd_of(last.read), fd_of(history.write)};
}

bool send_records(RecordLink& link, std::string_view bytes, std::string_view) {
  return write_all(link.pipe, bytes);  // a full pipe holds the writer until the parent reads
}

std::string_view records_come(RecordLink& link) {
  if (link.size == 0) {
    const ReadResult got = read_now(link.pipe, link.read);
    if (got.end == ReadEnd::data) link.size = got.size;
  }
  return {link.read.data(), link.size};
}

void records_read(RecordLink& link, std::size_t size) {
  std::memmove(link.read.data(), link.read.data() + size, link.size - size);
  link.size -= size;
}

void close_records(RecordLink* link) {
  if (link == nullptr) return;
  close_fd(link->pipe);
  delete link;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD wrote = 0;
    if (!WriteFile(handle_of(fd), bytes.data(), chunk, &wrote, nullptr)) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

Wait wait_readable(int fd, std::chrono::milliseconds timeout) {
  // Anonymous pipes cannot be waited for: the pipe is looked at every
  // millisecond. A stop signal is told once; after it the pipe is watched
  // as before.
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (tell_stop()) return Wait::stopped;
    DWORD available = 0;
    if (!PeekNamedPipe(handle_of(fd), nullptr, 0, nullptr, &available, nullptr) || available != 0) {
      return Wait::readable;
    }
    if (std::chrono::steady_clock::now() >= until) return Wait::quiet;
    Sleep(1);
  }
}

Wait wait_child_end(ChildProcess& child, std::chrono::milliseconds timeout) {
  // A console control event sets a flag only: the child is looked at every
  // millisecond.
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (tell_stop()) return Wait::stopped;
    if (WaitForSingleObject(child.handle, 1) == WAIT_OBJECT_0) {
      return Wait::readable;
    }
    if (std::chrono::steady_clock::now() >= until) return Wait::quiet;
  }
}

ReadResult read_now(int fd, std::span<char> buffer) {
  DWORD available = 0;
  if (!PeekNamedPipe(handle_of(fd), nullptr, 0, nullptr, &available, nullptr)) {
    return {ReadEnd::closed, 0};
  }
  if (available == 0) return {ReadEnd::empty, 0};
  const DWORD wanted = available < buffer.size() ? available : static_cast<DWORD>(buffer.size());
  DWORD got = 0;
  if (!ReadFile(handle_of(fd), buffer.data(), wanted, &got, nullptr) || got == 0) {
    return {ReadEnd::closed, 0};
  }
  return {ReadEnd::data, got};
}

void close_fd(int fd) {
  if (fd >= 0 && fd != 0) CloseHandle(handle_of(fd));
}

void watch_stop_signals() {
  if (g_watching) return;
  g_watching = SetConsoleCtrlHandler(on_control_in_parent, TRUE) != FALSE;
}

void stop_watching() {
  if (!g_watching) return;
  SetConsoleCtrlHandler(on_control_in_parent, FALSE);
  g_watching = false;
}

int stop_signal() { return g_stop.load(); }

void set_exit_notice(ExitNotice notice) { g_exit_notice.store(notice); }

void defer_stop_signals() {
  static const bool registered = [] {
    std::atexit(at_exit_in_child);
    SetConsoleCtrlHandler(on_control_in_child, TRUE);
    return true;
  }();
  (void)registered;
}

void report_section(bool inside) {
  if (inside && g_ending.load()) {
    // The process is ending on another thread: nothing more is reported.
    for (;;) Sleep(INFINITE);
  }
  g_in_section.store(inside);
}

std::optional<ChildEnd> child_ended(ChildProcess& child, bool wait) {
  if (WaitForSingleObject(child.handle, wait ? INFINITE : 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(child.handle, &code)) return std::nullopt;
  if (child.killed) return ChildEnd{true, kSigkill};
  return ChildEnd{false, static_cast<int>(code)};
}

void signal_child(ChildProcess& child, int signal) {
  // A console control event reaches the child as it reached the parent (they
  // share the console): only the kill is the parent's to send.
  if (signal != kSigkill) return;
  child.killed = true;
  TerminateProcess(child.handle, kStatusFailed);
}

void close_child(ChildProcess* child) {
  if (child == nullptr) return;
  CloseHandle(child->handle);
  delete child;
}

int kill_signal() { return kSigkill; }

std::string exit_status_text(int code) {
  const auto status = static_cast<unsigned>(code);
  if (status < 0x80000000u) return std::to_string(code);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(status >> shift) & 0xFu];
  return text;
}

std::string signal_text(int signal) {
  std::string text = std::to_string(signal);
  if (signal == kSigint) text += " (SIGINT)";
  if (signal == kSigbreak) text += " (SIGBREAK)";
  if (signal == kSigkill) text += " (SIGKILL)";
  return text;
}

}  // namespace casework::os
