// The program with a power-off interface that never switches anything off: the privilege steps
// succeed and the power-off request is appended to poweroff.log beside the executable. Used by the
// end-to-end tests; never shipped.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app_win.h"
#include "platform/win_services.h"

namespace {

class RecordingPowerApi final : public hx::PowerApi {
 public:
  std::optional<std::uint32_t> PlatformId() override { return hx::kVerPlatformWin32Nt; }
  bool OpenProcessToken(std::uint32_t) override { return true; }
  bool LookupPrivilege(const wchar_t*) override { return true; }
  hx::AdjustResult EnablePrivilege() override { return hx::AdjustResult::Ok; }
  bool RequestExit(std::uint32_t flags, std::uint32_t reason) override {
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
  return hx::RunHarlomyx(instance, std::make_unique<RecordingPowerApi>());
}
