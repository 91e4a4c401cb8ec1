// The program with Windows power calls that never switch anything off: the privilege steps succeed
// and each ExitWindowsEx request is appended to poweroff.log beside the executable. The request still
// goes through the program's real power steps. Used by the end-to-end tests; never shipped.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app_win.h"
#include "platform/power_win.h"
#include "platform/win_services.h"

namespace {

class RecordingPowerCalls final : public hx::win::PowerCalls {
 public:
  std::optional<DWORD> PlatformId() override { return VER_PLATFORM_WIN32_NT; }
  bool OpenProcessToken(DWORD) override { return true; }
  bool LookupPrivilege(const wchar_t*) override { return true; }
  hx::win::AdjustResult EnablePrivilege() override { return hx::win::AdjustResult::Ok; }
  bool RequestExit(UINT flags, DWORD reason) override {
    std::wstring path = hx::win::ExecutablePath();
    path.erase(path.find_last_of(L'\\') + 1);
    path += L"poweroff.log";
    if (FILE* f = _wfopen(path.c_str(), L"a")) {
      std::fprintf(f, "ExitWindowsEx flags=%u reason=%u\n", static_cast<unsigned>(flags),
                   static_cast<unsigned>(reason));
      std::fclose(f);
    }
    return true;
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return hx::RunHarlomyx(instance, std::make_unique<RecordingPowerCalls>());
}
