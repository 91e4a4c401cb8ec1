// Benchmarks of the Linux program, run natively:
//   tick    - one monitor tick over 10,000 ticked rows, all present, beside a bare stat() loop over
//             the same paths (target: within 1.2x); the core's tick alone, and the main window's
//             (the watch timer's tick until its verdict is back from the probes' thread);
//   evidence - what became of 1,000 ticked downloads that vanish at once, against an incoming
//             folder of 10,000 files and a canceled.met, beside a bare listing of that folder plus
//             the reading of canceled.met (target: within 1.5x); and the main window through the
//             same, with the longest wait for its answer (target: 100 ms);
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
#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <dirent.h>
#include <mutex>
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
#include "bench/bench_util_linux.h"
#include "core/monitor.h"
#include "core/task_list.h"
#include "core/watch_controller.h"
#include "platform/evidence_linux.h"
#include "platform/files_linux.h"
#include "platform/part_met_linux.h"
#include "core/part_met.h"
#include "platform/profile_linux.h"
#include "platform/text_linux.h"
#include "settings/settings.h"
#include "tests/native/part_met_files.h"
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
                                    [&] { completed |= monitor.WatchTick(tasks, probe).completed; });
  std::printf("tick: %zu ticked rows (%zu present, completed=%d)\n", tasks.Size(), present, completed);
  std::printf("  bare stat() loop               %8.2f ms\n", bare);
  std::printf("  monitor tick (AllTasksGone)    %8.2f ms   ratio %.2f (target <= 1.2)\n", tick, tick / bare);
}

// The main window watching the same rows: one watch timer tick, from the timer's call until the verdict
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
                                  store, power, keepAwake, {}, hx::PathStyle::Posix, {}},
                                 jobsDone);
  hx::ui_qt::WarningWindow warningWindow({dialogs, controller});
  hx::ui_qt::MainWindow mainWindow({dialogs, controller, warningWindow, jobsDone, [] { return false; }});
  const auto settle = [&] {
    QCoreApplication::processEvents();
    while (controller.WorkPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };
  mainWindow.show();
  settle();  // the first showing lists the directory
  mainWindow.OnTickAllChosen();
  mainWindow.OnStartStopClicked();
  settle();

  std::vector<std::string> paths;
  for (const hx::TaskRow& row : controller.Tasks().Rows()) paths.push_back(hx::lnx::ToUtf8(row.FullPath));
  std::size_t present = 0;
  const auto [bare, tick] = InTurns([&] { present = BareStat(paths); },
                                    [&] {
                                      mainWindow.OnWatchTimer();
                                      settle();
                                    });
  std::printf("window tick: %zu ticked rows (%zu present, watching=%d)\n", controller.Tasks().CheckedCount(), present,
              controller.State() == hx::MonitorState::Watching);
  std::printf("  bare stat() loop               %8.2f ms\n", bare);
  std::printf("  Timer1 tick until decided      %8.2f ms   ratio %.2f (target <= 1.2)\n", tick, tick / bare);
}

constexpr int kVanishing = 1000;
constexpr int kIncomingFiles = 10000;
constexpr int kFinished = 900;  // of the vanishing downloads; the others are listed as cancelled

// An aMule home for the evidence: amule.conf naming the temporary and incoming folders, 1,000
// downloads (.part and a real .part.met each) in the first, 10,000 files in the second (900 of them
// the downloads, finished, with their sizes), and a canceled.met of 100 hashes, one of them the one
// every fixture .part.met carries.
struct EvidenceFixture {
  explicit EvidenceFixture(const fs::path& home) : home(home), temp(home / "Temp"), config(home / ".aMule") {
    const fs::path incoming = config / "Incoming";
    fs::create_directories(temp);
    fs::create_directories(incoming);
    std::ofstream(config / "amule.conf") << "[eMule]\nTempDir=" << temp.string() << "\nIncomingDir=" << incoming.string()
                                         << "\n";
    for (int i = 0; i < kVanishing; ++i) {
      char part[32], name[32];
      std::snprintf(part, sizeof part, "%04d.part", i);
      std::snprintf(name, sizeof name, "download %04d.bin", i);
      const std::uint64_t size = 1000000 + static_cast<std::uint64_t>(i);
      std::ofstream(temp / part).close();
      const hx::testing::Bytes met = hx::testing::EmuleStyle(name, size, 3, part).Build();
      std::ofstream(temp / (std::string(part) + ".met"), std::ios::binary)
          .write(reinterpret_cast<const char*>(met.data()), static_cast<std::streamsize>(met.size()));
      if (i < kFinished) {
        std::ofstream(incoming / name).close();
        fs::resize_file(incoming / name, size);
      }
    }
    for (int i = kFinished; i < kIncomingFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "other %05d.mkv", i);
      std::ofstream(incoming / name) << i;
    }
    hx::testing::Bytes canceled{0x21, 100, 0, 0, 0};
    for (int h = 0; h < 100; ++h) {
      for (std::uint8_t b = 0; b < 16; ++b) canceled.push_back(static_cast<std::uint8_t>(h == 99 ? 0xA0 + b : h + b));
    }
    std::ofstream(config / "canceled.met", std::ios::binary)
        .write(reinterpret_cast<const char*>(canceled.data()), static_cast<std::streamsize>(canceled.size()));
  }
  fs::path home, temp, config;
};

// A bare look at what the evidence looks at: the incoming folder's files with their sizes, and
// canceled.met read whole.
std::size_t BareEvidence(const fs::path& config) {
  std::size_t files = 0;
  if (DIR* dir = ::opendir((config / "Incoming").c_str())) {
    struct stat info {};
    while (const dirent* entry = ::readdir(dir)) {
      if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) ++files;
    }
    ::closedir(dir);
  }
  std::ifstream met(config / "canceled.met", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(met)), std::istreambuf_iterator<char>());
  return files + (bytes.empty() ? 0 : 1);
}

void Evidence(const EvidenceFixture& fixture) {
  // As the rows' .part.met files described them.
  std::vector<hx::VanishedDownload> downloads;
  for (int i = 0; i < kVanishing; ++i) {
    char part[32], name[32];
    std::snprintf(part, sizeof part, "%04d.part.met", i);
    std::snprintf(name, sizeof name, "download %04d.bin", i);
    std::ifstream in(fixture.temp / part, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<hx::PartMetInfo> info = hx::ParsePartMet(bytes);
    if (info) downloads.push_back({hx::lnx::FromUtf8(name), info->size, info->fileHash});
  }
  hx::lnx::AmuleEvidence source(fixture.home.string());
  std::size_t seen = 0;
  std::array<std::size_t, 3> fates{};
  const auto [bare, gather] = InTurns([&] { seen = BareEvidence(fixture.config); },
                                      [&] {
                                        fates = {};
                                        if (const auto found = hx::GatherFates(downloads, source)) {
                                          for (const hx::DownloadFate fate : *found) ++fates[static_cast<std::size_t>(fate)];
                                        }
                                      });
  std::printf("evidence: %zu vanished downloads, %d incoming files (finished %zu, cancelled %zu, unknown %zu)\n",
              downloads.size(), kIncomingFiles, fates[0], fates[1], fates[2]);
  std::printf("  bare listing and canceled.met  %8.2f ms   (%zu files)\n", bare, seen);
  std::printf("  the fates of every download    %8.2f ms   ratio %.2f (target <= 1.5)\n", gather, gather / bare);
}

// Asks the window's thread for an answer every 5 ms (a queued call, as the system's own messages
// come) and keeps the longest wait.
class AnswerWatch {
 public:
  explicit AnswerWatch(QObject& window) : thread_([this, &window] {
    while (!stop_) {
      const auto asked = std::chrono::steady_clock::now();
      std::unique_lock lock(mutex_);
      answered_ = false;
      QMetaObject::invokeMethod(&window, [this] {
        const std::lock_guard inner(mutex_);
        answered_ = true;
        cv_.notify_one();
      }, Qt::QueuedConnection);
      cv_.wait(lock, [&] { return answered_ || stop_; });
      longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }) {}
  ~AnswerWatch() { Stop(); }
  double Stop() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
      cv_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    return longest_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool answered_ = false;
  std::atomic<bool> stop_ = false;
  double longest_ = 0;
  std::thread thread_;
};

// The main window watching the 1,000 rows when every .part goes at once: from the tick that sees
// them gone until every row shows its fate, and the longest wait for the window's answer meanwhile.
void WindowEvidence(const EvidenceFixture& fixture, const fs::path& config) {
  fs::create_directories(config / "harlomyx");
  const fs::path settings = config / "harlomyx/setting.ini";
  std::ofstream(settings) << "[setting]\nDownloaddir=" << fixture.temp.string() << "/\nshareTime=30\n";
  hx::ui_qt::QtDialogs dialogs;
  NoPower power;
  NoKeepAwake keepAwake;
  hx::lnx::LinuxProfileStore profile;
  hx::ProfileSettingsStore store(profile, hx::lnx::FromUtf8(settings.string()));
  hx::ui_qt::JobsDoneEvent jobsDone;
  hx::WindowWork::Sources sources{std::make_shared<hx::lnx::LinuxDirectorySearcher>(),
                                  std::make_shared<hx::lnx::LinuxFileProbe>(),
                                  std::make_shared<hx::lnx::LinuxPartMetSource>(), {},
                                  std::make_shared<hx::lnx::LinuxStorageProbe>()};
  sources.evidence = std::make_shared<hx::lnx::AmuleEvidence>(fixture.home.string());
  hx::WatchController controller({std::move(sources), store, power, keepAwake, {}, hx::PathStyle::Posix, {}}, jobsDone);
  hx::ui_qt::WarningWindow warningWindow({dialogs, controller});
  hx::ui_qt::MainWindow mainWindow({dialogs, controller, warningWindow, jobsDone, [] { return false; }});
  const auto settleUntil = [&](const std::function<bool()>& done) {
    QCoreApplication::processEvents();
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };
  const auto idle = [&] { return !controller.WorkPending() && !controller.DetailsPending(); };
  mainWindow.show();
  settleUntil(idle);
  mainWindow.OnTickAllChosen();
  mainWindow.OnStartStopClicked();
  settleUntil(idle);
  const std::size_t watched = controller.Tasks().CheckedCount();
  for (int i = 0; i < kVanishing; ++i) {
    char part[32];
    std::snprintf(part, sizeof part, "%04d.part", i);
    fs::remove(fixture.temp / part);
  }
  const auto judged = [&] {
    for (const hx::TaskRow& row : controller.Tasks().Rows()) {
      if (hx::ShownState(row) != hx::TaskState::Finished && hx::ShownState(row) != hx::TaskState::Cancelled &&
          hx::ShownState(row) != hx::TaskState::Vanished)
        return false;
    }
    return true;
  };
  AnswerWatch answers(mainWindow);
  const double took = hx::bench::MedianMs(1, [&] {
    mainWindow.OnWatchTimer();
    settleUntil([&] { return idle() && judged(); });
  });
  const double longest = answers.Stop();
  std::size_t finished = 0;
  for (const hx::TaskRow& row : controller.Tasks().Rows()) finished += hx::ShownState(row) == hx::TaskState::Finished;
  std::printf("window evidence: %zu ticked rows vanish at once (%zu shown finished, sharing=%d)\n", watched, finished,
              controller.State() == hx::MonitorState::Sharing);
  std::printf("  tick until every fate is shown %8.2f ms\n", took);
  std::printf("  longest wait for the window    %8.2f ms   (target <= 100)\n", longest);
}

using hx::bench::CpuTicks;
using hx::bench::Field;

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
    const EvidenceFixture evidence(root / "evidence");
    Evidence(evidence);
    WindowEvidence(evidence, root / "evidence-config");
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
