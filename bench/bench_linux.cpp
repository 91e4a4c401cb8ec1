// Benchmarks of the Linux program, run natively:
//   tick    - one monitor tick over 10,000 ticked rows, all present, beside a bare stat() loop over
//             the same paths (target: within 1.2x); the core's tick alone, and the main window's
//             (Timer1 until its verdict is back from the probes' thread);
//   memory  - resident memory of the program 3 s after start, and the CPU time it uses over 5 s
//             of idling (target: none: no timers run while idle), beside a bare Qt window and
//             KShutdown when it is installed, all started the same way (offscreen, no tray).
// Usage: hx_bench_linux HARLOMYX     (hx_bench_linux --bare-window is the bare Qt window)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "core/monitor.h"
#include "core/task_list.h"
#include "core/watch_controller.h"
#include "platform/files_linux.h"
#include "platform/profile_linux.h"
#include "platform/text_linux.h"
#include "settings/settings.h"
#include "ui_qt/dialogs_qt.h"
#include "ui_qt/main_window_qt.h"
#include "ui_qt/warning_window_qt.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 15;

fs::path MakeFixture(const fs::path& dir, int files) {
  fs::create_directories(dir);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d.part", i);
    for (const char* suffix : {"", ".met", ".met.bak"}) std::ofstream(dir / (std::string(name) + suffix));
  }
  return dir;
}

class NoKeepAwake final : public hx::KeepAwake {
 public:
  void SetHeld(bool) override {}
};

class NoPower final : public hx::PowerControl {
 public:
  hx::PowerOutcome Request(hx::PowerAction) override { return hx::PowerOutcome::Failed(L"benchmark"); }
};

std::size_t BareStat(const std::vector<std::string>& paths) {
  std::size_t present = 0;
  struct stat info {};
  for (const std::string& path : paths) {
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ++present;
  }
  return present;
}

// The two loops taken in turns, so that a busy machine slows both alike; their medians.
std::pair<double, double> InTurns(const std::function<void()>& bare, const std::function<void()>& measured) {
  std::vector<double> bareTimes, measuredTimes;
  for (int run = 0; run < kRuns; ++run) {
    bareTimes.push_back(hx::bench::MedianMs(1, bare));
    measuredTimes.push_back(hx::bench::MedianMs(1, measured));
  }
  std::sort(bareTimes.begin(), bareTimes.end());
  std::sort(measuredTimes.begin(), measuredTimes.end());
  return {bareTimes[bareTimes.size() / 2], measuredTimes[measuredTimes.size() / 2]};
}

void Tick(const fs::path& dir) {
  hx::lnx::LinuxDirectorySearcher searcher;
  hx::lnx::LinuxFileProbe probe;
  hx::TaskList tasks;
  tasks.Replace(hx::ListPartFiles(hx::PartMask(hx::lnx::FromUtf8(dir.string() + "/")), searcher));
  tasks.TickAll();
  std::vector<std::string> paths;
  for (const hx::TaskRow& row : tasks.Rows()) paths.push_back(hx::lnx::ToUtf8(row.FullPath));

  std::size_t present = 0;
  hx::Monitor monitor;
  monitor.StartStop(L"30", tasks, probe);
  bool completed = false;
  const auto [bare, tick] = InTurns([&] { present = BareStat(paths); },
                                    [&] { completed |= monitor.WatchTick(L"30", tasks, probe).completed; });
  std::printf("tick: %zu ticked rows (%zu present, completed=%d)\n", tasks.Size(), present, completed);
  std::printf("  bare stat() loop               %8.2f ms\n", bare);
  std::printf("  monitor tick (AllTasksGone)    %8.2f ms   ratio %.2f (target <= 1.2)\n", tick, tick / bare);
}

// The main window watching the same rows: one Timer1 tick, from the timer's call until the verdict
// of its probes (made on another thread) has been taken on the window's thread.
void WindowTick(const fs::path& dir, const fs::path& config) {
  fs::create_directories(config / "harlomyx");
  const fs::path settings = config / "harlomyx/setting.ini";
  std::ofstream(settings) << "[setting]\nDownloaddir=" << dir.string() << "/\nshareTime=30\n";
  hx::ui_qt::QtDialogs dialogs;  // no box is expected: one would wait for an answer
  NoPower power;
  NoKeepAwake keepAwake;
  hx::lnx::LinuxProfileStore profile;
  hx::ProfileSettingsStore store(profile, hx::lnx::FromUtf8(settings.string()));
  hx::ui_qt::JobsDoneEvent jobsDone;
  hx::WatchController controller({{std::make_shared<hx::lnx::LinuxDirectorySearcher>(),
                                   std::make_shared<hx::lnx::LinuxFileProbe>(), nullptr, {}},
                                  store, power, keepAwake, {}, hx::PathStyle::Posix},
                                 jobsDone);
  hx::ui_qt::WarningWindow form2({dialogs, controller});
  hx::ui_qt::MainWindow form1({dialogs, controller, form2, jobsDone, [] { return false; }});
  const auto settle = [&] {
    QCoreApplication::processEvents();
    while (controller.WorkPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };
  form1.show();
  settle();  // FormShow lists the directory
  form1.OnTickAllChosen();
  form1.OnStartStopClicked();
  settle();

  std::vector<std::string> paths;
  for (const hx::TaskRow& row : controller.Tasks().Rows()) paths.push_back(hx::lnx::ToUtf8(row.FullPath));
  std::size_t present = 0;
  const auto [bare, tick] = InTurns([&] { present = BareStat(paths); },
                                    [&] {
                                      form1.OnWatchTimer();
                                      settle();
                                    });
  std::printf("window tick: %zu ticked rows (%zu present, watching=%d)\n", controller.Tasks().CheckedCount(), present,
              controller.State() == hx::MonitorState::Watching);
  std::printf("  bare stat() loop               %8.2f ms\n", bare);
  std::printf("  Timer1 tick until decided      %8.2f ms   ratio %.2f (target <= 1.2)\n", tick, tick / bare);
}

long Field(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return -1;
}

// User plus system CPU time of the process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string value;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> value; ++i) {
    if (i == 14) utime = std::stol(value);
    if (i == 15) stime = std::stol(value);
  }
  return utime + stime;
}

void Measure(const char* label, std::vector<std::string> argv, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& e : extraEnv) env.push_back(e);
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) {
    std::printf("  %-30s cannot start\n", label);
    return;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  const long rss = Field(status, "VmRSS:");
  const long before = CpuTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const long idle = CpuTicks(pid) - before;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  std::printf("  %-30s %8.1f MiB resident   %ld CPU ticks (1/%ld s) in 5 s of idling\n", label, rss / 1024.0, idle,
              ::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare-window") {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(379, 350);
    window.show();
    return QApplication::exec();
  }
  const fs::path root = fs::temp_directory_path() / ("hx-bench-" + std::to_string(::getpid()));
  const fs::path many = MakeFixture(root / "many", kFiles);
  Tick(many);
  {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowTick(many, root / "window-config");
  }

  // A configured program with two downloads, as a user starts it.
  const fs::path few = MakeFixture(root / "few", 2);
  fs::create_directories(root / "config/harlomyx");
  std::ofstream(root / "config/harlomyx/setting.ini") << "[setting]\nDownloaddir=" << few.string() << "/\nshareTime=30\n";
  const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (root / "config").string(),
                                     "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"};
  std::printf("memory (offscreen, 3 s after start):\n");
  if (argc > 1) Measure("harlomyx", {argv[1]}, env);
  Measure("bare Qt 6 window", {argv[0], "--bare-window"}, env);
  if (::access("/usr/bin/kshutdown", X_OK) == 0) {
    Measure("KShutdown", {"/usr/bin/kshutdown"}, env);
  } else {
    std::printf("  %-30s not installed\n", "KShutdown");
  }
  fs::remove_all(root);
  return 0;
}
