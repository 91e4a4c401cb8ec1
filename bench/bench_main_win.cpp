// Benchmarks, run under Wine or on Windows:
//   refresh  - listing a folder of 10,000 ".part" files (30,000 entries with their companions) into
//              the task list, beside a bare FindFirstFileW/FindNextFileW loop over the same folder,
//              and the longest time the main window went without answering while it listed; then
//              the same with every row's .part.met read (1-5 KB each, with gaps), beside a bare
//              loop that lists the folder and reads the same files;
//   monitor  - one monitor tick over 10,000 ticked rows, beside a bare GetFileAttributesW loop over
//              the same paths: the core's probe round alone, and the window's whole tick (probes on
//              another thread, answers back by message);
//   three    - Refresh and a tick with 10,000 rows spread over three temporary folders of the
//              client's, all watched together, beside bare loops over the three;
//   large    - Refresh over 20,000 ".part" files with and without their .part.met and .bak: until
//              the rows are in, beside a bare "*.part" search; until every detail is in, beside a
//              bare loop that searches the folder and reads the .part.met files it shows;
//   watching - the CPU the program uses while it watches 2,000 ticked rows (its ticks and the
//              10-second progress re-reading), with and without .part.met, beside a bare probe loop;
//   stall    - 100 ticked rows whose every probe stalls for 5 s (a share whose server went away):
//              the longest time the window takes to answer a message meanwhile, and the time from
//              停止监控 to the idle caption.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "tests/native/sync_fakes.h"
#include "core/monitor.h"
#include "core/part_met.h"
#include "core/probe_round.h"
#include "core/task_list.h"
#include "core/texts.h"
#include "core/watch_controller.h"
#include "platform/dialogs_win.h"
#include "platform/files_win.h"
#include "platform/part_met_win.h"
#include "platform/power_win.h"
#include "settings/settings.h"
#include "tests/native/part_met_files.h"
#include "ui/control_ids.h"
#include "ui/main_window_win.h"
#include "ui/warning_window_win.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 7;

// A .part.met as the client writes it: 100-700 MB (11-76 part hashes) and 20-150 gaps, 1-5 KB.
std::vector<std::uint8_t> RealSizedMet(int i) {
  const std::uint64_t size = (100 + static_cast<std::uint64_t>(i % 600)) * 1024 * 1024;
  char partName[32];
  std::snprintf(partName, sizeof partName, "%05d.part", i);
  return hx::testing::EmuleStyle("download " + std::to_string(i) + ".mkv", size, 20 + i % 131, partName).Build();
}

std::size_t metBytes = 0;

fs::path MakeFixture() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  fs::path dir = fs::path(temp) / (L"hx-bench-" + std::to_wstring(GetCurrentProcessId()));
  fs::create_directories(dir);
  for (int i = 0; i < kFiles; ++i) {
    wchar_t name[32];
    swprintf(name, 32, L"%05d.part", i);
    const std::vector<std::uint8_t> met = RealSizedMet(i);
    metBytes += met.size();
    for (const wchar_t* suffix : {L"", L".met", L".met.bak"}) {
      HANDLE h = CreateFileW((dir / (std::wstring(name) + suffix)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      DWORD written = 0;
      if (std::wstring(suffix) == L".met") WriteFile(h, met.data(), static_cast<DWORD>(met.size()), &written, nullptr);
      CloseHandle(h);
    }
  }
  return dir;
}

// Lists the folder and reads each listed file's .part.met whole: the least any reader must do.
size_t BareListAndReadLoop(const std::wstring& directory, const std::wstring& mask) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(mask.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::uint8_t> buffer;
  size_t bytes = 0;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring met = directory + data.cFileName + L".met";
    HANDLE file = CreateFileW(met.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    buffer.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!buffer.empty() && ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) bytes += read;
    CloseHandle(file);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return bytes;
}

size_t BareFindLoop(const std::wstring& mask) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(mask.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return 0;
  size_t n = 0;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return n;
}

void BenchMonitorRound(const fs::path& dir) {
  hx::win::WinDirectorySearcher searcher;
  hx::TaskList tasks;
  tasks.Replace(hx::ListPartFiles(hx::PartMask(dir.wstring() + L"\\"), searcher));
  tasks.TickAll();
  hx::win::WinFileProbe probe;

  size_t present = 0;
  const double bare = hx::bench::MedianMs(kRuns, [&] {
    present = 0;
    for (const auto& row : tasks.Rows())
      if (GetFileAttributesW(row.FullPath.c_str()) != INVALID_FILE_ATTRIBUTES) ++present;
  });
  bool gone = true;
  // What a tick does beside the window's thread: copy the ticked rows' paths, probe them, judge.
  const double round = hx::bench::MedianMs(kRuns, [&] {
    const hx::ProbeRound probeRound = hx::MakeProbeRound(tasks, false);
    gone = hx::RunProbeRound(probeRound, probe).allGone;
  });
  std::printf("monitor: %zu ticked rows (%zu present, gone=%d)\n", tasks.Size(), present, gone ? 1 : 0);
  std::printf("  bare GetFileAttributesW loop  %8.2f ms\n", bare);
  std::printf("  probe round and decision      %8.2f ms   ratio %.2f (target <= 1.2)\n", round, round / bare);
}

// The refresh runs no dialog and writes no setting; these stand-ins only satisfy the windows.
class NoDialogs final : public hx::win::Dialogs {
 public:
  void Information(HWND, const std::wstring&) override {}
  void Error(HWND, std::wstring_view) override {}
  bool AskYesNo(HWND, const wchar_t*, const wchar_t*) override { return false; }
  std::optional<std::wstring> ChooseFolder(HWND, const wchar_t*) override { return std::nullopt; }
};

class NoProfile final : public hx::ProfileStore {
 public:
  std::wstring Read(const std::wstring&, const wchar_t*, const wchar_t*, const std::wstring& fallback) override {
    return fallback;
  }
  bool Write(const std::wstring&, const wchar_t*, const wchar_t*, const std::wstring&) override { return true; }
  bool AnsiCanHold(std::wstring_view) override { return true; }
};

class NoPower final : public hx::PowerControl {
 public:
  hx::PowerOutcome Request(hx::PowerAction) override { return hx::PowerOutcome::Failed(L"benchmark"); }
};

// The program's objects, wired as the program wires them (the controller, the warning window, the
// main window), over the given sources; the settings go nowhere and no power request is made.
class Program {
 public:
  Program(std::shared_ptr<hx::DirectorySearcher> searcher, std::shared_ptr<hx::FileProbe> probe,
          std::shared_ptr<hx::PartMetSource> partMets = nullptr, std::shared_ptr<hx::TempFolderSource> tempFolders = nullptr)
      : controller({{std::move(searcher), std::move(probe), std::move(partMets), hx::win::AnsiToWide, nullptr, nullptr,
                     nullptr, std::move(tempFolders)},
                    settings_, power_, keepAwake_},
                   jobsDone),
        warning({dialogs_, controller}),
        main({dialogs_, controller, warning, jobsDone}) {}

 private:
  NoDialogs dialogs_;
  NoProfile profile_;
  hx::ProfileSettingsStore settings_{profile_, L""};
  NoPower power_;
  hx::win::SystemRequiredKeepAwake keepAwake_;

 public:
  hx::ui::JobsDoneMessage jobsDone;
  hx::WatchController controller;
  hx::ui::WarningWindow warning;
  hx::ui::MainWindow main;
};

// Handles the thread's messages until `done` holds, looking again at least every `pollMs`.
template <typename Done>
void PumpUntil(Done done, DWORD pollMs = 1) {
  while (!done()) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, pollMs, QS_ALLINPUT);
  }
}

// Handles the window's messages until its jobs' results are in: they arrive as messages, so the
// thread sleeps in between (polling would take turns from the very job being timed).
void PumpUntilDelivered(const hx::WatchController& controller) {
  PumpUntil([&] { return !controller.WorkPending(); }, INFINITE);
}

// A second thread that keeps asking the window for an answer; the longest wait is how long the window
// went without answering its messages.
class Pinger {
 public:
  explicit Pinger(HWND window)
      : thread_([this, window] {
          while (running_) {
            const auto start = std::chrono::steady_clock::now();
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
            const double waited =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (measuring_ && waited > longestMs_) longestMs_ = waited;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          finished_ = true;
        }) {}
  ~Pinger() {
    running_ = false;
    PumpUntil([&] { return finished_.load(); });  // it may be waiting for an answer
    thread_.join();
  }
  void Measure() {
    longestMs_ = 0;
    measuring_ = true;
  }
  double LongestMs() const { return longestMs_; }

 private:
  std::atomic<bool> running_{true};
  std::atomic<bool> measuring_{false};
  std::atomic<bool> finished_{false};
  std::atomic<double> longestMs_{0};
  std::thread thread_;
};

void BenchRefresh(const fs::path& dir) {
  const std::wstring directory = dir.wstring() + L"\\";
  const std::wstring mask = hx::PartMask(directory);

  size_t bareFiles = 0;
  const double bare = hx::bench::MedianMs(kRuns, [&] { bareFiles = BareFindLoop(mask); });

  hx::win::WinDirectorySearcher searcher;
  hx::win::WinFileProbe probe;
  Program program(hx::fakes::Borrowed(searcher), hx::fakes::Borrowed(probe));
  hx::ui::MainWindow& mainWindow = program.main;
  const hx::WatchController& controller = program.controller;
  mainWindow.Show();
  SetDlgItemTextW(mainWindow.Handle(), hx::ui::kIdFolderEdit, directory.c_str());

  // The time, alone; then the same refreshes again with a second thread asking for answers.
  const double refresh = hx::bench::MedianMs(kRuns, [&] {
    mainWindow.OnRefreshClicked();
    PumpUntilDelivered(controller);
  });
  double longestWaitMs = 0;
  {
    Pinger pinger(mainWindow.Handle());
    pinger.Measure();
    for (int run = 0; run < kRuns; ++run) {
      mainWindow.OnRefreshClicked();
      PumpUntilDelivered(controller);
    }
    longestWaitMs = pinger.LongestMs();
  }

  // The window's whole monitor tick over the same rows, all ticked and present.
  mainWindow.OnTickAllChosen();
  mainWindow.SetText(hx::ui::kIdMinutesEdit, L"30");
  mainWindow.OnStartStopClicked();
  PumpUntilDelivered(controller);
  double tick = 0;
  if (controller.State() == hx::MonitorState::Watching) {
    tick = hx::bench::MedianMs(kRuns, [&] {
      mainWindow.OnWatchTimer();
      PumpUntilDelivered(controller);
    });
  }
  const double bareProbes = hx::bench::MedianMs(kRuns, [&] {
    for (const auto& row : controller.Tasks().Rows()) GetFileAttributesW(row.FullPath.c_str());
  });
  mainWindow.OnStartStopClicked();
  PumpUntilDelivered(controller);

  std::printf("refresh: %zu rows listed (bare loop saw %zu files among %d entries)\n", controller.Tasks().Size(),
              bareFiles, kFiles * 3);
  std::printf("  bare FindFirstFileW loop      %8.2f ms\n", bare);
  std::printf("  Refresh until the list is filled %5.2f ms   ratio %.2f (target <= 1.5)\n", refresh, refresh / bare);
  std::printf("  longest wait for the window   %8.2f ms   (target <= 100)\n", longestWaitMs);
  std::printf("window tick: %zu ticked rows\n", controller.Tasks().Size());
  std::printf("  bare GetFileAttributesW loop  %8.2f ms\n", bareProbes);
  std::printf("  Timer1 tick until decided     %8.2f ms   ratio %.2f (target <= 1.2)\n", tick, tick / bareProbes);
}


// Refresh with every row's .part.met read on the listing's thread, beside a bare loop that lists the
// folder and reads the same files whole.
void BenchDescribedRefresh(const fs::path& dir) {
  const std::wstring directory = dir.wstring() + L"\\";
  const std::wstring mask = hx::PartMask(directory);
  size_t bareBytes = 0;
  const double bareRead = hx::bench::MedianMs(kRuns, [&] { bareBytes = BareListAndReadLoop(directory, mask); });

  hx::win::WinDirectorySearcher searcher;
  hx::win::WinFileProbe probe;
  hx::win::WinPartMetSource partMets;
  Program program(hx::fakes::Borrowed(searcher), hx::fakes::Borrowed(probe), hx::fakes::Borrowed(partMets));
  hx::ui::MainWindow& mainWindow = program.main;
  const hx::WatchController& controller = program.controller;
  mainWindow.Show();
  SetDlgItemTextW(mainWindow.Handle(), hx::ui::kIdFolderEdit, directory.c_str());

  double refresh = 0;
  double longestWaitMs = 0;
  {
    Pinger pinger(mainWindow.Handle());
    PumpUntil([&] { return true; });
    pinger.Measure();
    refresh = hx::bench::MedianMs(kRuns, [&] {
      mainWindow.OnRefreshClicked();
      PumpUntil([&] { return !controller.WorkPending() && !controller.DetailsPending(); });
    });
    longestWaitMs = pinger.LongestMs();
  }
  size_t described = 0;
  for (const auto& row : controller.Tasks().Rows()) described += row.Details.Percent.has_value() ? 1 : 0;

  std::printf("refresh with .part.met: %zu of %zu rows described (%zu bytes of .part.met, %.1f KB each)\n", described,
              controller.Tasks().Size(), bareBytes, static_cast<double>(metBytes) / kFiles / 1024.0);
  std::printf("  bare list-and-read loop       %8.2f ms\n", bareRead);
  std::printf("  Refresh with details          %8.2f ms   ratio %.2f (target <= 1.5)\n", refresh, refresh / bareRead);
  std::printf("  longest wait for the window   %8.2f ms   (target <= 100)\n", longestWaitMs);
}

// ---- a large folder: rows first, details after; and the progress re-reading while watching ----

// `count` ".part" files in `folder`, each with a real-sized .part.met and a .part.met.bak when
// `companions`; returns the bytes of .part.met written.
std::size_t MakeFolder(const fs::path& folder, int count, bool companions) {
  fs::create_directories(folder);
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    wchar_t name[32];
    swprintf(name, 32, L"%05d.part", i);
    const std::vector<std::uint8_t> met = RealSizedMet(i);
    for (const wchar_t* suffix : {L"", L".met", L".met.bak"}) {
      const bool companion = suffix[0] != L'\0';
      if (companion && !companions) continue;
      HANDLE h = CreateFileW((folder / (std::wstring(name) + suffix)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (std::wstring(suffix) == L".met") bytes += met.size();
      if (h == INVALID_HANDLE_VALUE) continue;  // kept from an earlier run (HX_BENCH_DIR)
      DWORD written = 0;
      if (companion) WriteFile(h, met.data(), static_cast<DWORD>(met.size()), &written, nullptr);
      CloseHandle(h);
    }
  }
  return bytes;
}

// The least a reader of the same files must do: one search of the folder, then each ".part.met"
// it showed read whole. Returns the bytes read.
std::size_t BareSearchAndReadLoop(const std::wstring& directory) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((directory + L"*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::wstring> mets;
  do {
    const std::wstring_view name = data.cFileName;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.ends_with(L".part.met")) mets.emplace_back(name);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  std::vector<std::uint8_t> buffer;
  std::size_t bytes = 0;
  for (const std::wstring& met : mets) {
    HANDLE file = CreateFileW((directory + met).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    buffer.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!buffer.empty() && ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) bytes += read;
    CloseHandle(file);
  }
  return bytes;
}

// Refresh over 20,000 ".part" files: the time until the rows are in the list beside a bare
// FindFirstFileW loop over "*.part", and until the last row's details are in beside a bare loop
// that searches the folder and reads the same .part.met files (medians of 7 turns of the three).
void BenchLargeRefresh(const fs::path& root, bool companions) {
  constexpr int kLargeFiles = 20000;
  constexpr int kLargeRuns = 7;
  const fs::path folder = root / (companions ? L"large-with" : L"large-without");
  const std::size_t written = MakeFolder(folder, kLargeFiles, companions);
  const std::wstring directory = folder.wstring() + L"\\";
  const std::wstring mask = hx::PartMask(directory);

  hx::win::WinDirectorySearcher searcher;
  hx::win::WinFileProbe probe;
  hx::win::WinPartMetSource partMets;
  Program program(hx::fakes::Borrowed(searcher), hx::fakes::Borrowed(probe), hx::fakes::Borrowed(partMets));
  hx::ui::MainWindow& mainWindow = program.main;
  const hx::WatchController& controller = program.controller;
  mainWindow.Show();
  SetDlgItemTextW(mainWindow.Handle(), hx::ui::kIdFolderEdit, directory.c_str());

  const auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> bareListMs, bareReadMs, rowsMs, detailsMs;
  size_t bareFiles = 0;
  size_t bareBytes = 0;
  const auto refresh = [&] {
    const auto start = std::chrono::steady_clock::now();
    mainWindow.OnRefreshClicked();
    PumpUntil([&] { return !controller.WorkPending(); }, INFINITE);
    rowsMs.push_back(since(start));
    PumpUntil([&] { return !controller.DetailsPending(); }, INFINITE);
    detailsMs.push_back(since(start));
  };
  // In turns, so that the machine's changing load falls on both sides alike.
  for (int run = 0; run < kLargeRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    bareFiles = BareFindLoop(mask);
    bareListMs.push_back(since(start));
    refresh();
    start = std::chrono::steady_clock::now();
    bareBytes = BareSearchAndReadLoop(directory);
    bareReadMs.push_back(since(start));
  }
  // Then one more refresh with a second thread asking for answers.
  double longestWaitMs = 0;
  {
    Pinger pinger(mainWindow.Handle());
    PumpUntil([&] { return true; });
    pinger.Measure();
    refresh();
    longestWaitMs = pinger.LongestMs();
  }
  rowsMs.pop_back();
  detailsMs.pop_back();
  const auto median = [](std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  const double bareList = median(bareListMs);
  const double bareRead = median(bareReadMs);
  const double rows = median(rowsMs);
  const double details = median(detailsMs);
  size_t described = 0;
  for (const auto& row : controller.Tasks().Rows()) described += row.Details.Percent.has_value() ? 1 : 0;

  std::printf("large refresh %s companions: %zu rows (bare loop saw %zu), %zu described, %zu of %zu bytes read by the bare loop\n",
              companions ? "with" : "without", controller.Tasks().Size(), bareFiles, described, bareBytes, written);
  std::printf("  bare FindFirstFileW *.part loop %8.2f ms\n", bareList);
  std::printf("  Refresh until the rows are in   %8.2f ms   ratio %.2f (target <= 1.5)\n", rows, rows / bareList);
  std::printf("  bare search-and-read loop       %8.2f ms\n", bareRead);
  std::printf("  Refresh until every detail is in %7.2f ms   ratio %.2f (target <= 1.5)\n", details, details / bareRead);
  std::printf("  longest wait for the window     %8.2f ms   (target <= 100)\n", longestWaitMs);
}

double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& t) { return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

// Handles the thread's messages for `seconds`, sleeping in between (no polling of its own).
void PumpFor(std::chrono::seconds seconds) {
  const auto end = std::chrono::steady_clock::now() + seconds;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

// The program watching 2,000 ticked rows for 30 s with its own timers (a tick a second, the
// progress re-read every 10 s): the CPU it uses, as a share of one core.
double WatchingCpuPercent(const fs::path& folder, bool describe) {
  hx::win::WinDirectorySearcher searcher;
  hx::win::WinFileProbe probe;
  hx::win::WinPartMetSource partMets;
  Program program(hx::fakes::Borrowed(searcher), hx::fakes::Borrowed(probe),
                  describe ? hx::fakes::Borrowed(partMets) : nullptr);
  hx::ui::MainWindow& mainWindow = program.main;
  const hx::WatchController& controller = program.controller;
  mainWindow.Show();
  mainWindow.SetText(hx::ui::kIdFolderEdit, folder.wstring() + L"\\");
  mainWindow.OnRefreshClicked();
  PumpUntil([&] { return !controller.WorkPending() && !controller.DetailsPending(); }, INFINITE);
  mainWindow.OnTickAllChosen();
  mainWindow.SetText(hx::ui::kIdMinutesEdit, L"30");
  mainWindow.OnStartStopClicked();
  PumpUntil([&] { return !controller.WorkPending(); }, INFINITE);
  if (controller.State() != hx::MonitorState::Watching) return -1;
  constexpr auto kWatch = std::chrono::seconds(30);
  const double before = ProcessCpuMs();
  PumpFor(kWatch);
  const double used = ProcessCpuMs() - before;
  mainWindow.OnStartStopClicked();
  PumpUntil([&] { return !controller.WorkPending() && !controller.DetailsPending(); }, INFINITE);
  return 100.0 * used / (1000.0 * static_cast<double>(kWatch.count()));
}

void BenchWatchingCpu(const fs::path& root) {
  constexpr int kRows = 2000;
  const fs::path with = root / L"watch-with";
  const fs::path without = root / L"watch-without";
  MakeFolder(with, kRows, true);
  MakeFolder(without, kRows, false);

  // The bare probe loop: what 30 s of ticks must do at the least, back to back.
  std::vector<std::wstring> paths;
  for (int i = 0; i < kRows; ++i) {
    wchar_t name[32];
    swprintf(name, 32, L"%05d.part", i);
    paths.push_back((with / name).wstring());
  }
  const double before = ProcessCpuMs();
  for (int second = 0; second < 30; ++second) {
    for (const std::wstring& path : paths) GetFileAttributesW(path.c_str());
  }
  const double bare = 100.0 * (ProcessCpuMs() - before) / 30000.0;

  const double ticksOnly = WatchingCpuPercent(with, false);
  const double withCompanions = WatchingCpuPercent(with, true);
  const double withoutCompanions = WatchingCpuPercent(without, true);
  std::printf("watching %d ticked rows for 30 s (CPU of this process, share of one core):\n", kRows);
  std::printf("  bare probe loop, once a second     %6.2f %%\n", bare);
  std::printf("  ticks alone (no .part.met read)    %6.2f %%\n", ticksOnly);
  std::printf("  with .part.met beside each file    %6.2f %%   (target <= 3)\n", withCompanions);
  std::printf("  without .part.met                  %6.2f %%   (target <= 3)\n", withoutCompanions);
}

// Every probe stalls for 5 s once `stalling` is set (the start check still sees the files).
class StallingProbe final : public hx::FileProbe {
 public:
  std::atomic<bool> stalling{false};
  std::atomic<int> inside{0};

  hx::ProbeResult Probe(const std::wstring& path) override {
    ++inside;
    if (stalling) Sleep(5000);
    const hx::ProbeResult result = real_.Probe(path);
    --inside;
    return result;
  }

 private:
  hx::win::WinFileProbe real_;
};

void BenchStall(const fs::path& dir) {
  constexpr int kRows = 100;
  const fs::path folder = dir / L"stall";
  fs::create_directories(folder);
  for (int i = 0; i < kRows; ++i) {
    HANDLE h = CreateFileW((folder / (std::to_wstring(i) + L".part")).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }

  hx::win::WinDirectorySearcher searcher;
  StallingProbe probe;
  double longestWaitMs = 0;
  double stopMs = -1;
  size_t rows = 0;
  {
    Program program(hx::fakes::Borrowed(searcher), hx::fakes::Borrowed(probe));
    hx::ui::MainWindow& mainWindow = program.main;
    const hx::WatchController& controller = program.controller;
    mainWindow.Show(SW_SHOWNORMAL);
    mainWindow.SetText(hx::ui::kIdFolderEdit, folder.wstring() + L"\\");
    mainWindow.OnRefreshClicked();
    PumpUntil([&] { return !controller.WorkPending(); });
    rows = controller.Tasks().Size();
    mainWindow.OnTickAllChosen();
    mainWindow.OnStartStopClicked();
    PumpUntil([&] { return !controller.WorkPending(); });
    if (controller.State() != hx::MonitorState::Watching) {
      std::printf("stall: watching did not start\n");
      return;
    }

    probe.stalling = true;
    {
      Pinger pinger(mainWindow.Handle());
      pinger.Measure();
      // Three seconds of stall, the monitor's timer ticking meanwhile.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      PumpUntil([&] { return std::chrono::steady_clock::now() > end; });
      longestWaitMs = pinger.LongestMs();

      // 停止监控 from another thread, as a click would arrive; timed until the caption is idle.
      HWND button = GetDlgItem(mainWindow.Handle(), hx::ui::kIdStartStopButton);
      std::atomic<bool> stopped{false};
      std::thread clicker([&] {
        const auto start = std::chrono::steady_clock::now();
        SendMessageW(mainWindow.Handle(), WM_COMMAND, MAKEWPARAM(hx::ui::kIdStartStopButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        wchar_t caption[32] = {};
        while (GetWindowTextW(button, caption, 32), std::wstring(caption) != hx::text::kStartWatching) Sleep(1);
        stopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        stopped = true;
      });
      PumpUntil([&] { return stopped.load(); });
      clicker.join();
    }
    // The window goes without waiting; the stuck probe ends its sleep and makes no further probe.
  }
  while (probe.inside > 0) Sleep(10);

  std::printf("stall: %zu ticked rows, every probe stalling 5 s\n", rows);
  std::printf("  longest wait for the window   %8.2f ms   (target <= 100)\n", longestWaitMs);
  std::printf("  停止监控 to the idle caption  %8.2f ms   (target <= 100)\n", stopMs);
}

// Refresh and a tick with the rows spread over three temporary folders of the client's (as eMule's
// TempDir and TempDirs name them), all watched together, beside the bare loops over the three.
void BenchThreeFolders(const fs::path& root) {
  constexpr int kPerFolder = kFiles / 3;
  std::vector<std::wstring> folders;
  for (const wchar_t* name : {L"three-1", L"three-2", L"three-3"}) {
    MakeFolder(root / name, kPerFolder, true);
    folders.push_back((root / name).wstring() + L"\\");
  }
  size_t bareFiles = 0;
  const double bare = hx::bench::MedianMs(kRuns, [&] {
    bareFiles = 0;
    for (const std::wstring& folder : folders) bareFiles += BareFindLoop(hx::PartMask(folder));
  });

  hx::win::WinDirectorySearcher searcher;
  hx::win::WinFileProbe probe;
  Program program(hx::fakes::Borrowed(searcher), hx::fakes::Borrowed(probe), nullptr,
                  std::make_shared<hx::FixedTempFolders>(folders));
  hx::ui::MainWindow& mainWindow = program.main;
  const hx::WatchController& controller = program.controller;
  mainWindow.Show();
  SetDlgItemTextW(mainWindow.Handle(), hx::ui::kIdFolderEdit, folders.front().c_str());
  double longestWaitMs = 0;
  double refresh = 0;
  {
    Pinger pinger(mainWindow.Handle());
    pinger.Measure();
    refresh = hx::bench::MedianMs(kRuns, [&] {
      mainWindow.OnRefreshClicked();
      PumpUntilDelivered(controller);
    });
    longestWaitMs = pinger.LongestMs();
  }

  mainWindow.OnTickAllChosen();
  mainWindow.SetText(hx::ui::kIdMinutesEdit, L"30");
  mainWindow.OnStartStopClicked();
  PumpUntilDelivered(controller);
  double tick = 0;
  if (controller.State() == hx::MonitorState::Watching) {
    tick = hx::bench::MedianMs(kRuns, [&] {
      mainWindow.OnWatchTimer();
      PumpUntilDelivered(controller);
    });
  }
  const double bareProbes = hx::bench::MedianMs(kRuns, [&] {
    for (const auto& row : controller.Tasks().Rows()) GetFileAttributesW(row.FullPath.c_str());
  });
  mainWindow.OnStartStopClicked();
  PumpUntilDelivered(controller);

  std::printf("three folders: %zu rows listed over 3 temporary folders (bare loops saw %zu files)\n",
              controller.Tasks().Size(), bareFiles);
  std::printf("  bare FindFirstFileW loops     %8.2f ms\n", bare);
  std::printf("  Refresh until the list is filled %5.2f ms   ratio %.2f (target <= 1.5)\n", refresh, refresh / bare);
  std::printf("  longest wait for the window   %8.2f ms   (target <= 100)\n", longestWaitMs);
  std::printf("  bare GetFileAttributesW loop  %8.2f ms\n", bareProbes);
  std::printf("  Timer1 tick until decided     %8.2f ms   ratio %.2f (target <= 1.2)\n", tick, tick / bareProbes);
}

}  // namespace

int main(int argc, char** argv) {
  // "refresh", "large" and "watching" alone, or everything.
  const std::string only = argc > 1 ? argv[1] : "";
  // The large folders take minutes to write under Wine (each new name is looked up in the whole
  // folder): HX_BENCH_DIR names a folder that keeps them from one run to the next.
  const wchar_t* kept = _wgetenv(L"HX_BENCH_DIR");
  const fs::path dir = [&] {
    if (kept != nullptr && only.starts_with("large")) return fs::path(kept);
    if (only.empty() || only == "refresh") return MakeFixture();
    // "three" needs no fixture of 10,000 rows: it writes its own folders.
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    fs::path d = fs::path(temp) / (L"hx-bench-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(d);
    return d;
  }();
  if (only.empty() || only == "refresh") {
    BenchRefresh(dir);
    BenchDescribedRefresh(dir);
  }
  if (only.empty()) BenchMonitorRound(dir);
  if (only.empty() || only == "three") BenchThreeFolders(dir);
  if (only.empty() || only == "large" || only == "large-without") BenchLargeRefresh(dir, false);
  if (only.empty() || only == "large") BenchLargeRefresh(dir, true);
  if (only.empty() || only == "watching") BenchWatchingCpu(dir);
  if (only.empty()) BenchStall(dir);
  std::error_code ignored;
  if (kept == nullptr || !only.starts_with("large")) fs::remove_all(dir, ignored);
  return 0;
}
