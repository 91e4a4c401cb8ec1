// The power-off routine: enable the shutdown privilege and ask Windows for a forced power-off.
// Every operating-system call goes through PowerApi so the routine is tested without Windows.
#pragma once

#include <cstdint>
#include <optional>

namespace hx {

inline constexpr std::uint32_t kVerPlatformWin32Nt = 2;
inline constexpr std::uint32_t kTokenAdjustPrivilegesAndQuery = 0x28;  // TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY
inline constexpr std::uint32_t kEwxPowerOffForce = 12;                 // EWX_POWEROFF | EWX_FORCE
inline constexpr std::uint32_t kEwxShutdownForce = 5;                  // EWX_SHUTDOWN | EWX_FORCE
inline constexpr wchar_t kShutdownPrivilege[] = L"SeShutdownPrivilege";

enum class AdjustResult { Ok, Failed, NotAllAssigned };

class PowerApi {
 public:
  virtual ~PowerApi() = default;
  // GetVersionEx: the platform identifier, or nullopt when the query fails.
  virtual std::optional<std::uint32_t> PlatformId() = 0;
  // OpenProcessToken(GetCurrentProcess(), access); the token is kept for the next steps.
  virtual bool OpenProcessToken(std::uint32_t access) = 0;
  // LookupPrivilegeValueW on the local system; the identifier is kept for EnablePrivilege.
  virtual bool LookupPrivilege(const wchar_t* name) = 0;
  // AdjustTokenPrivileges: one privilege, SE_PRIVILEGE_ENABLED, others untouched, 16-byte
  // previous-state buffer. NotAllAssigned: the call succeeded but the privilege was not granted.
  virtual AdjustResult EnablePrivilege() = 0;
  // ExitWindowsEx(flags, reason). (Not named ExitWindows: <windows.h> makes that a logoff macro.)
  virtual bool RequestExit(std::uint32_t flags, std::uint32_t reason) = 0;
};

// True when the power-off is under way as far as this program can tell: on the NT family, the three
// privilege steps all succeeded (the request itself is made in every case); on the Windows 95
// family, ExitWindowsEx accepted the request.
bool PowerOffComputer(PowerApi& api);

}  // namespace hx
