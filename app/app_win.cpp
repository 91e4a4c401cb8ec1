#include "app/app_win.h"

#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <string>

#include "core/texts.h"
#include "platform/dialogs_win.h"
#include "platform/dpi_win.h"
#include "platform/files_win.h"
#include "platform/part_met_win.h"
#include "platform/power_win.h"
#include "platform/profile_win.h"
#include "settings/settings.h"
#include "ui/form_win.h"
#include "ui/unit1_win.h"
#include "ui/unit2_win.h"

namespace hx {

int RunHarlomyx(HINSTANCE instance, std::unique_ptr<win::PowerCalls> powerCalls) {
  // The windows take their icons and classes from the executable's module, which `instance` is.
  (void)instance;
  win::EnableDpiAwareness();

  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;  // bar classes: tooltips
  // Should it fail, creating the list view fails next and is reported below.
  ::InitCommonControlsEx(&controls);

  win::WinDialogs dialogs;
  // Shared with the work off the window's thread, which a stuck share may keep past the window.
  const auto searcher = std::make_shared<win::WinDirectorySearcher>();
  const auto probe = std::make_shared<win::WinFileProbe>();
  win::WinProfileStore profile;
  win::WinPowerControl power(*powerCalls);
  const auto partMets = std::make_shared<win::WinPartMetSource>();

  int exitCode = 1;
  try {
    // The warning window object comes first because the main window holds it; its window is
    // created hidden and is never shown before the main one.
    ui::TForm2 form2({dialogs, power});
    ui::TForm1 form1({dialogs, searcher, probe, profile, SettingsPath(win::ExecutablePath()), form2,
                      power.Availability(), partMets});
    form1.Show();
    exitCode = ui::RunMessageLoop({&form1, &form2});
    // Leaving the scope destroys the main window (and removes its tray icon), then the warning.
  } catch (const std::exception& error) {
    const std::wstring text = ui::WidenErrorText(error.what());
    ::MessageBoxW(nullptr, text.c_str(), text::kAppTitle, MB_OK | MB_ICONERROR);
  }
  win::SetSystemRequired(false);
  return exitCode;
}

}  // namespace hx
