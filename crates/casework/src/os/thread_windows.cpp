// Case threads on Windows: _beginthreadex with the stack size as a reservation.
#include <windows.h>
// process.h after windows.h.
#include <process.h>

#include <cerrno>
#include <string>

#include "lifetime/no_destructor.hpp"
#include "os/thread.hpp"

namespace casework::os {
namespace {

// What a new thread is given: its entry, and the event it sets once it runs.
struct Start {
  std::function<void()> entry;
  HANDLE running = nullptr;
};

unsigned __stdcall trampoline(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  SetEvent(start->running);
  start->entry();
  return 0;
}

// How long detach() waits for a thread to start before it lets it go as it is.
constexpr DWORD kStartWaitMs = 5000;

std::string system_message(DWORD code) {
  char* text = nullptr;
  const DWORD len = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = len > 0 && text != nullptr ? std::string(text, len) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "system error " + std::to_string(code);
  return message;
}

class WindowsThread final : public CaseThread {
 public:
  WindowsThread(HANDLE handle, HANDLE running) : handle_(handle), running_(running) {}
  ~WindowsThread() override { detach(); }
  void join() override {
    if (handle_ == nullptr) return;
    WaitForSingleObject(handle_, INFINITE);
    close();
  }
  bool join_for(std::chrono::nanoseconds limit) override {
    if (handle_ == nullptr) return true;
    const auto ms =
        limit.count() < 0 ? 0 : std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    if (WaitForSingleObject(handle_, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return false;
    close();
    return true;
  }

  // A thread let go runs on while the process may exit. Under wine, a process
  // that exits while one of its threads is still starting up sometimes never
  // ends, or that thread writes "wine client error:...: sendmsg: Socket
  // operation on non-socket" to stderr. So the thread is let go only once it
  // runs its entry (Windows itself needs no such wait).
  void detach() override {
    if (handle_ == nullptr) return;
    // A thread that did not start in time may still set its event: it is
    // not closed then.
    if (WaitForSingleObject(running_, kStartWaitMs) != WAIT_OBJECT_0) running_ = nullptr;
    close();
  }

 private:
  void close() {
    CloseHandle(handle_);
    if (running_ != nullptr) CloseHandle(running_);
    handle_ = nullptr;
    running_ = nullptr;
  }

  HANDLE handle_;
  HANDLE running_;
};

class WindowsThreads final : public ThreadSpawner {
 public:
  std::expected<std::unique_ptr<CaseThread>, SpawnRefusal> spawn(
      std::size_t stack_size, std::function<void()> entry) override {
    const HANDLE running = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (running == nullptr) return refusal(GetLastError(), 0);
    auto* arg = new Start{std::move(entry), running};
    const auto stack = static_cast<unsigned>(stack_size > 0xFFFFFFFFu ? 0xFFFFFFFFu : stack_size);
    SetLastError(0);
    errno = 0;
    const std::uintptr_t handle =
        _beginthreadex(nullptr, stack, trampoline, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
      const DWORD code = GetLastError();
      const int err = errno;
      delete arg;
      CloseHandle(running);
      return refusal(code, err);
    }
    return std::make_unique<WindowsThread>(reinterpret_cast<HANDLE>(handle), running);
  }

 private:
  static std::unexpected<SpawnRefusal> refusal(DWORD code, int err) {
    const bool at_limit = err == EAGAIN || code == ERROR_NOT_ENOUGH_MEMORY ||
                          code == ERROR_OUTOFMEMORY || code == ERROR_MAX_THRDS_REACHED;
    return std::unexpected(SpawnRefusal{at_limit, system_message(code)});
  }
};

using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class F>
F kernel_function(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

}  // namespace

ThreadSpawner& platform_threads() {
  static lifetime::NoDestructor<WindowsThreads> threads;
  return *threads;
}

// No hold on Windows: case threads start wherever the system puts them.
CpuHold::CpuHold() = default;
CpuHold::~CpuHold() = default;
void release_cpu_hold() {}

void name_current_thread(std::string_view name) {
  static const auto set = kernel_function<SetDescription>("SetThreadDescription");
  if (set == nullptr || name.empty()) return;
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (size <= 0) return;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), size);
  set(GetCurrentThread(), wide.c_str());
}

std::string current_thread_os_name() {
  static const auto get = kernel_function<GetDescription>("GetThreadDescription");
  if (get == nullptr) return {};
  PWSTR wide = nullptr;
  if (FAILED(get(GetCurrentThread(), &wide)) || wide == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string out;
  if (size > 1) {
    out.resize(static_cast<std::size_t>(size - 1));
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
  }
  LocalFree(wide);
  return out;
}

}  // namespace casework::os
