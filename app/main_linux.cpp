// The Linux program: the main window and the hidden warning window on Qt, logind on the system bus.
#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QLocale>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/link_closer.h"
#include "core/live_link.h"
#include "core/texts.h"
#include "core/watch_controller.h"
#include "platform/evidence_linux.h"
#include "platform/command_linux.h"
#include "platform/files_linux.h"
#include "platform/listener_linux.h"
#include "platform/ec_transport.h"
#include "platform/logind_linux.h"
#include "platform/md5.h"
#include "platform/part_met_linux.h"
#include "platform/profile_linux.h"
#include "platform/quit_signals_linux.h"
#include "platform/text_linux.h"
#include "settings/settings.h"
#include "ui_qt/dialogs_qt.h"
#include "ui_qt/translation_qt.h"
#include "ui_qt/main_window_qt.h"
#include "ui_qt/warning_window_qt.h"

namespace {

// logind answers its Can questions in milliseconds; a bus that does not answer within this time
// costs the start no more, and every action stays offered (its request asks again).
constexpr int kChoiceQuestionTimeoutMs = 1000;

// --help and --version are answered before any window (or display) is needed.
int AnswerCommandLine(int argc, char** argv, bool& handled) {
  handled = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(hx::lnx::ToUtf8(hx::text::kUsage).c_str(), stdout);
      handled = true;
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("harlomyx %s\n", HX_VERSION_TEXT);
      handled = true;
      return 0;
    }
    // Qt's own options (-platform, -display...) are left to QApplication.
    if (arg[0] == '-' && arg[1] == '-') {
      std::fprintf(stderr, "harlomyx: unknown option %s\n", arg);
      std::fputs(hx::lnx::ToUtf8(hx::text::kUsage).c_str(), stderr);
      handled = true;
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool handled = false;
  const int status = AnswerCommandLine(argc, argv, handled);
  if (handled) return status;

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("harlomyx"));
  QApplication::setApplicationVersion(QStringLiteral(HX_VERSION_TEXT));
  QApplication::setDesktopFileName(QStringLiteral("harlomyx"));
  QApplication::setQuitOnLastWindowClosed(false);  // hidden in the tray is still running
  // A steady text cursor: a blinking one is a timer, and the program waits for hours with none.
  QApplication::setCursorFlashTime(0);
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("harlomyx"), QIcon(QStringLiteral(":/harlomyx/harlomyx.ico"))));
  QTranslator translator;
  if (hx::ui_qt::LoadTranslation(translator, QLocale())) QApplication::installTranslator(&translator);

  const QDBusConnection bus = QDBusConnection::systemBus();
  hx::lnx::LogindPowerControl power(bus);
  hx::lnx::LogindInhibitor inhibitor(bus);
  hx::ui_qt::QtDialogs dialogs;
  hx::lnx::LinuxProfileStore profile;
  hx::ProfileSettingsStore settings(profile, hx::lnx::SettingsPathFromEnvironment());

  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  // Shared with the work off the window's thread, which a stuck share may keep past the windows.
  // aMule writes the names in UTF-8: no other code page to decode them with.
  hx::WindowWork::Sources sources{std::make_shared<hx::lnx::LinuxDirectorySearcher>(),
                                  std::make_shared<hx::lnx::LinuxFileProbe>(),
                                  std::make_shared<hx::lnx::LinuxPartMetSource>(), {},
                                  std::make_shared<hx::lnx::LinuxStorageProbe>()};
  // What aMule itself says of each download, over its External Connections when amule.conf turns
  // them on; amule.conf is read again before each question.
  sources.link = std::make_shared<hx::EcLiveLink>([home] { return hx::lnx::AmuleLinkSettings(home.c_str()); },
                                                  [] { return hx::MakeSocketTransport(); }, hx::PlatformMd5);
  sources.evidence = std::make_shared<hx::lnx::AmuleEvidence>(home);
  hx::ui_qt::JobsDoneEvent jobsDone;
  // setting.ini's OnDone: what it prints goes to the program's error output, as its other messages.
  // Destroyed once the event loop has returned (退出 or a quit signal), after the windows and the
  // controller: a command still running is stopped then, with whatever it started.
  hx::lnx::LinuxCommandRunner onDone([](const std::string& line) { std::fprintf(stderr, "harlomyx: %s\n", line.c_str()); });
  // Before a power-off or restart, aMule is asked over its External Connections to save and end, and
  // waited for until its process has (when it runs on this machine and is ours to see; otherwise
  // until it drops the connection).
  hx::LinkCloser closer([home] { return hx::lnx::AmuleLinkSettings(home.c_str()); }, [] { return hx::MakeSocketTransport(); },
                        hx::PlatformMd5, hx::lnx::LinkProcess);
  hx::WatchController::Services services{std::move(sources), settings, power, inhibitor, power.Offered(kChoiceQuestionTimeoutMs),
                                         hx::PathStyle::Posix,
                                         [home] { return hx::lnx::ProposedAmuleDirectory(home.c_str()); },
                                         hx::kProgressRefreshInterval, hx::kLinkInterval, &onDone};
  services.closeClient = &closer;
  hx::WatchController controller(std::move(services), jobsDone);
  hx::ui_qt::WarningWindow warning({dialogs, controller});
  hx::ui_qt::MainWindow mainWindow({dialogs, controller, warning, jobsDone, [] { return QSystemTrayIcon::isSystemTrayAvailable(); }});
  // A sleep turned down by logind (polkit said no) once the warning had closed: told once.
  QObject::connect(&power, &hx::lnx::LogindPowerControl::suspendFailed, &mainWindow, &hx::ui_qt::MainWindow::OnPowerRequestFailed);
  QObject::connect(&mainWindow, &hx::ui_qt::MainWindow::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  // The session's end, however it comes, saves the settings as 退出 would.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow, [&](QSessionManager&) { mainWindow.OnSessionEnding(); },
                   Qt::DirectConnection);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &mainWindow, &hx::ui_qt::MainWindow::OnSessionEnding);
  std::optional<QSocketNotifier> quitSignals;
  if (const std::optional<int> descriptor = hx::lnx::QuitSignalDescriptor()) {
    quitSignals.emplace(*descriptor, QSocketNotifier::Read);
    QObject::connect(&*quitSignals, &QSocketNotifier::activated, &app, [&, fd = *descriptor] {
      hx::lnx::DrainQuitSignals(fd);
      mainWindow.OnQuitSignal();  // quitRequested follows
    });
  }
  mainWindow.show();
  return QApplication::exec();
}
