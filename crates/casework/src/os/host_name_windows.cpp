// The host name on Windows: the DNS host name of the computer, converted to UTF-8.
#include <windows.h>

#include <string>

#include "os/host_name.hpp"

namespace casework::os {

std::string host_name() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  if (size == 0) return {};
  std::wstring wide(size, L'\0');
  if (!GetComputerNameExW(ComputerNameDnsHostname, wide.data(), &size)) return {};
  wide.resize(size);
  if (wide.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), bytes,
                      nullptr, nullptr);
  return out;
}

}  // namespace casework::os
