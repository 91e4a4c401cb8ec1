// The power steps and the keep-awake request.
#include "platform/power_win.h"

#include <windows.h>
#include <powrprof.h>

#include <optional>
#include <string>

namespace hx::win {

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
  token_.reset();
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), access, &token)) return false;
  token_.reset(token);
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
  if (!token_) return AdjustResult::Failed;
  TOKEN_PRIVILEGES wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Luid = luid_;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  TOKEN_PRIVILEGES previous{};  // one privilege: 16 bytes
  static_assert(sizeof previous == 16);
  DWORD returnLength = 0;
  ::SetLastError(ERROR_SUCCESS);
  if (!::AdjustTokenPrivileges(token_.get(), FALSE, &wanted, sizeof previous, &previous, &returnLength)) {
    return AdjustResult::Failed;
  }
  // Success with ERROR_NOT_ALL_ASSIGNED: the account does not hold the privilege at all.
  return ::GetLastError() == ERROR_NOT_ALL_ASSIGNED ? AdjustResult::NotAllAssigned : AdjustResult::Ok;
}

bool SystemPowerCalls::RequestExit(UINT flags, DWORD reason) { return ::ExitWindowsEx(flags, reason) != FALSE; }

void SystemPowerCalls::ReleaseKeepAwake() { SetSystemRequired(false); }

bool SystemPowerCalls::Suspend(bool hibernate) {
  // Returns once the computer is awake again.
  return ::SetSuspendState(hibernate ? TRUE : FALSE, FALSE, FALSE) != FALSE;
}

std::optional<SleepStates> SystemPowerCalls::QuerySleepStates() {
  SYSTEM_POWER_CAPABILITIES capabilities{};
  if (!::GetPwrCapabilities(&capabilities)) return std::nullopt;
  SleepStates states;
  states.s1 = capabilities.SystemS1 != FALSE;
  states.s2 = capabilities.SystemS2 != FALSE;
  states.s3 = capabilities.SystemS3 != FALSE;
  states.s4 = capabilities.SystemS4 != FALSE;
  states.hiberFile = capabilities.HiberFilePresent != FALSE;
  return states;
}

namespace {

// The request itself, as the plan names it; true when the system accepted it.
bool MakeRequest(PowerCalls& calls, const PowerRequestPlan& plan, UINT endSessionFlags) {
  if (plan.call == PowerRequestPlan::Call::EndSession) return calls.RequestExit(endSessionFlags, 0);
  if (plan.releaseKeepAwakeFirst) calls.ReleaseKeepAwake();
  return calls.Suspend(plan.hibernate);
}

}  // namespace

PowerOutcome PowerOffComputer(PowerCalls& calls) { return RequestPowerAction(calls, PowerAction::PowerOff); }

PowerOutcome RequestPowerAction(PowerCalls& calls, PowerAction action) {
  const PowerRequestPlan plan = PlanPowerRequest(action);
  if (calls.PlatformId() != VER_PLATFORM_WIN32_NT) {
    // Windows 95 family (or a version query that failed): no privileges to enable.
    return MakeRequest(calls, plan, plan.reboot ? kRebootFlags : kLegacyShutdownFlags)
               ? PowerOutcome::Done()
               : PowerOutcome::Failed(L"the request failed");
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
  const bool accepted = MakeRequest(calls, plan, plan.reboot ? kRebootFlags : kPowerOffFlags);
  if (!failed.empty()) return PowerOutcome::Failed(L"failed: " + failed);
  return accepted ? PowerOutcome::Done() : PowerOutcome::Refused(L"the system refused the request");
}

PowerAvailability QueryAvailability(PowerCalls& calls) {
  const std::optional<SleepStates> states = calls.QuerySleepStates();
  return states ? AvailabilityFromSleepStates(*states) : PowerAvailability{};
}

PowerOutcome WinPowerControl::Request(PowerAction action) { return RequestPowerAction(calls_, action); }

void SetSystemRequired(bool required) {
  // A thread starts without any requirement. Only the user-interface thread calls this.
  static bool current = false;
  if (required == current) return;
  const EXECUTION_STATE state = ES_CONTINUOUS | (required ? ES_SYSTEM_REQUIRED : 0);
  if (::SetThreadExecutionState(state) != 0) current = required;  // on failure, ask again next time
}

}  // namespace hx::win
