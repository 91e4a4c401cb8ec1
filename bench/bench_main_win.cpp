// Benchmarks, run under Wine or on Windows:
//   refresh  - listing a folder of 10,000 ".part" files (30,000 entries with their companions) into
//              the task list, beside a bare FindFirstFileW/FindNextFileW loop over the same folder,
//              and the longest time the main window went without answering while it listed; then
//              the same with every row's .part.met read (1-5 KB each, with gaps), beside a bare
//              loop that lists the folder and reads the same files;
//   monitor  - one monitor tick over 10,000 ticked rows, beside a bare GetFileAttributesW loop over
//              the same paths.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "core/part_met.h"
#include "core/monitor.h"
#include "core/task_list.h"
#include "platform/win_services.h"
#include "settings/settings.h"
#include "tests/native/part_met_files.h"
#include "ui/control_ids.h"
#include "ui/unit1_win.h"
#include "ui/unit2_win.h"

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

void BenchMonitor(const fs::path& dir) {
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
  const double tick = hx::bench::MedianMs(kRuns, [&] { gone = hx::AllTasksGone(tasks, probe); });
  std::printf("monitor: %zu ticked rows (%zu present, gone=%d)\n", tasks.Size(), present, gone ? 1 : 0);
  std::printf("  bare GetFileAttributesW loop  %8.2f ms\n", bare);
  std::printf("  monitor tick (AllTasksGone)   %8.2f ms   ratio %.2f (target <= 1.5)\n", tick, tick / bare);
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

class NoPower final : public hx::PowerApi {
 public:
  std::optional<std::uint32_t> PlatformId() override { return std::nullopt; }
  bool OpenProcessToken(std::uint32_t) override { return false; }
  bool LookupPrivilege(const wchar_t*) override { return false; }
  hx::AdjustResult EnablePrivilege() override { return hx::AdjustResult::Failed; }
  bool RequestExit(std::uint32_t, std::uint32_t) override { return false; }
};

// Refreshes `form1` again and again: first alone, for the median time (the bare loops also run
// alone), then while a second thread keeps asking the window for an answer, for the longest wait.
std::pair<double, double> TimeRefreshes(hx::ui::TForm1& form1) {
  // Messages are answered while the window is idle between runs.
  auto pumpIdle = [] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  };
  const double refresh = hx::bench::MedianMs(kRuns, [&] {
    form1.BitBtn2Click();
    pumpIdle();
  });

  std::atomic<bool> running{true};
  std::atomic<bool> finished{false};
  std::atomic<double> longestWaitMs{0};
  HWND window = form1.Handle();
  std::thread pinger([&] {
    while (running) {
      const auto start = std::chrono::steady_clock::now();
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
      const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (waited > longestWaitMs) longestWaitMs = waited;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    finished = true;
  });
  pumpIdle();
  longestWaitMs = 0;
  for (int i = 0; i < kRuns; ++i) {
    form1.BitBtn2Click();
    pumpIdle();
  }
  running = false;
  pumpIdle();
  while (!finished) {  // the pinger may be waiting for an answer
    pumpIdle();
    Sleep(1);
  }
  pinger.join();
  return {refresh, longestWaitMs.load()};
}

void BenchRefresh(const fs::path& dir) {
  const std::wstring directory = dir.wstring() + L"\\";
  const std::wstring mask = hx::PartMask(directory);

  size_t bareFiles = 0;
  const double bare = hx::bench::MedianMs(kRuns, [&] { bareFiles = BareFindLoop(mask); });
  size_t bareBytes = 0;
  const double bareRead = hx::bench::MedianMs(kRuns, [&] { bareBytes = BareListAndReadLoop(directory, mask); });

  NoDialogs dialogs;
  NoProfile profile;
  NoPower power;
  hx::win::WinDirectorySearcher searcher;
  hx::win::WinFileProbe probe;
  hx::win::WinPartMetSource partMets;
  hx::ui::TForm2 form2({dialogs, power});

  // Without and with the rows' details.
  hx::ui::TForm1 plain({dialogs, searcher, probe, profile, L"", form2});
  plain.Show();
  SetDlgItemTextW(plain.Handle(), hx::ui::kIdEdit1, directory.c_str());
  const auto [refresh, plainWait] = TimeRefreshes(plain);
  const size_t plainRows = plain.Tasks().Size();

  hx::ui::TForm1 described({dialogs, searcher, probe, profile, L"", form2, &partMets});
  described.Show();
  SetDlgItemTextW(described.Handle(), hx::ui::kIdEdit1, directory.c_str());
  const auto [describedRefresh, describedWait] = TimeRefreshes(described);
  size_t named = 0;
  for (const auto& row : described.Tasks().Rows()) named += row.Details.Percent.has_value() ? 1 : 0;

  std::printf("refresh: %zu rows listed (bare loop saw %zu files among %d entries)\n", plainRows, bareFiles,
              kFiles * 3);
  std::printf("  bare FindFirstFileW loop      %8.2f ms\n", bare);
  std::printf("  Refresh until the list is filled %5.2f ms   ratio %.2f (target <= 3)\n", refresh, refresh / bare);
  std::printf("  longest wait for the window   %8.2f ms   (target <= 100)\n", plainWait);
  std::printf("refresh with .part.met: %zu of %zu rows described (%zu bytes of .part.met, %.1f KB each)\n", named,
              described.Tasks().Size(), bareBytes, static_cast<double>(metBytes) / kFiles / 1024.0);
  std::printf("  bare list-and-read loop       %8.2f ms\n", bareRead);
  std::printf("  Refresh with details          %8.2f ms   ratio %.2f (target <= 1.5)\n", describedRefresh,
              describedRefresh / bareRead);
  std::printf("  longest wait for the window   %8.2f ms   (target <= 100)\n", describedWait);
}

}  // namespace

int main() {
  const fs::path dir = MakeFixture();
  BenchRefresh(dir);
  BenchMonitor(dir);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
