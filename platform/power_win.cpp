// The power-off steps and the keep-awake request.
#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/win_services.h"

namespace hx::win {

WinPowerApi::~WinPowerApi() {
  if (token_ != nullptr) ::CloseHandle(token_);
}

std::optional<std::uint32_t> WinPowerApi::PlatformId() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // GetVersionExW is deprecated for version numbers; the platform identifier is still exact.
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  const BOOL ok = ::GetVersionExW(&info);
#if defined(__GNUC__) && !defined(_MSC_VER)
#pragma GCC diagnostic pop
#endif
  if (!ok) return std::nullopt;
  return static_cast<std::uint32_t>(info.dwPlatformId);
}

bool WinPowerApi::OpenProcessToken(std::uint32_t access) {
  if (token_ != nullptr) {
    ::CloseHandle(token_);
    token_ = nullptr;
  }
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), access, &token)) return false;
  token_ = token;
  return true;
}

bool WinPowerApi::LookupPrivilege(const wchar_t* name) {
  LUID luid{};
  if (!::LookupPrivilegeValueW(nullptr, name, &luid)) {
    luid_ = LUID{};
    return false;
  }
  luid_ = luid;
  return true;
}

AdjustResult WinPowerApi::EnablePrivilege() {
  if (token_ == nullptr) return AdjustResult::Failed;
  TOKEN_PRIVILEGES wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Luid = luid_;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  TOKEN_PRIVILEGES previous{};  // one privilege: 16 bytes
  static_assert(sizeof previous == 16);
  DWORD returnLength = 0;
  ::SetLastError(ERROR_SUCCESS);
  if (!::AdjustTokenPrivileges(token_, FALSE, &wanted, sizeof previous, &previous, &returnLength)) {
    return AdjustResult::Failed;
  }
  // Success with ERROR_NOT_ALL_ASSIGNED: the account does not hold the privilege at all.
  return ::GetLastError() == ERROR_NOT_ALL_ASSIGNED ? AdjustResult::NotAllAssigned : AdjustResult::Ok;
}

bool WinPowerApi::RequestExit(std::uint32_t flags, std::uint32_t reason) {
  return ::ExitWindowsEx(flags, reason) != FALSE;
}

void SetSystemRequired(bool required) {
  // A thread starts without any requirement. Only the user-interface thread calls this.
  static bool current = false;
  if (required == current) return;
  const EXECUTION_STATE state = ES_CONTINUOUS | (required ? ES_SYSTEM_REQUIRED : 0);
  if (::SetThreadExecutionState(state) != 0) current = required;  // on failure, ask again next time
}

}  // namespace hx::win
