// The Windows side of a power request: the privilege steps, then ExitWindowsEx (power-off, restart) or
// SetSuspendState (sleep, hibernation); the machine's sleep states; and the keep-awake flag.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "core/power.h"
#include "core/power_action.h"
#include "platform/owners_win.h"

namespace hx::win {

inline constexpr DWORD kTokenAccess = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;  // 0x28
inline constexpr UINT kPowerOffFlags = EWX_POWEROFF | EWX_FORCE;              // 12
inline constexpr UINT kRebootFlags = EWX_REBOOT | EWX_FORCE;                  // 6
inline constexpr UINT kLegacyShutdownFlags = EWX_SHUTDOWN | EWX_FORCE;        // 5, Windows 95 family
inline constexpr wchar_t kShutdownPrivilege[] = L"SeShutdownPrivilege";

enum class AdjustResult { Ok, Failed, NotAllAssigned };

// The Windows calls a power request is made of, one method each, so that the steps can be tested
// against a fake.
class PowerCalls {
 public:
  virtual ~PowerCalls() = default;
  // GetVersionEx: the platform identifier, or nullopt when the query fails.
  virtual std::optional<DWORD> PlatformId() = 0;
  // OpenProcessToken(GetCurrentProcess(), access); the token is kept for the next steps.
  virtual bool OpenProcessToken(DWORD access) = 0;
  // LookupPrivilegeValueW on the local system; the identifier is kept for EnablePrivilege.
  virtual bool LookupPrivilege(const wchar_t* name) = 0;
  // AdjustTokenPrivileges: one privilege, SE_PRIVILEGE_ENABLED, others untouched, 16-byte
  // previous-state buffer. NotAllAssigned: the call succeeded but the privilege was not granted.
  virtual AdjustResult EnablePrivilege() = 0;
  // ExitWindowsEx(flags, reason). (Not named ExitWindows: <windows.h> makes that a logoff macro.)
  virtual bool RequestExit(UINT flags, DWORD reason) = 0;
  // Clears the program's keep-awake request (SetThreadExecutionState(ES_CONTINUOUS)): Windows may
  // refuse to sleep while it stands.
  virtual void ReleaseKeepAwake() = 0;
  // SetSuspendState(hibernate, FALSE, FALSE) from powrprof.dll: true once the computer has slept (or
  // hibernated) and woken again, false when the request was turned down.
  virtual bool Suspend(bool hibernate) = 0;
  // GetPwrCapabilities: the machine's sleep states, or nullopt when they cannot be read.
  virtual std::optional<SleepStates> QuerySleepStates() = 0;
};

// The real calls. The token handle is closed with the object (or when the next OpenProcessToken
// replaces it).
class SystemPowerCalls final : public PowerCalls {
 public:
  SystemPowerCalls() = default;
  SystemPowerCalls(const SystemPowerCalls&) = delete;
  SystemPowerCalls& operator=(const SystemPowerCalls&) = delete;
  std::optional<DWORD> PlatformId() override;
  bool OpenProcessToken(DWORD access) override;
  bool LookupPrivilege(const wchar_t* name) override;
  AdjustResult EnablePrivilege() override;
  bool RequestExit(UINT flags, DWORD reason) override;
  void ReleaseKeepAwake() override;
  bool Suspend(bool hibernate) override;
  std::optional<SleepStates> QuerySleepStates() override;

 private:
  UniqueHandle token_;
  LUID luid_{};
};

// The forced power-off. On the NT family: open the process token, look up and enable
// SeShutdownPrivilege (each step runs even after an earlier one failed), then ExitWindowsEx(12, 0)
// in every case. A failed step, or a privilege the account does not hold, is Failed; otherwise the
// request's own answer gives Done or Refused. On the Windows 95 family: ExitWindowsEx(5, 0), Done or
// Failed.
PowerOutcome PowerOffComputer(PowerCalls& calls);

// Any action, as PlanPowerRequest says: the same privilege steps as the power-off (each runs even
// after an earlier one failed), then the one request, made in every case: ExitWindowsEx(12 or 6, 0),
// or, for sleep and hibernation, the keep-awake request cleared and SetSuspendState(FALSE or TRUE,
// FALSE, FALSE). A failed step is Failed; otherwise the request's answer gives Done or Refused. On
// the Windows 95 family there are no privileges: the request alone, Done or Failed.
PowerOutcome RequestPowerAction(PowerCalls& calls, PowerAction action);

// What the machine can do: restart always; sleep and hibernation from its sleep states. Should they
// not be readable, both are offered (the request itself then tells).
PowerAvailability QueryAvailability(PowerCalls& calls);

// The program's power control on Windows, over the given calls (which must outlive it).
class WinPowerControl final : public PowerControl {
 public:
  explicit WinPowerControl(PowerCalls& calls) : calls_(calls) {}
  PowerOutcome Request(PowerAction action) override;
  PowerAvailability Availability() { return QueryAvailability(calls_); }

 private:
  PowerCalls& calls_;
};

// SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) when `required`, ES_CONTINUOUS alone
// otherwise. Calls the system only when the value changes.
void SetSystemRequired(bool required);

// The keep-awake lock of the program: the system-required execution state of the window's thread.
class SystemRequiredKeepAwake final : public KeepAwake {
 public:
  void SetHeld(bool held) override { SetSystemRequired(held); }
};

}  // namespace hx::win
