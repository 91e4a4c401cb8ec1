// The program with Windows power calls that never switch anything off: the privilege steps succeed,
// the machine offers every sleep state, and each ExitWindowsEx or SetSuspendState request (and the
// keep-awake release before a suspend) is appended to poweroff.log beside the executable; a suspend
// returns at once, as after waking. The request still goes through the program's real power steps.
// Used by the end-to-end tests; never shipped.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app_win.h"
#include "platform/files_win.h"
#include "platform/power_win.h"

namespace {

// Appends one line to poweroff.log beside the executable.
void Record(const char* line) {
  std::wstring path = hx::win::ExecutablePath();
  path.erase(path.find_last_of(L'\\') + 1);
  path += L"poweroff.log";
  if (FILE* f = _wfopen(path.c_str(), L"a")) {
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
  }
}

class RecordingPowerCalls final : public hx::win::PowerCalls {
 public:
  std::optional<DWORD> PlatformId() override { return VER_PLATFORM_WIN32_NT; }
  bool OpenProcessToken(DWORD) override { return true; }
  bool LookupPrivilege(const wchar_t*) override { return true; }
  hx::win::AdjustResult EnablePrivilege() override { return hx::win::AdjustResult::Ok; }
  bool RequestExit(UINT flags, DWORD reason) override {
    char line[64];
    std::snprintf(line, sizeof line, "ExitWindowsEx flags=%u reason=%u", static_cast<unsigned>(flags),
                  static_cast<unsigned>(reason));
    Record(line);
    return true;
  }
  void ReleaseKeepAwake() override {
    hx::win::SetSystemRequired(false);
    Record("SetThreadExecutionState ES_CONTINUOUS");
  }
  bool Suspend(bool hibernate) override {
    Record(hibernate ? "SetSuspendState hibernate=1 force=0 wakeup=0" : "SetSuspendState hibernate=0 force=0 wakeup=0");
    return true;
  }
  std::optional<hx::SleepStates> QuerySleepStates() override { return hx::SleepStates{true, true, true, true, true}; }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return hx::RunHarlomyx(instance, std::make_unique<RecordingPowerCalls>());
}
