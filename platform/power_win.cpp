// The power-off steps and the keep-awake request.
#include "platform/power_win.h"

#include <windows.h>

#include <optional>
#include <string>

namespace hx::win {

SystemPowerCalls::~SystemPowerCalls() {
  if (token_ != nullptr) ::CloseHandle(token_);
}

std::optional<DWORD> SystemPowerCalls::PlatformId() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // GetVersionExW is deprecated for version numbers; the platform identifier is still exact.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  const BOOL ok = ::GetVersionExW(&info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  if (!ok) return std::nullopt;
  return info.dwPlatformId;
}

bool SystemPowerCalls::OpenProcessToken(DWORD access) {
  if (token_ != nullptr) {
    ::CloseHandle(token_);
    token_ = nullptr;
  }
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), access, &token)) return false;
  token_ = token;
  return true;
}

bool SystemPowerCalls::LookupPrivilege(const wchar_t* name) {
  LUID luid{};
  if (!::LookupPrivilegeValueW(nullptr, name, &luid)) {
    luid_ = LUID{};
    return false;
  }
  luid_ = luid;
  return true;
}

AdjustResult SystemPowerCalls::EnablePrivilege() {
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

bool SystemPowerCalls::RequestExit(UINT flags, DWORD reason) { return ::ExitWindowsEx(flags, reason) != FALSE; }

PowerOutcome PowerOffComputer(PowerCalls& calls) {
  if (calls.PlatformId() != VER_PLATFORM_WIN32_NT) {
    // Windows 95 family (or a version query that failed): no privileges to enable.
    return calls.RequestExit(kLegacyShutdownFlags, 0) ? PowerOutcome::Done()
                                                      : PowerOutcome::Failed(L"ExitWindowsEx failed");
  }

  // Every step runs even after an earlier one failed; the request is made in every case, and a
  // failed step alone makes the outcome a failure.
  std::wstring failed;
  const auto note = [&failed](const wchar_t* step) {
    if (!failed.empty()) failed += L", ";
    failed += step;
  };
  if (!calls.OpenProcessToken(kTokenAccess)) note(L"OpenProcessToken");
  if (!calls.LookupPrivilege(kShutdownPrivilege)) note(L"LookupPrivilegeValue");
  // Success without the privilege being granted is a failure: the request would be refused.
  switch (calls.EnablePrivilege()) {
    case AdjustResult::Ok: break;
    case AdjustResult::Failed: note(L"AdjustTokenPrivileges"); break;
    case AdjustResult::NotAllAssigned: note(L"SeShutdownPrivilege not held"); break;
  }
  const bool accepted = calls.RequestExit(kPowerOffFlags, 0);
  if (!failed.empty()) return PowerOutcome::Failed(L"failed: " + failed);
  return accepted ? PowerOutcome::Done() : PowerOutcome::Refused(L"ExitWindowsEx refused the request");
}

PowerOutcome WinPowerControl::Request(PowerAction action) {
  switch (action) {
    case PowerAction::PowerOff:
      return PowerOffComputer(calls_);
    case PowerAction::Reboot:
    case PowerAction::Sleep:
    case PowerAction::Hibernate:
      break;
  }
  return PowerOutcome::Failed(L"action not available");
}

void SetSystemRequired(bool required) {
  // A thread starts without any requirement. Only the user-interface thread calls this.
  static bool current = false;
  if (required == current) return;
  const EXECUTION_STATE state = ES_CONTINUOUS | (required ? ES_SYSTEM_REQUIRED : 0);
  if (::SetThreadExecutionState(state) != 0) current = required;  // on failure, ask again next time
}

}  // namespace hx::win
