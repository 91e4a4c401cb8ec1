#include "core/power_off.h"

namespace hx {

namespace {
constexpr std::uint32_t kTokenOpenFailed = 4;
constexpr std::uint32_t kLookupFailed = 8;
constexpr std::uint32_t kAdjustFailed = 16;
}  // namespace

bool PowerOffComputer(PowerApi& api) {
  const std::optional<std::uint32_t> platform = api.PlatformId();
  if (platform != kVerPlatformWin32Nt) {
    // Windows 95 family (or a version query that failed): no privileges to enable.
    return api.RequestExit(kEwxShutdownForce, 0);
  }

  // Every step runs even after an earlier one failed; the request is made in every case and the
  // mask alone tells the caller that a privilege step went wrong.
  std::uint32_t failures = 0;
  if (!api.OpenProcessToken(kTokenAdjustPrivilegesAndQuery)) failures += kTokenOpenFailed;
  if (!api.LookupPrivilege(kShutdownPrivilege)) failures += kLookupFailed;
  // Success without the privilege being granted is a failure: the request would be refused.
  if (api.EnablePrivilege() != AdjustResult::Ok) failures += kAdjustFailed;
  api.RequestExit(kEwxPowerOffForce, 0);
  return failures == 0;
}

}  // namespace hx
