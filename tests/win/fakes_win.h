// Stand-ins for Windows services shared by the Windows-side tests.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/power_win.h"

namespace hx::win::fakes {

// The Windows power calls: every step answers from its setting and is recorded in order; the
// ExitWindowsEx and SetSuspendState requests are only recorded.
class FakePowerCalls final : public PowerCalls {
 public:
  std::optional<DWORD> platform = VER_PLATFORM_WIN32_NT;
  bool openOk = true;
  bool lookupOk = true;
  AdjustResult adjust = AdjustResult::Ok;
  bool exitOk = true;
  bool suspendOk = true;
  std::optional<SleepStates> sleepStates = SleepStates{true, false, true, true, true};
  std::vector<std::string> calls;
  std::vector<std::pair<UINT, DWORD>> exitRequests;
  std::vector<bool> suspendRequests;  // the hibernate argument of each SetSuspendState

  std::optional<DWORD> PlatformId() override {
    calls.push_back("version");
    return platform;
  }
  bool OpenProcessToken(DWORD access) override {
    calls.push_back("open " + std::to_string(access));
    return openOk;
  }
  bool LookupPrivilege(const wchar_t* name) override {
    calls.push_back(std::wstring(name) == L"SeShutdownPrivilege" ? "lookup SeShutdownPrivilege" : "lookup other");
    return lookupOk;
  }
  AdjustResult EnablePrivilege() override {
    calls.push_back("enable");
    return adjust;
  }
  bool RequestExit(UINT flags, DWORD reason) override {
    calls.push_back("exit " + std::to_string(flags) + " " + std::to_string(reason));
    exitRequests.emplace_back(flags, reason);
    return exitOk;
  }
  void ReleaseKeepAwake() override { calls.push_back("release keep-awake"); }
  bool Suspend(bool hibernate) override {
    calls.push_back(hibernate ? "suspend 1" : "suspend 0");
    suspendRequests.push_back(hibernate);
    return suspendOk;
  }
  std::optional<SleepStates> QuerySleepStates() override {
    calls.push_back("capabilities");
    return sleepStates;
  }
};

}  // namespace hx::win::fakes
