// End to end: the real program (the test host build, whose power requests are only recorded in
// poweroff.log) started in a fixture folder with a prepared setting.ini, watched from outside the
// way a user sees it: captions, control texts, rows, the warning window and the power-off request.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/power_action.h"
#include "core/texts.h"
#include "core/wording.h"
#include "platform/language_win.h"
#include "tests/native/part_met_files.h"
#include "tests/win/emule_stand_in.h"
#include "tests/win/test_util_win.h"
#include "ui/control_ids.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using hx::win::test::BinDir;

// The program speaks the user's language, which it shares with this process under Wine.
const wchar_t* Say(const wchar_t* text) {
  static const hx::Words words = hx::win::UserWords();
  return words(text);
}
using hx::win::test::FreshTempFolder;

// Polls `done` until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

struct FindData {
  DWORD pid;
  const wchar_t* className;
  bool visibleOnly;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lp) {
  auto* d = reinterpret_cast<FindData*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  wchar_t cls[128] = {};
  GetClassNameW(hwnd, cls, 128);
  if (owner == d->pid && wcscmp(cls, d->className) == 0 && (!d->visibleOnly || IsWindowVisible(hwnd))) {
    d->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindProcessWindow(DWORD pid, const wchar_t* className, bool visibleOnly) {
  FindData data{pid, className, visibleOnly, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&data));
  return data.found;
}

std::wstring Text(HWND hwnd) {
  wchar_t buffer[1024] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &copied);
  return buffer;
}

std::wstring ControlText(HWND window, int id) { return Text(GetDlgItem(window, id)); }

// Reads a list-view cell of another process through memory allocated in that process.
std::wstring ListViewText(HANDLE process, HWND list, int item, int subItem) {
  constexpr SIZE_T kChars = 1024;
  const SIZE_T size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
  auto* remote = static_cast<BYTE*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  if (!remote) return L"<VirtualAllocEx failed>";
  LVITEMW lvi{};
  lvi.iSubItem = subItem;
  lvi.cchTextMax = static_cast<int>(kChars);
  lvi.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
  WriteProcessMemory(process, remote, &lvi, sizeof lvi, nullptr);
  DWORD_PTR result = 0;
  SendMessageTimeoutW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000,
                      &result);
  std::wstring text(kChars, L'\0');
  ReadProcessMemory(process, remote + sizeof(LVITEMW), text.data(), kChars * sizeof(wchar_t), nullptr);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  text.resize(wcsnlen(text.c_str(), kChars));
  return text;
}

void WriteAnsi(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(n - 1);
  return s;
}

// A copy of the test host in a fresh folder beside a download folder, started and ended per test.
class RunningProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = FreshTempFolder(L"hx-e2e-");
    app_ = root_ / L"app";
    incoming_ = root_ / L"incoming";
    fs::create_directories(app_);
    fs::create_directories(incoming_);
    fs::copy_file(BinDir() / L"HarlomyxTestHost.exe", app_ / L"Harlomyx.exe");
  }

  void TearDown() override {
    if (process_.hProcess) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Starts the program; `show` is the show command its starter asks for (none: the default).
  void Start(std::optional<WORD> show = std::nullopt) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (show) {
      si.dwFlags = STARTF_USESHOWWINDOW;
      si.wShowWindow = *show;
    }
    std::wstring exe = (app_ / L"Harlomyx.exe").wstring();
    std::wstring cmd = L"\"" + exe + L"\"";
    ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               app_.wstring().c_str(), &si, &process_))
        << GetLastError();
    ASSERT_TRUE(WaitFor([&] { return (main_ = FindProcessWindow(process_.dwProcessId, hx::ui::kMainWindowClass, true)); },
                        30s))
        << "the main window never appeared";
  }

  bool Ended(std::chrono::milliseconds limit) {
    return WaitFor([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }, limit);
  }

  void Click(int id) {
    PostMessageW(main_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(main_, id)));
  }

  int RowCount() {
    return static_cast<int>(SendMessageW(GetDlgItem(main_, hx::ui::kIdTaskList), LVM_GETITEMCOUNT, 0, 0));
  }

  // 全部选择, then 开始监控: true once the last of `rows` rows is ticked and the button reads 停止监控.
  bool TickAllAndStart(int rows) {
    HWND list = GetDlgItem(main_, hx::ui::kIdTaskList);
    PostMessageW(main_, WM_COMMAND, MAKEWPARAM(hx::ui::kIdMenuTickAll, 0), 0);
    const bool ticked = WaitFor([&] { return SendMessageW(list, LVM_GETITEMSTATE, rows - 1, LVIS_STATEIMAGEMASK) ==
                                              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)); },
                                5s);
    if (!ticked) return false;
    Click(hx::ui::kIdStartStopButton);
    return WaitFor([&] { return ControlText(main_, hx::ui::kIdStartStopButton) == Say(hx::text::kStopWatching); }, 5s);
  }

  fs::path root_, app_, incoming_;
  PROCESS_INFORMATION process_{};
  HWND main_ = nullptr;
};

TEST_F(RunningProgram, ShowsTheConfiguredFolderAndItsDownloads) {
  for (const wchar_t* name : {L"001.part", L"002.part", L"002.part.met.bak"}) WriteAnsi(incoming_ / name, "x");
  // 001.part's .part.met describes it; 002.part's backup is corrupt and it has no .part.met.
  const hx::testing::Bytes met = hx::testing::EmuleStyle("ubuntu-24.04-desktop-amd64.iso", 6114656256ULL, 1).Build();
  WriteAnsi(incoming_ / L"001.part.met", std::string(met.begin(), met.end()));
  fs::create_directories(incoming_ / L"x.part");
  const std::wstring dir = incoming_.wstring() + L"\\";
  WriteAnsi(app_ / L"setting.ini", "[setting]\r\nDownloaddir=" + Narrow(dir) + "\r\nshareTime=45\r\n");

  Start();

  EXPECT_EQ(Text(main_), Say(hx::text::kMainCaption));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdFolderEdit), dir);
  EXPECT_EQ(ControlText(main_, hx::ui::kIdMinutesEdit), L"45");
  EXPECT_EQ(ControlText(main_, hx::ui::kIdFolderPrompt), Say(hx::text::kDirPrompt));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdTasksPrompt), Say(hx::text::kTasksPrompt));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdBrowseButton), Say(hx::text::kBrowse));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdRefreshButton), Say(hx::text::kRefresh));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdStartStopButton), Say(hx::text::kStartWatching));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdExitButton), Say(hx::text::kExit));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdHideButton), Say(hx::text::kHide));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdShareBeforeLabel), Say(hx::text::kShareBefore));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdShareAfterLabel), Say(hx::text::kShareAfter));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdStatusLabel), L"");

  ASSERT_TRUE(WaitFor([&] { return RowCount() == 2; }, 5s)) << RowCount();
  HWND list = GetDlgItem(main_, hx::ui::kIdTaskList);
  std::set<std::wstring> names, paths;
  for (int i = 0; i < 2; ++i) {
    names.insert(ListViewText(process_.hProcess, list, i, 0));
    paths.insert(ListViewText(process_.hProcess, list, i, 1));
  }
  EXPECT_EQ(names, (std::set<std::wstring>{L"001.part", L"002.part"}));
  EXPECT_EQ(paths, (std::set<std::wstring>{dir + L"001.part", dir + L"002.part"}));
  for (int i = 0; i < 2; ++i) {
    const bool described = ListViewText(process_.hProcess, list, i, 0) == L"001.part";
    EXPECT_EQ(ListViewText(process_.hProcess, list, i, 2), described ? L"ubuntu-24.04-desktop-amd64.iso" : L"");
    EXPECT_EQ(ListViewText(process_.hProcess, list, i, 3), described ? L"5.7 GB" : L"");
    EXPECT_EQ(ListViewText(process_.hProcess, list, i, 4), described ? L"50%" : L"");
  }
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)))
        << "new rows start unticked";

  // Exit while idle writes both keys and ends the program.
  Click(hx::ui::kIdExitButton);
  ASSERT_TRUE(Ended(10s));
  const std::string ini = ReadAll(app_ / L"setting.ini");
  EXPECT_NE(ini.find("Downloaddir=" + Narrow(dir)), std::string::npos) << ini;
  EXPECT_NE(ini.find("shareTime=45"), std::string::npos) << ini;
}

TEST_F(RunningProgram, FinishedDownloadsLeadToTheWarningAndThePowerOffRequest) {
  for (const wchar_t* name : {L"001.part", L"002.part"}) WriteAnsi(incoming_ / name, "x");
  const std::wstring dir = incoming_.wstring() + L"\\";
  WriteAnsi(app_ / L"setting.ini", "[setting]\r\nDownloaddir=" + Narrow(dir) + "\r\nshareTime=0\r\n");
  Start();
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 2; }, 5s));

  ASSERT_TRUE(TickAllAndStart(2));
  HWND list = GetDlgItem(main_, hx::ui::kIdTaskList);
  EXPECT_FALSE(IsWindowEnabled(list));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main_, hx::ui::kIdMinutesEdit)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main_, hx::ui::kIdRefreshButton)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main_, hx::ui::kIdBrowseButton)));
  ASSERT_TRUE(WaitFor([&] { return ControlText(main_, hx::ui::kIdStatusLabel).ends_with(L">>"); }, 5s));

  // One download finishes: still watching.
  fs::remove(incoming_ / L"001.part");
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(ControlText(main_, hx::ui::kIdStartStopButton), Say(hx::text::kStopWatching));
  EXPECT_EQ(FindProcessWindow(process_.dwProcessId, hx::ui::kWarningWindowClass, true), nullptr);

  // The last one finishes: sharing for 0 minutes, then the warning window.
  fs::remove(incoming_ / L"002.part");
  HWND warning = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (warning = FindProcessWindow(process_.dwProcessId, hx::ui::kWarningWindowClass, true)); },
                      10s));
  EXPECT_EQ(Text(warning), Say(hx::text::kWarningCaption));
  EXPECT_TRUE(GetWindowLongPtrW(warning, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(ControlText(warning, hx::ui::kIdWarningText), Say(hx::text::kWarningText));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdStartStopButton), Say(hx::text::kStartWatching))
      << "the main window is idle again";
  EXPECT_EQ(ControlText(main_, hx::ui::kIdStatusLabel), L"");
  ASSERT_TRUE(WaitFor([&] { return ControlText(warning, hx::ui::kIdWarningSeconds) == L"28"; }, 5s));

  const fs::path log = app_ / L"poweroff.log";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(log); }, 40s)) << "no power-off request";
  EXPECT_EQ(ReadAll(log).substr(0, 31), "ExitWindowsEx flags=12 reason=0");
}

// The estimate's two times on a status line, in the order they stand: each as shown ("02:10",
// "明天 02:10") and as minutes from today's midnight.
struct ShownTime {
  std::wstring words;
  int minutes = 0;
};
std::vector<ShownTime> TimesOn(const std::wstring& line) {
  const std::wstring tomorrow = Say(hx::text::kEstimateTimeTomorrow);
  const std::wstring before = tomorrow.substr(0, tomorrow.find(L"%1"));  // "明天 ", "tomorrow "
  std::vector<ShownTime> times;
  for (std::size_t i = 0; i + 5 <= line.size(); ++i) {
    const auto digit = [&](std::size_t k) { return line[i + k] >= L'0' && line[i + k] <= L'9'; };
    if (!(digit(0) && digit(1) && line[i + 2] == L':' && digit(3) && digit(4))) continue;
    ShownTime time{line.substr(i, 5), ((line[i] - L'0') * 10 + line[i + 1] - L'0') * 60 + (line[i + 3] - L'0') * 10 +
                                          line[i + 4] - L'0'};
    if (i >= before.size() && line.compare(i - before.size(), before.size(), before) == 0) {
      time.words = before + time.words;
      time.minutes += 24 * 60;
    }
    times.push_back(time);
    i += 4;
  }
  return times;
}

// A download the client saves every 2 s at 1 MB/s: after 40 s the status line names when it will
// be done and when the power-off comes, within two minutes of the truth.
TEST_F(RunningProgram, TheStatusLineTellsWhenTheDownloadWillBeDoneAndWhenThePowerOffComes) {
  constexpr std::uint64_t kMB = 1000 * 1000, kSize = 600 * kMB;
  const auto save = [&](std::uint64_t done) {
    const hx::testing::Bytes met = hx::testing::MetFile()
                                       .String(hx::testing::kName, "film.mkv")
                                       .String(hx::testing::kPartName, "001.part")
                                       .Number(hx::testing::kSize, kSize)
                                       .Gap(0, done, kSize)
                                       .Build();
    // Written beside it and moved over it, as the client saves.
    WriteAnsi(incoming_ / L"001.part.met.new", std::string(met.begin(), met.end()));
    fs::rename(incoming_ / L"001.part.met.new", incoming_ / L"001.part.met");
  };
  WriteAnsi(incoming_ / L"001.part", "x");
  save(100 * kMB);
  const std::wstring dir = incoming_.wstring() + L"\\";
  WriteAnsi(app_ / L"setting.ini", "[setting]\r\nDownloaddir=" + Narrow(dir) + "\r\nshareTime=30\r\n");
  Start();
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 1; }, 5s));
  ASSERT_TRUE(TickAllAndStart(1));
  EXPECT_TRUE(ControlText(main_, hx::ui::kIdStatusLabel).starts_with(Say(hx::text::kEstimateUnknown)))
      << "one reading is no rate";

  const auto start = std::chrono::steady_clock::now();
  std::uint64_t done = 100 * kMB;
  while (std::chrono::steady_clock::now() - start < 40s) {
    std::this_thread::sleep_for(2s);
    save(done += 2 * kMB);
  }
  // The truth: what is left at 1 MB/s from now, then 30 minutes' sharing and the warning.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const int minute = now.wHour * 60 + now.wMinute;
  const int finish = minute + static_cast<int>((kSize - done) / kMB / 60);
  const int action = finish + 30;
  const std::wstring line = ControlText(main_, hx::ui::kIdStatusLabel);
  const std::vector<ShownTime> times = TimesOn(line);
  ASSERT_EQ(times.size(), 2u) << Narrow(line);
  EXPECT_TRUE(line.starts_with(hx::FillText(Say(hx::text::kEstimatePowerOff), {times[0].words, times[1].words})))
      << Narrow(line);
  EXPECT_LE(std::abs(times[0].minutes - finish), 2) << Narrow(line);
  EXPECT_LE(std::abs(times[1].minutes - action), 2) << Narrow(line);
  EXPECT_TRUE(line.ends_with(L">")) << "the ticks' indicator after it";
}

// eMule keeps downloads in three temporary folders and its installer recorded where it lives (its
// configuration beside the program). First use, without a setting.ini, lists the three folders'
// downloads; the warning comes only once the last folder's download is gone.
class RunningProgramWithEmule : public RunningProgram {
 protected:
  static constexpr wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\eMule";

  void SetUp() override {
    RunningProgram::SetUp();
    HKEY existing = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstall, 0, KEY_READ, &existing) == ERROR_SUCCESS) {
      RegCloseKey(existing);
      GTEST_SKIP() << "an eMule is installed here: its configuration is not ours to replace";
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUninstall, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ownKey_ = true;
    const std::wstring location = (root_ / L"emule").wstring();
    const LONG set = RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                                    static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    ASSERT_EQ(set, ERROR_SUCCESS);
    fs::create_directories(root_ / L"emule" / L"config");
  }

  void TearDown() override {
    RunningProgram::TearDown();
    if (ownKey_) {
      EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kUninstall), ERROR_SUCCESS);
    }
  }

  bool ownKey_ = false;
};

TEST_F(RunningProgramWithEmule, FirstUseWatchesEveryTemporaryFolderUntilTheLastDownloadIsGone) {
  const fs::path folders[] = {root_ / L"临时1", root_ / L"temp2", root_ / L"temp3"};
  std::wstring temp[3];
  for (int i = 0; i < 3; ++i) {
    fs::create_directories(folders[i]);
    WriteAnsi(folders[i] / (L"00" + std::to_wstring(i + 1) + L".part"), "x");
    temp[i] = folders[i].wstring() + L"\\";
  }
  // As eMule writes it: UTF-16LE after its mark; the second folder twice, once without its "\".
  const std::wstring preferences = L"[eMule]\r\nTempDir=" + folders[0].wstring() + L"\r\nTempDirs=" + temp[1] + L"|" +
                                   folders[1].wstring() + L"|" + temp[2] + L"\r\n";
  std::string bytes = "\xFF\xFE";
  for (const wchar_t unit : preferences) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  WriteAnsi(root_ / L"emule" / L"config" / L"preferences.ini", bytes);
  ASSERT_FALSE(fs::exists(app_ / L"setting.ini"));

  Start();
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 3; }, 10s)) << RowCount();
  EXPECT_EQ(ControlText(main_, hx::ui::kIdFolderEdit), temp[0]);
  HWND list = GetDlgItem(main_, hx::ui::kIdTaskList);
  std::set<std::wstring> paths;
  for (int i = 0; i < 3; ++i) paths.insert(ListViewText(process_.hProcess, list, i, 1));
  EXPECT_EQ(paths, (std::set<std::wstring>{temp[0] + L"001.part", temp[1] + L"002.part", temp[2] + L"003.part"}));
  HWND check = GetDlgItem(main_, hx::ui::kIdAllTempDirsCheck);
  EXPECT_TRUE(IsWindowVisible(check));
  EXPECT_EQ(Text(check), hx::AllTempDirsWords(2, hx::win::UserWords()));
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED) << "on by default";
  EXPECT_EQ(FindProcessWindow(process_.dwProcessId, L"#32770", true), nullptr) << "no box to answer";

  // No sharing minutes: the warning follows the completion at once.
  SendMessageTimeoutW(GetDlgItem(main_, hx::ui::kIdMinutesEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"0"),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  ASSERT_TRUE(TickAllAndStart(3));
  EXPECT_FALSE(IsWindowEnabled(check));

  // The first two folders' downloads finish: still watching the third's.
  fs::remove(folders[0] / L"001.part");
  fs::remove(folders[1] / L"002.part");
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(ControlText(main_, hx::ui::kIdStartStopButton), Say(hx::text::kStopWatching));
  EXPECT_EQ(FindProcessWindow(process_.dwProcessId, hx::ui::kWarningWindowClass, true), nullptr);

  fs::remove(folders[2] / L"003.part");
  ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(process_.dwProcessId, hx::ui::kWarningWindowClass, true) != nullptr; },
                      10s));
  EXPECT_FALSE(fs::exists(app_ / L"poweroff.log")) << "the warning counts first";
}

// A directory typed with "/" lists its downloads under their real paths, and downloads that never
// finish never lead to the warning or to a power-off request, however long the program watches.
TEST_F(RunningProgram, ADirectoryTypedWithSlashesNeverLooksFinished) {
  for (const wchar_t* name : {L"001.part", L"002.part"}) WriteAnsi(incoming_ / name, "x");
  std::wstring dir = incoming_.wstring() + L"\\";
  std::replace(dir.begin(), dir.end(), L'\\', L'/');
  WriteAnsi(app_ / L"setting.ini", "[setting]\r\nDownloaddir=" + Narrow(dir) + "\r\nshareTime=0\r\n");
  Start();
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 2; }, 5s));
  HWND list = GetDlgItem(main_, hx::ui::kIdTaskList);
  std::set<std::wstring> paths;
  for (int i = 0; i < 2; ++i) paths.insert(ListViewText(process_.hProcess, list, i, 1));
  EXPECT_EQ(paths, (std::set<std::wstring>{dir + L"001.part", dir + L"002.part"}));

  ASSERT_TRUE(TickAllAndStart(2));

  // 0 sharing minutes: a tick that took the downloads for finished would show the warning within
  // two seconds. Four ticks plus a margin go by.
  ASSERT_TRUE(WaitFor([&] { return ControlText(main_, hx::ui::kIdStatusLabel).ends_with(L">>>>"); }, 10s));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(FindProcessWindow(process_.dwProcessId, hx::ui::kWarningWindowClass, true), nullptr);
  EXPECT_FALSE(fs::exists(app_ / L"poweroff.log"));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdStartStopButton), Say(hx::text::kStopWatching));
  // The estimate and the ticks' indicator, not the sharing's words.
  EXPECT_TRUE(ControlText(main_, hx::ui::kIdStatusLabel).starts_with(Say(hx::text::kEstimateUnknown)))
      << "still watching, not sharing";
}

// setting.ini edited in Notepad and saved as UTF-8 (its default on Windows 10/11): the Chinese
// directory is listed, and 退出 writes the file back as UTF-8 with the user's other lines.
TEST_F(RunningProgram, KeepsTheChineseDirectoryOfASettingIniSavedAsUtf8) {
  const fs::path chinese = root_ / L"电驴临时";
  fs::create_directories(chinese);
  WriteAnsi(chinese / L"001.part", "x");
  const std::wstring dir = chinese.wstring() + L"\\";
  const auto utf8 = [](const std::wstring& text) {
    std::string bytes(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                                                   nullptr, 0, nullptr, nullptr)),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                        static_cast<int>(bytes.size()), nullptr, nullptr);
    return bytes;
  };
  WriteAnsi(app_ / L"setting.ini", utf8(L"; 我的电驴\r\n[setting]\r\nDownloaddir=" + dir + L"\r\nshareTime=45\r\n"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 1; }, 5s));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdFolderEdit), dir);

  Click(hx::ui::kIdExitButton);  // idle: saves and ends
  ASSERT_TRUE(Ended(10s));
  EXPECT_EQ(ReadAll(app_ / L"setting.ini"),
            utf8(L"; 我的电驴\r\n[setting]\r\nDownloaddir=" + dir +
                 L"\r\nshareTime=45\r\nAction=poweroff\r\nCloseClient=1\r\nCloseClientSeconds=60\r\nAllTempDirs=1\r\n"));
}

// The first showing honours how the program was started (a shortcut set to "minimised").
TEST_F(RunningProgram, StartsMinimisedWhenItsStarterSaysSo) {
  WriteAnsi(app_ / L"setting.ini", "[setting]\r\nDownloaddir=" + Narrow(incoming_.wstring() + L"\\") + "\r\n");
  Start(SW_SHOWMINNOACTIVE);
  // (IsIconic does not see another process's window under Wine; the style does.)
  EXPECT_TRUE(GetWindowLongPtrW(main_, GWL_STYLE) & WS_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return ControlText(main_, hx::ui::kIdFolderEdit) == incoming_.wstring() + L"\\"; }, 5s))
      << "the first showing ran all the same: " << Narrow(ControlText(main_, hx::ui::kIdFolderEdit)) << " rows "
      << RowCount();
}

// 最晚 with a ticked download that never finishes: the warning opens 30 seconds before the time
// setting.ini names, says the downloads are unfinished, and ends in the power-off request. The
// program's clock is the system's: the time is the next minute but one when this one is nearly over,
// so that the watch starts before it; the wait stays under two and a half minutes.
TEST_F(RunningProgram, TheDeadlineEndsAWatchOfUnfinishedDownloadsInThePowerOff) {
  WriteAnsi(incoming_ / L"001.part", "x");
  const std::wstring dir = incoming_.wstring() + L"\\";
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const int minutesAhead = now.wSecond < 40 ? 1 : 2;
  const int minuteOfDay = (now.wHour * 60 + now.wMinute + minutesAhead) % (24 * 60);
  char latest[8] = {};
  std::snprintf(latest, sizeof latest, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
  WriteAnsi(app_ / L"setting.ini",
            "[setting]\r\nDownloaddir=" + Narrow(dir) + "\r\nshareTime=0\r\nLatest=" + latest + "\r\n");
  Start();
  ASSERT_TRUE(WaitFor([&] { return RowCount() == 1; }, 5s));
  ASSERT_TRUE(TickAllAndStart(1));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main_, hx::ui::kIdLatestPicker)));
  const std::wstring time(latest, latest + 5);
  HWND warning = nullptr;
  // The warning may open at once (less than 30 seconds to go); until then the status line names the time.
  ASSERT_TRUE(WaitFor([&] {
    warning = FindProcessWindow(process_.dwProcessId, hx::ui::kWarningWindowClass, true);
    return warning != nullptr || ControlText(main_, hx::ui::kIdStatusLabel).find(time) != std::wstring::npos;
  }, 5s)) << "the status line never named " << latest;
  ASSERT_TRUE(WaitFor([&] { return (warning = FindProcessWindow(process_.dwProcessId, hx::ui::kWarningWindowClass, true)); },
                      std::chrono::seconds(60 * minutesAhead + 10)))
      << "no warning before " << latest;
  EXPECT_FALSE(fs::exists(app_ / L"poweroff.log")) << "nothing asked before the warning";
  static const hx::Words words = hx::win::UserWords();
  EXPECT_EQ(ControlText(warning, hx::ui::kIdWarningDeadline), hx::DeadlineWarningWords(1, words));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(warning, hx::ui::kIdWarningDeadline)));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdStartStopButton), Say(hx::text::kStopWatching)) << "still watching under it";

  const fs::path log = app_ / L"poweroff.log";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(log) && !ReadAll(log).empty(); }, 40s)) << "no power-off request";
  EXPECT_EQ(ReadAll(log).substr(0, 31), "ExitWindowsEx flags=12 reason=0");
}

// The whole road with the action stored in setting.ini: finished downloads, 0 sharing minutes, the
// warning naming the action, and the request that ends it as poweroff.log records it.
class RunningProgramWithAction : public RunningProgram {
 protected:
  // Returns the warning window once it shows, or nullptr.
  // `more`: further lines of setting.ini, each ended by "\r\n".
  HWND RunToTheWarning(const char* action, const std::string& more = {}) {
    for (const wchar_t* name : {L"001.part", L"002.part"}) WriteAnsi(incoming_ / name, "x");
    const std::wstring dir = incoming_.wstring() + L"\\";
    WriteAnsi(app_ / L"setting.ini",
              "[setting]\r\nDownloaddir=" + Narrow(dir) + "\r\nshareTime=0\r\nAction=" + action + "\r\n" + more);
    Start();
    if (!WaitFor([&] { return RowCount() == 2; }, 5s)) return nullptr;
    PostMessageW(main_, WM_COMMAND, MAKEWPARAM(hx::ui::kIdMenuTickAll, 0), 0);  // 全部选择
    Click(hx::ui::kIdStartStopButton);
    if (!WaitFor([&] { return ControlText(main_, hx::ui::kIdStartStopButton) == Say(hx::text::kStopWatching); }, 5s))
      return nullptr;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main_, hx::ui::kIdActionChoice))) << "the choice is fixed while watching";
    fs::remove(incoming_ / L"001.part");
    fs::remove(incoming_ / L"002.part");
    HWND warning = nullptr;
    WaitFor([&] { return (warning = FindProcessWindow(process_.dwProcessId, hx::ui::kWarningWindowClass, true)); }, 10s);
    return warning;
  }

  std::string WaitForLog(std::chrono::milliseconds limit = 40s) {
    const fs::path log = app_ / L"poweroff.log";
    if (!WaitFor([&] { return fs::exists(log) && !ReadAll(log).empty(); }, limit)) return {};
    std::this_thread::sleep_for(300ms);  // a second line follows at once
    return ReadAll(log);
  }
};

TEST_F(RunningProgramWithAction, RebootStoredInTheSettingsRestartsWithFlagsSix) {
  HWND warning = RunToTheWarning("reboot");
  ASSERT_NE(warning, nullptr) << "no warning window";
  EXPECT_EQ(ControlText(main_, hx::ui::kIdActionChoice), Say(hx::text::kActionReboot));
  const hx::ActionTexts& texts = hx::TextsFor(hx::PowerAction::Reboot);
  EXPECT_EQ(ControlText(main_, hx::ui::kIdShareAfterLabel), Say(texts.shareLabel));
  EXPECT_EQ(Text(warning), Say(texts.warningCaption));
  EXPECT_EQ(ControlText(warning, hx::ui::kIdWarningText), Say(texts.warningText));
  EXPECT_EQ(ControlText(warning, hx::ui::kIdWarningTimeLeftLabel), Say(texts.warningTimeLeft));

  const std::string log = WaitForLog();
  ASSERT_FALSE(log.empty()) << "no restart request";
  EXPECT_EQ(log.substr(0, 32), "ExitWindowsEx flags=6 reason=0\r\n");
  EXPECT_EQ(log.find("SetSuspendState"), std::string::npos);
}

TEST_F(RunningProgramWithAction, SleepStoredInTheSettingsSuspendsThenTheProgramIsIdleAndShownAgain) {
  HWND warning = RunToTheWarning("sleep");
  ASSERT_NE(warning, nullptr) << "no warning window";
  EXPECT_EQ(ControlText(main_, hx::ui::kIdActionChoice), Say(hx::text::kActionSleep));
  EXPECT_EQ(Text(warning), Say(hx::TextsFor(hx::PowerAction::Sleep).warningCaption));
  EXPECT_EQ(ControlText(warning, hx::ui::kIdWarningText), Say(hx::TextsFor(hx::PowerAction::Sleep).warningText));
  PostMessageW(main_, WM_COMMAND, MAKEWPARAM(hx::ui::kIdHideButton, BN_CLICKED), 0);  // 最小化 while it counts
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(main_); }, 5s));

  const std::string log = WaitForLog();
  ASSERT_FALSE(log.empty()) << "no sleep request";
  EXPECT_EQ(log,
            "SetThreadExecutionState ES_CONTINUOUS\r\n"
            "SetSuspendState hibernate=0 force=0 wakeup=0\r\n")
      << "keep-awake cleared first, then one suspend, no power-off";

  // Awake again: the warning has gone, the main window is back and idle, ready for the next night.
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(warning) && IsWindowVisible(main_); }, 5s));
  EXPECT_EQ(ControlText(main_, hx::ui::kIdStartStopButton), Say(hx::text::kStartWatching));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main_, hx::ui::kIdActionChoice)));
  EXPECT_EQ(ControlText(warning, hx::ui::kIdWarningSeconds), L"30");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(ReadAll(app_ / L"poweroff.log"), log) << "nothing more is asked";

  Click(hx::ui::kIdExitButton);  // Exit keeps the choice
  ASSERT_TRUE(Ended(10s));
  EXPECT_NE(ReadAll(app_ / L"setting.ini").find("Action=sleep"), std::string::npos);
}

// The running eMule (hx_emule_stand_in, which "saves" for 3 s in WM_ENDSESSION) is asked to end at
// the warning's end and has saved and ended before the power-off is requested.
TEST_F(RunningProgramWithAction, TheClientSavesAndEndsBeforeThePowerOff) {
  hx::win::test::EmuleStandIn client({}, root_ / L"client.txt", 3000);
  ASSERT_TRUE(client.Ready());
  ASSERT_NE(RunToTheWarning("poweroff"), nullptr) << "no warning window";

  const std::string log = WaitForLog(60s);
  ASSERT_FALSE(log.empty()) << "no power-off request";
  // Read at the request: what the client did came first.
  EXPECT_EQ(client.Record(), "ready\nWM_QUERYENDSESSION\nWM_ENDSESSION 1\nsaved\n");
  EXPECT_FALSE(client.Running()) << "the power-off was asked while the client still ran";
  EXPECT_EQ(log.substr(0, 31), "ExitWindowsEx flags=12 reason=0");
}

// A client that agrees but never ends holds the power-off up for CloseClientSeconds only (the
// default 60 would outlast the wait for the request); it is asked once.
TEST_F(RunningProgramWithAction, AClientThatNeverEndsHoldsThePowerOffForTheBoundOnly) {
  hx::win::test::EmuleStandIn client({L"--ignore"}, root_ / L"client.txt", 0);
  ASSERT_TRUE(client.Ready());
  ASSERT_NE(RunToTheWarning("poweroff", "CloseClientSeconds=5\r\n"), nullptr) << "no warning window";

  const std::string log = WaitForLog(60s);
  ASSERT_FALSE(log.empty()) << "no power-off request after the bound";
  EXPECT_EQ(client.Record(), "ready\nWM_QUERYENDSESSION\nWM_ENDSESSION 1\n");
  EXPECT_TRUE(client.Running());
  EXPECT_EQ(log.substr(0, 31), "ExitWindowsEx flags=12 reason=0");
}

// A sleep keeps the client running: it is asked nothing.
TEST_F(RunningProgramWithAction, SleepLeavesTheClientRunning) {
  hx::win::test::EmuleStandIn client({}, root_ / L"client.txt", 0);
  ASSERT_TRUE(client.Ready());
  ASSERT_NE(RunToTheWarning("sleep"), nullptr) << "no warning window";

  const std::string log = WaitForLog();
  ASSERT_NE(log.find("SetSuspendState"), std::string::npos) << log;
  EXPECT_EQ(client.Record(), "ready\n") << "asked before the sleep";
  EXPECT_TRUE(client.Running());
}

}  // namespace
