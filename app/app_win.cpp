#include "app/app_win.h"

#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/client_closers.h"
#include "core/link_closer.h"
#include "core/live_link.h"
#include "core/progress_refresh.h"
#include "core/texts.h"
#include "core/watch_controller.h"
#include "platform/client_closer_win.h"
#include "platform/command_win.h"
#include "platform/dialogs_win.h"
#include "platform/evidence_win.h"
#include "platform/dpi_win.h"
#include "platform/ec_transport.h"
#include "platform/files_win.h"
#include "platform/language_win.h"
#include "platform/listener_win.h"
#include "platform/md5.h"
#include "platform/part_met_win.h"
#include "platform/power_win.h"
#include "platform/profile_win.h"
#include "settings/settings.h"
#include "ui/form_win.h"
#include "ui/main_window_win.h"
#include "ui/warning_window_win.h"

namespace hx {

int RunHarlomyx(HINSTANCE instance, std::unique_ptr<win::PowerCalls> powerCalls) {
  // The windows take their icons and classes from the executable's module, which `instance` is.
  (void)instance;
  win::EnableDpiAwareness();

  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  // Bar classes: tooltips; date classes: 最晚's time picker.
  controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_DATE_CLASSES;
  // Should it fail, creating the list view fails next and is reported below.
  ::InitCommonControlsEx(&controls);

  win::WinDialogs dialogs;
  win::WinProfileStore profile;
  ProfileSettingsStore settings(profile, SettingsPath(win::ExecutablePath()));
  win::WinPowerControl power(*powerCalls);
  win::SystemRequiredKeepAwake keepAwake;

  int exitCode = 1;
  try {
    // Shared with the work off the window's thread, which a stuck share may keep past the windows.
    const std::vector<std::wstring> emuleFolders = win::EmuleConfigFolders();
    WindowWork::Sources sources{std::make_shared<win::WinDirectorySearcher>(), std::make_shared<win::WinFileProbe>(),
                                std::make_shared<win::WinPartMetSource>(), win::AnsiToWide,
                                std::make_shared<win::WinStorageProbe>()};
    sources.evidence = std::make_shared<win::EmuleEvidence>(emuleFolders);
    sources.tempFolders = std::make_shared<win::EmuleTempFolders>(emuleFolders);
    // What aMule itself says of each download, over its External Connections when amule.conf turns
    // them on; amule.conf is read again before each question.
    const std::wstring amuleFolder = win::AmuleConfigFolder();
    sources.link = std::make_shared<EcLiveLink>([amuleFolder] { return win::AmuleLinkSettings(amuleFolder); },
                                                [] { return MakeSocketTransport(); }, PlatformMd5);
    ui::JobsDoneMessage jobsDone;
    // setting.ini's OnDone: what it prints goes to the debugger's output, the program's log.
    win::WinCommandRunner onDone(win::DebugLog);
    // Before a power-off or restart, the running client saves and ends: an eMule-family client found
    // by its window, else the aMule of the External Connections, waited for through the process that
    // listens on its port when it runs here. The eMule steps go to the log as well.
    win::EmuleCloser emuleCloser(win::DebugLog);
    LinkCloser amuleCloser([amuleFolder] { return win::AmuleLinkSettings(amuleFolder); }, [] { return MakeSocketTransport(); },
                           PlatformMd5, win::LinkProcess);
    ClientClosers closeClient(emuleCloser, amuleCloser);
    // First use proposes eMule's own temporary folder when its configuration names one.
    WatchController controller({std::move(sources), settings, power, keepAwake, power.Availability(), PathStyle::Windows,
                                [emuleFolders] { return win::ProposedEmuleDirectory(emuleFolders); },
                                kProgressRefreshInterval, kLinkInterval, &onDone, WarningCountdown::kStartSeconds,
                                &closeClient},
                               jobsDone);
    // The warning window comes first because the main window shows it; it is created hidden.
    // Both windows speak the user's interface language.
    const Words words = win::UserWords();
    ui::WarningWindow warning({dialogs, controller}, words);
    ui::MainWindow main({dialogs, controller, warning, jobsDone}, words);
    main.Show();
    exitCode = ui::RunMessageLoop({&main, &warning});
    // Leaving the scope destroys the main window (and removes its tray icon), then the warning, then
    // the controller, which abandons whatever is still out.
  } catch (const std::exception& error) {
    const std::wstring text = ui::WidenErrorText(error.what());
    ::MessageBoxW(nullptr, text.c_str(), text::kAppTitle, MB_OK | MB_ICONERROR);
  }
  win::SetSystemRequired(false);
  return exitCode;
}

}  // namespace hx
