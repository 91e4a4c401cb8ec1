// The two windows in-process: their handlers called directly, with recording dialogs and a power-off
// interface that only records (never the real one), on a temporary download folder with the real
// directory search, file probe and profile functions.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/client_closer.h"
#include "core/deadline.h"
#include "core/error.h"
#include "core/live_link.h"
#include "core/monitor.h"
#include "core/part_met.h"
#include "core/power.h"
#include "core/power_action.h"
#include "core/progress_refresh.h"
#include "core/texts.h"
#include "core/vanished_evidence.h"
#include "core/watch_controller.h"
#include "core/wording.h"
#include "platform/dialogs_win.h"
#include "platform/dpi_win.h"
#include "platform/evidence_win.h"
#include "platform/files_win.h"
#include "platform/part_met_win.h"
#include "platform/power_win.h"
#include "platform/profile_win.h"
#include "settings/settings.h"
#include "tests/common/road_fakes.h"
#include "tests/native/part_met_files.h"
#include "tests/native/sync_fakes.h"
#include "tests/win/fakes_win.h"
#include "tests/win/test_util_win.h"
#include "ui/control_ids.h"
#include "ui/main_window_win.h"
#include "ui/warning_window_win.h"

namespace fs = std::filesystem;
using namespace hx;
// The fixtures are named after the windows they test; the windows themselves are ui::MainWindow and
// ui::WarningWindow.
using enum hx::ui::MainControlId;
using enum hx::ui::MenuCommandId;
using enum hx::ui::TimerId;
using enum hx::ui::WarningControlId;
using hx::ui::kTrayOwnerClass;

namespace {

// ---- fakes ----

struct Box {
  std::wstring kind;  // info, error, ask, folder
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  const auto narrow = [](const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
    return s;
  };
  return out << narrow(box.kind) << "(" << narrow(box.text) << " | " << narrow(box.caption) << ")";
}

// Records every box; answers from a script. `whileOpen` runs inside each box, as the message loop
// would run timer ticks under a real modal box.
class FakeDialogs final : public win::Dialogs {
 public:
  std::vector<Box> shown;
  bool answerYes = false;
  std::optional<std::wstring> folder;
  std::function<void()> whileOpen;

  void Information(HWND owner, const std::wstring& text) override { Record(L"info", owner, text, text::kAppTitle); }
  void Error(HWND owner, std::wstring_view message) override {
    Record(L"error", owner, std::wstring(message), text::kAppTitle);
  }
  bool AskYesNo(HWND owner, const wchar_t* text, const wchar_t* caption) override {
    Record(L"ask", owner, text, caption);
    return answerYes;
  }
  std::optional<std::wstring> ChooseFolder(HWND owner, const wchar_t* title) override {
    Record(L"folder", owner, title, L"");
    return folder;
  }

 private:
  void Record(const wchar_t* kind, HWND owner, std::wstring text, std::wstring caption) {
    shown.push_back({kind, owner, std::move(text), std::move(caption)});
    if (whileOpen) whileOpen();
  }
};

// The program's power control over Windows calls that are only recorded.
struct FakePower {
  win::fakes::FakePowerCalls calls;
  win::WinPowerControl control{calls};
};

using fakes::Gate;

// Polls `done` for up to five seconds, handling the window's messages meanwhile.
bool WaitWhilePumping(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
      PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

// The real file probe behind a gate: a closed gate is a share whose server went away.
class GatedProbe final : public FileProbe {
 public:
  Gate gate;
  std::atomic<int> calls{0};
  std::atomic<int> returned{0};

  ProbeResult Probe(const std::wstring& path) override {
    ++calls;
    gate.Pass();
    const ProbeResult result = real_.Probe(path);
    ++returned;
    return result;
  }

 private:
  win::WinFileProbe real_;
};

// The real directory search, with a hook that runs before each entry is read (on the thread that
// lists) and a gate that entry must pass.
class HookedSearcher final : public DirectorySearcher {
 public:
  std::function<void(int entry)> beforeEntry;
  Gate gate;
  std::atomic<int> searches{0};
  std::atomic<int> finished{0};

  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override {
    ++searches;
    std::unique_ptr<DirectorySearch> search = real_.Open(mask);
    if (!search) {
      ++finished;
      return search;
    }
    return std::make_unique<Hooked>(std::move(search), *this);
  }

 private:
  class Hooked final : public DirectorySearch {
   public:
    Hooked(std::unique_ptr<DirectorySearch> inner, HookedSearcher& owner) : inner_(std::move(inner)), owner_(owner) {}
    ~Hooked() override { ++owner_.finished; }
    bool Next(FoundEntry& entry) override {
      if (owner_.beforeEntry) owner_.beforeEntry(entries_);
      ++entries_;
      owner_.gate.Pass();
      return inner_->Next(entry);
    }

   private:
    std::unique_ptr<DirectorySearch> inner_;
    HookedSearcher& owner_;
    int entries_ = 0;
  };

  win::WinDirectorySearcher real_;
};

using fakes::FakeWallClock;

// 10 March 2026 at hh:mm:ss.
WallTime At(int hour, int minute, int second = 0) {
  using namespace std::chrono;
  return sys_days{year{2026} / 3 / 10} + hours(hour) + minutes(minute) + seconds(second);
}

using fakes::ScriptedCloser;

// The texts of the balloons the tray icon asked the shell for; every other call succeeds.
struct RecordedBalloons {
  std::shared_ptr<std::vector<std::wstring>> texts = std::make_shared<std::vector<std::wstring>>();
  win::TrayIcon::ShellNotify Notify() const {
    return [texts = texts](DWORD message, NOTIFYICONDATAW& data) {
      if (message == NIM_MODIFY && (data.uFlags & NIF_INFO) != 0) texts->push_back(data.szInfo);
      return TRUE;
    };
  }
};

// ---- helpers ----

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

SIZE ClientSize(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return {r.right - r.left, r.bottom - r.top};
}

RECT RectInParent(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Takes a WM_QUIT that a handler posted; true when there was one.
bool TakeQuit() {
  MSG message{};
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// Handles the messages waiting in the queue, as the message loop would.
void Pump() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void WriteFile(const fs::path& file) { std::ofstream(file, std::ios::binary) << "x"; }
void WriteMet(const fs::path& file, const hx::testing::Bytes& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using hx::win::test::FreshTempFolder;

// The program's objects, wired as the program wires them: the controller, then the warning window,
// then the main window, which becomes the controller's view. They go in the opposite order.
struct Program {
  Program(win::Dialogs& dialogs, WatchController::Services services, win::TrayIcon::ShellNotify trayNotify = {})
      : controller(std::move(services), jobsDone),
        warning({dialogs, controller}),
        main({dialogs, controller, warning, jobsDone, std::move(trayNotify)}) {}

  ui::JobsDoneMessage jobsDone;
  WatchController controller;
  ui::WarningWindow warning;
  ui::MainWindow main;
};

// Picks an item of the choice as the user would: the selection moves, then CBN_SELCHANGE.
void Choose(const ui::MainWindow& form, int index) {
  HWND choice = form.Control(kIdActionChoice);
  SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(kIdActionChoice, CBN_SELCHANGE), reinterpret_cast<LPARAM>(choice));
}

int Chosen(const ui::MainWindow& form) {
  return static_cast<int>(SendMessageW(form.Control(kIdActionChoice), CB_GETCURSEL, 0, 0));
}

// Both windows over a temporary download folder holding 001.part (with its .part.met) and 002.part.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = FreshTempFolder(L"hx-ui-");
    incoming_ = root_ / L"incoming";
    fs::create_directories(incoming_);
    for (const wchar_t* name : {L"001.part", L"001.part.met", L"002.part"}) WriteFile(incoming_ / name);
    fs::create_directories(incoming_ / L"x.part");
    settingsFile_ = (root_ / L"setting.ini").wstring();
    settings_.emplace(profile_, settingsFile_);
    Build(PowerAvailability{}, fakes::Borrowed(partMets_));
  }

  void TearDown() override {
    // Stuck jobs are let go and allowed to finish before the fakes they use are destroyed.
    probe_.gate.Open();
    searcher_.gate.Open();
    if (app_) {
      EXPECT_TRUE(WaitWhilePumping([&] { return app_->controller.JobsRunning() == 0; }));
    }
    app_.reset();
    EXPECT_TRUE(WaitWhilePumping([&] {
      return probe_.calls == probe_.returned && searcher_.searches == searcher_.finished;
    }));
    TakeQuit();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The program again (the one before goes first), offering `availability`; rows are described from
  // `partMets` (none: not at all).
  void Build(PowerAvailability availability, std::shared_ptr<PartMetSource> partMets = nullptr,
             std::chrono::milliseconds progressInterval = kProgressRefreshInterval) {
    app_.reset();
    app_ = MakeProgram(availability, std::move(partMets), progressInterval);
  }
  std::unique_ptr<Program> MakeProgram(PowerAvailability availability, std::shared_ptr<PartMetSource> partMets = nullptr,
                                       std::chrono::milliseconds progressInterval = kProgressRefreshInterval) {
    WindowWork::Sources sources{fakes::Borrowed(searcher_), fakes::Borrowed(probe_), std::move(partMets), win::AnsiToWide,
                                nullptr};
    sources.link = link_;
    sources.evidence = evidence_;
    WatchController::Services services{std::move(sources), *settings_, power_.control, keepAwake_, availability,
                                       PathStyle::Windows, {}, progressInterval, linkInterval_};
    services.clock = clock_;
    services.closeClient = closer_;
    return std::make_unique<Program>(dialogs_, std::move(services), trayNotify_);
  }

  // Handles the window's messages until no job of the window is out (its results delivered).
  // The rows' details follow the listing; they are waited for too.
  void Settle() {
    ASSERT_TRUE(WaitWhilePumping([&] { return !app_->controller.WorkPending() && !app_->controller.DetailsPending(); }))
        << "a job never came back";
  }
  // The commands that hand work to another thread, and the wait for their results.
  void Refresh() {
    app_->main.OnRefreshClicked();
    Settle();
  }
  void StartStop() {
    app_->main.OnStartStopClicked();
    Settle();
  }
  void Tick() {
    app_->main.OnWatchTimer();
    Settle();
  }

  std::wstring Dir() const { return incoming_.wstring() + L"\\"; }
  HWND Control(int id) const { return app_->main.Control(id); }
  std::wstring Text(int id) const { return app_->main.Text(id); }

  void WriteIni(const wchar_t* key, const std::wstring& value) {
    ASSERT_TRUE(WritePrivateProfileStringW(L"setting", key, value.c_str(), settingsFile_.c_str()));
  }
  std::wstring ReadIni(const wchar_t* key) const {
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(L"setting", key, L"<none>", value, 1024, settingsFile_.c_str());
    return value;
  }

  // setting.ini names the download folder; the window is shown.
  void ShowConfigured(const std::wstring& minutes = L"45") {
    WriteIni(L"Downloaddir", Dir());
    WriteIni(L"shareTime", minutes);
    app_->main.OnShown();
    Settle();
  }

  // Rows as the list view shows them: name, full path, ticked.
  struct Row {
    std::wstring name;
    std::wstring path;
    bool ticked;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> Rows() const {
    HWND list = Control(kIdTaskList);
    std::vector<Row> rows;
    const int count = ListView_GetItemCount(list);
    for (int i = 0; i < count; ++i) {
      wchar_t name[MAX_PATH] = {}, path[MAX_PATH] = {};
      ListView_GetItemText(list, i, 0, name, MAX_PATH);
      ListView_GetItemText(list, i, 1, path, MAX_PATH);
      const UINT state = ListView_GetItemState(list, i, LVIS_STATEIMAGEMASK);
      EXPECT_TRUE(state == INDEXTOSTATEIMAGEMASK(1) || state == INDEXTOSTATEIMAGEMASK(2)) << "row " << i;
      rows.push_back({name, path, state == INDEXTOSTATEIMAGEMASK(2)});
    }
    return rows;
  }
  std::vector<bool> Ticks() const {
    std::vector<bool> ticks;
    for (const Row& row : Rows()) ticks.push_back(row.ticked);
    return ticks;
  }
  int RowOf(const wchar_t* name) const {
    const std::vector<Row> rows = Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  // What Start/stop changes on the controls.
  struct Controls {
    std::wstring startStop;
    bool inputsEnabled[4];  // task list, minutes, refresh, browse
    bool watchTimer;
    bool shareTimer;
    std::wstring status;
  };
  void ExpectControls(const Controls& expected) const {
    EXPECT_EQ(Text(kIdStartStopButton), expected.startStop);
    const int ids[] = {kIdTaskList, kIdMinutesEdit, kIdRefreshButton, kIdBrowseButton};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(IsWindowEnabled(Control(ids[i])) != FALSE, expected.inputsEnabled[i]) << ids[i];
    // 最晚 and the client's close are inputs like the minutes.
    for (const int id : {kIdLatestPicker, kIdCloseClientCheck}) {
      EXPECT_EQ(IsWindowEnabled(Control(id)) != FALSE, expected.inputsEnabled[1]) << id;
    }
    EXPECT_EQ(app_->main.TimerRunning(kTimerMonitor), expected.watchTimer);
    EXPECT_EQ(app_->main.TimerRunning(kTimerShare), expected.shareTimer);
    EXPECT_EQ(Text(kIdStatusLabel), expected.status);
  }
  static Controls Idle(std::wstring status = L"") {
    return {text::kStartWatching, {true, true, true, true}, false, false, std::move(status)};
  }

  // Sends the list's click notification for the point, as a mouse click on the list would.
  void ClickList(POINT at, UINT code = NM_CLICK) {
    HWND list = Control(kIdTaskList);
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = kIdTaskList;
    click.hdr.code = code;
    LVHITTESTINFO hit{};
    hit.pt = at;
    click.iItem = ListView_HitTest(list, &hit);
    click.ptAction = at;
    SendMessageW(app_->main.Handle(), WM_NOTIFY, kIdTaskList, reinterpret_cast<LPARAM>(&click));
  }
  // A point of the row where the list view reports its check box (nullopt when it has none).
  std::optional<POINT> CheckBoxOf(int row) const {
    HWND list = Control(kIdTaskList);
    RECT bounds{};
    if (!ListView_GetItemRect(list, row, &bounds, LVIR_BOUNDS)) return std::nullopt;
    for (int x = bounds.left; x < bounds.right; ++x) {
      LVHITTESTINFO hit{};
      hit.pt = {x, (bounds.top + bounds.bottom) / 2};
      if (ListView_HitTest(list, &hit) == row && (hit.flags & LVHT_ONITEMSTATEICON)) return hit.pt;
    }
    return std::nullopt;
  }

  // A night's run to its end with 0 minutes of sharing: the downloads are listed, ticked, watched
  // until they are gone, and the first sharing tick hands over to the warning, counting towards
  // `action`.
  void ReachWarning(PowerAction action = PowerAction::PowerOff) {
    for (const wchar_t* name : {L"001.part", L"002.part"}) WriteFile(incoming_ / name);
    app_->main.SetText(kIdFolderEdit, Dir());
    app_->main.SetText(kIdMinutesEdit, L"0");
    Refresh();
    Choose(app_->main, static_cast<int>(action));
    app_->main.OnTickAllChosen();
    StartStop();
    ASSERT_EQ(app_->controller.State(), MonitorState::Watching);
    fs::remove(incoming_ / L"001.part");
    fs::remove(incoming_ / L"002.part");
    Tick();
    ASSERT_EQ(app_->controller.State(), MonitorState::Sharing);
    app_->main.OnShareTimer();
    ASSERT_TRUE(app_->controller.WarningCounting());
    ASSERT_EQ(app_->controller.WarningAction(), action);
  }

  fs::path root_, incoming_;
  std::wstring settingsFile_;
  FakeDialogs dialogs_;
  FakePower power_;
  win::SystemRequiredKeepAwake keepAwake_;
  HookedSearcher searcher_;
  GatedProbe probe_;
  win::WinProfileStore profile_;
  win::WinPartMetSource partMets_;
  std::optional<ProfileSettingsStore> settings_;
  // What the next Build gives the program besides the files: the client's live word, the evidence
  // of what became of a vanished download, and how often the link may be asked.
  std::shared_ptr<LiveLink> link_;
  std::shared_ptr<EvidenceSource> evidence_;
  std::chrono::milliseconds linkInterval_ = kLinkInterval;
  // The clock 最晚 is measured by (none: the computer's), the client's closer (none: no close) and
  // the tray icon's shell (none: the real one).
  WallClock* clock_ = nullptr;
  ClientCloser* closer_ = nullptr;
  win::TrayIcon::ShellNotify trayNotify_;
  std::unique_ptr<Program> app_;
};

// ======================= the shutdown warning =======================
// The countdown's decisions are the controller's; here the window: its looks, its texts, its timer
// and its ways to cancel reaching the controller, and what it shows of the count.

class WarningWindow : public Windows {
 protected:
  std::wstring Seconds() const { return app_->warning.Text(kIdWarningSeconds); }
  // The window's timer, as the system sends it.
  void TickWarning(int times) {
    for (int i = 0; i < times; ++i) SendMessageW(app_->warning.Handle(), WM_TIMER, kTimerWarning, 0);
  }
};

TEST_F(WarningWindow, LooksAsDesignedAndStartsHidden) {
  const ui::WarningWindow& form = app_->warning;
  HWND hwnd = form.Handle();
  EXPECT_EQ(WindowText(hwnd), text::kWarningCaption);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "a fixed dialog frame";

  const UINT dpi = form.Dpi();
  const SIZE client = ClientSize(hwnd);
  EXPECT_EQ(client.cx, win::Scale(358, dpi));
  EXPECT_EQ(client.cy, win::Scale(88, dpi)) << "no line under the countdown: the original size";

  const struct {
    int id;
    const wchar_t* text;
  } texts[] = {
      {kIdWarningText, text::kWarningText}, {kIdWarningTimeLeftLabel, text::kWarningTimeLeft},
      {kIdWarningSeconds, L"30"},           {kIdWarningSecondsUnit, text::kWarningSeconds},
      {IDCANCEL, text::kWarningCancel},
  };
  for (const auto& t : texts) EXPECT_EQ(WindowText(GetDlgItem(hwnd, t.id)), t.text) << t.id;
  const RECT cancel = RectInParent(GetDlgItem(hwnd, IDCANCEL));
  EXPECT_EQ(cancel.left, win::Scale(248, dpi));
  EXPECT_EQ(cancel.top, win::Scale(43, dpi));
  for (const int line : {kIdWarningOutcome, kIdWarningDeadline, kIdWarningClientClose}) {
    EXPECT_FALSE(GetWindowLongPtrW(GetDlgItem(hwnd, line), GWL_STYLE) & WS_VISIBLE) << line << ": nothing to say yet";
  }
}

// The lines under the countdown (why 最晚 opened it, what became of the downloads, the client's
// close): each one shown stands under the one before, and the window is one line higher for each;
// without any it keeps its original size, at every DPI.
TEST_F(WarningWindow, KeepsItsOriginalSizeWithoutALineAndGrowsByEachLineShown) {
  HWND hwnd = app_->warning.Handle();
  const struct {
    const char* lines;
    std::optional<CompletionOutcome> outcome;
    std::optional<std::size_t> unfinished;
    ClientClose close;
    std::vector<std::pair<int, std::wstring>> shown;  // in their order, top to bottom
    int height96;
  } cases[] = {
      {"none", std::nullopt, std::nullopt, ClientClose::None, {}, 88},
      {"the outcome", CompletionOutcome{3, 1, 0}, std::nullopt, ClientClose::None,
       {{kIdWarningOutcome, L"3 个任务已完成，1 个已取消"}}, 100},
      {"the deadline's", std::nullopt, 2, ClientClose::None, {{kIdWarningDeadline, L"已到最晚时间，2 个下载尚未完成"}}, 100},
      {"the deadline while sharing: none", std::nullopt, 0, ClientClose::None, {}, 88},
      {"the client's close", std::nullopt, std::nullopt, ClientClose::Closing, {{kIdWarningClientClose, L"正在关闭电驴…"}}, 100},
      {"the deadline's and the close's", std::nullopt, 1, ClientClose::NotClosedInTime,
       {{kIdWarningDeadline, L"已到最晚时间，1 个下载尚未完成"}, {kIdWarningClientClose, L"电驴未能及时关闭"}}, 118},
      {"the outcome and the close's", CompletionOutcome{0, 0, 2}, std::nullopt, ClientClose::NoClient,
       {{kIdWarningOutcome, L"2 个任务已消失"}, {kIdWarningClientClose, L"没有找到正在运行的电驴，无需关闭"}}, 118},
  };
  for (const UINT dpi : {app_->warning.Dpi(), 144u}) {
    if (dpi != app_->warning.Dpi()) {
      RECT suggested{0, 0, win::Scale(358, dpi), win::Scale(88, dpi)};
      AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
      SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      ASSERT_EQ(app_->warning.Dpi(), dpi);
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << dpi << " DPI, " << c.lines);
      app_->warning.ShowWarning(PowerAction::PowerOff, 30, c.outcome, c.unfinished);
      ControlsState controls;
      controls.clientClose = c.close;
      app_->main.ControlsChanged(controls);
      const SIZE client = ClientSize(hwnd);
      EXPECT_EQ(client.cx, win::Scale(358, dpi));
      EXPECT_EQ(client.cy, win::Scale(c.height96, dpi));
      LONG above = RectInParent(GetDlgItem(hwnd, IDCANCEL)).bottom;
      for (const auto& [id, words] : c.shown) {
        HWND line = GetDlgItem(hwnd, id);
        EXPECT_TRUE(IsWindowVisible(line)) << id;
        EXPECT_EQ(WindowText(line), words) << id;
        const RECT r = RectInParent(line);
        EXPECT_GE(r.top, above) << id << " stands under the line before it";
        EXPECT_LE(r.bottom, client.cy) << id;
        above = r.bottom;
      }
      for (const int id : {kIdWarningOutcome, kIdWarningDeadline, kIdWarningClientClose}) {
        const bool listed = std::any_of(c.shown.begin(), c.shown.end(), [&](const auto& line) { return line.first == id; });
        if (!listed) {
          EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, id))) << id;
        }
      }
      app_->main.ControlsChanged(ControlsState{});
      app_->warning.CloseWarning(30);
    }
    EXPECT_EQ(ClientSize(hwnd).cy, win::Scale(88, dpi)) << "every line gone: the original size again";
  }
}

// What became of the downloads: on its own line under the countdown's row, when the warning opens
// or later; hidden while it is not known, and a night's outcome does not stay for the next.
TEST_F(WarningWindow, ShowsWhatBecameOfTheDownloadsUnderTheCountdown) {
  ASSERT_NO_FATAL_FAILURE(ReachWarning());  // no client configuration to look in
  HWND hwnd = app_->warning.Handle();
  HWND line = GetDlgItem(hwnd, kIdWarningOutcome);
  EXPECT_FALSE(IsWindowVisible(line));

  app_->warning.ShowWarningOutcome(CompletionOutcome{3, 1, 0});
  EXPECT_TRUE(IsWindowVisible(line));
  EXPECT_EQ(WindowText(line), L"3 个任务已完成，1 个已取消");
  const RECT r = RectInParent(line);
  EXPECT_GE(r.top, RectInParent(GetDlgItem(hwnd, IDCANCEL)).bottom);
  EXPECT_LE(r.bottom, ClientSize(hwnd).cy);

  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  ASSERT_FALSE(IsWindowVisible(hwnd));
  app_->warning.ShowWarning(PowerAction::Reboot, 30, CompletionOutcome{0, 0, 2}, std::nullopt);
  EXPECT_EQ(WindowText(line), L"2 个任务已消失");
  EXPECT_TRUE(IsWindowVisible(line));
  app_->warning.CloseWarning(30);
  app_->warning.ShowWarning(PowerAction::Reboot, 30, std::nullopt, std::nullopt);
  EXPECT_FALSE(IsWindowVisible(line));
  app_->warning.CloseWarning(30);
}

// At "0" of a power-off the client is asked to close: the warning's last line says so while it
// closes and what came of it after; one that does not close in time is also told by the tray, and
// the action goes ahead. A cancel during the wait takes the line away.
TEST_F(WarningWindow, TheClientsCloseIsItsLastLineAndALateOneATrayBalloon) {
  ScriptedCloser closer;
  RecordedBalloons balloons;
  closer_ = &closer;
  trayNotify_ = balloons.Notify();
  Build(PowerAvailability{});
  HWND hwnd = app_->warning.Handle();
  HWND line = GetDlgItem(hwnd, kIdWarningClientClose);
  const struct {
    const char* client;
    bool closes;    // it ends after a few seconds; otherwise never
    bool cancel;    // 取消 while it closes
    const wchar_t* after;  // the line once the wait is over; nullptr: hidden
    bool balloon;
  } cases[] = {
      {"closes in time", true, false, L"电驴已关闭", false},
      {"hangs", false, false, L"电驴未能及时关闭", true},
      {"cancelled while closing", false, true, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    closer = ScriptedCloser{};
    balloons.texts->clear();
    power_.calls.exitRequests.clear();
    ASSERT_NO_FATAL_FAILURE(ReachWarning());
    TickWarning(31);
    ASSERT_EQ(closer.started.size(), 1u);
    EXPECT_TRUE(power_.calls.exitRequests.empty()) << "the action waits for the client";
    EXPECT_TRUE(IsWindowVisible(line));
    EXPECT_EQ(WindowText(line), L"正在关闭电驴…");
    EXPECT_EQ(ClientSize(hwnd).cy, win::Scale(100, app_->warning.Dpi()));
    TickWarning(3);
    EXPECT_TRUE(power_.calls.exitRequests.empty());
    if (c.cancel) {
      SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      EXPECT_EQ(closer.abandoned, 1);
      EXPECT_FALSE(IsWindowVisible(hwnd));
      EXPECT_FALSE(GetWindowLongPtrW(line, GWL_STYLE) & WS_VISIBLE);
      EXPECT_EQ(ClientSize(hwnd).cy, win::Scale(88, app_->warning.Dpi()));
    } else {
      closer.finished = c.closes;
      for (int second = 0; second < 120 && power_.calls.exitRequests.empty(); ++second) TickWarning(1);
      ASSERT_EQ(power_.calls.exitRequests.size(), 1u) << "the action comes after the client, or after the bound";
      EXPECT_TRUE(IsWindowVisible(line)) << "it stays while the system goes down";
      EXPECT_EQ(WindowText(line), c.after);
    }
    EXPECT_EQ(std::count(balloons.texts->begin(), balloons.texts->end(), L"电驴未能及时关闭"), c.balloon ? 1 : 0);
    if (IsWindowVisible(hwnd)) app_->warning.OnCancelClicked();
  }
}

// The check box is read when the warning opens: unticked during the client's save, it brings no
// request before the save ends. A client that refuses is told at once, by the line and the tray.
TEST_F(WarningWindow, UntickingTheCloseDuringTheSaveWaitsForItAndARefusalIsToldAtOnce) {
  ScriptedCloser closer;
  RecordedBalloons balloons;
  closer_ = &closer;
  trayNotify_ = balloons.Notify();
  Build(PowerAvailability{});
  HWND line = GetDlgItem(app_->warning.Handle(), kIdWarningClientClose);
  ASSERT_NO_FATAL_FAILURE(ReachWarning());
  TickWarning(31);
  ASSERT_EQ(closer.started.size(), 1u);
  HWND check = app_->main.Control(kIdCloseClientCheck);
  ASSERT_TRUE(IsWindowEnabled(check)) << "idle again: the check box may be clicked";
  SendMessageW(check, BM_CLICK, 0, 0);
  ASSERT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  TickWarning(5);
  EXPECT_TRUE(power_.calls.exitRequests.empty()) << "the save under way is not cut short";
  EXPECT_EQ(WindowText(line), L"正在关闭电驴…");
  closer.finished = true;
  TickWarning(1);
  EXPECT_EQ(power_.calls.exitRequests.size(), 1u);
  app_->warning.OnCancelClicked();

  // The next warning takes the check box as it now stands; ticked again, a refusal ends the wait.
  SendMessageW(check, BM_CLICK, 0, 0);
  closer = ScriptedCloser{};
  closer.result = ClientCloser::Outcome::Refused;
  power_.calls.exitRequests.clear();
  ASSERT_NO_FATAL_FAILURE(ReachWarning());
  TickWarning(31);
  ASSERT_EQ(closer.started.size(), 1u);
  closer.finished = true;  // the client said no
  TickWarning(1);
  EXPECT_EQ(power_.calls.exitRequests.size(), 1u) << "a refusal is not waited for";
  EXPECT_EQ(WindowText(line), L"电驴拒绝关闭");
  EXPECT_EQ(std::count(balloons.texts->begin(), balloons.texts->end(), L"电驴拒绝关闭"), 1);
  app_->warning.OnCancelClicked();
}

TEST_F(WarningWindow, AsksForThePowerOffOnTheThirtyFirstTickAndAgainEachSecond) {
  ASSERT_NO_FATAL_FAILURE(ReachWarning());
  EXPECT_TRUE(IsWindowVisible(app_->warning.Handle()));
  EXPECT_TRUE(app_->warning.TimerRunning(kTimerWarning));
  EXPECT_EQ(Seconds(), L"30");
  for (int left = 29; left >= 0; --left) {
    TickWarning(1);
    ASSERT_EQ(Seconds(), std::to_wstring(left));
  }
  EXPECT_TRUE(power_.calls.exitRequests.empty()) << "30 ticks only count down";

  TickWarning(1);
  ASSERT_EQ(power_.calls.exitRequests.size(), 1u);
  EXPECT_EQ(power_.calls.exitRequests[0], (std::pair<UINT, DWORD>{12, 0}));
  EXPECT_EQ(Seconds(), L"0");
  EXPECT_TRUE(IsWindowVisible(app_->warning.Handle())) << "the window stays while the system goes down";
  EXPECT_TRUE(app_->warning.TimerRunning(kTimerWarning));

  TickWarning(1);  // the system did not go down: ask again
  EXPECT_EQ(power_.calls.exitRequests.size(), 2u);
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(WarningWindow, EscCancelAndCloseBoxStopTheCountAndRestoreThirty) {
  HWND hwnd = app_->warning.Handle();
  const struct {
    const char* way;
    std::function<void()> cancel;
  } ways[] = {
      {"Esc",
       [&] {
         MSG key{};
         key.hwnd = GetDlgItem(hwnd, IDCANCEL);
         key.message = WM_KEYDOWN;
         key.wParam = VK_ESCAPE;
         key.lParam = 1;
         EXPECT_TRUE(IsDialogMessageW(hwnd, &key));
       }},
      {"取消", [&] { SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL))); }},
      {"close box", [&] { SendMessageW(hwnd, WM_CLOSE, 0, 0); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    ASSERT_NO_FATAL_FAILURE(ReachWarning());
    TickWarning(18);
    ASSERT_EQ(Seconds(), L"12");
    way.cancel();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(app_->controller.WarningCounting());
    EXPECT_FALSE(app_->warning.TimerRunning(kTimerWarning));
    EXPECT_EQ(Seconds(), L"30");
    TickWarning(40);  // late ticks change nothing
    EXPECT_EQ(Seconds(), L"30");
    EXPECT_FALSE(IsWindowVisible(hwnd));
  }
  ASSERT_NO_FATAL_FAILURE(ReachWarning());  // shown again later: from the start
  EXPECT_EQ(Seconds(), L"30");
  TickWarning(1);
  EXPECT_EQ(Seconds(), L"29");
  EXPECT_TRUE(power_.calls.exitRequests.empty());
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(WarningWindow, FailedPowerOffIsToldOnceAndClosesTheWindow) {
  power_.calls.openOk = false;
  ASSERT_NO_FATAL_FAILURE(ReachWarning());
  dialogs_.whileOpen = [&] { TickWarning(3); };  // ticks that fall due under the box
  TickWarning(31);

  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0], (Box{L"info", app_->warning.Handle(), text::kPowerOffFailed, text::kAppTitle}))
      << "the warning that asked tells it";
  EXPECT_EQ(power_.calls.exitRequests.size(), 1u) << "one request, no second attempt";
  EXPECT_FALSE(IsWindowVisible(app_->warning.Handle()));
  EXPECT_FALSE(app_->controller.WarningCounting());
  EXPECT_FALSE(app_->warning.TimerRunning(kTimerWarning));
  EXPECT_EQ(Seconds(), L"30");

  TickWarning(40);
  EXPECT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(power_.calls.exitRequests.size(), 1u);
}

// Shown again while it counts (brought to the front), the window keeps the texts it shows and takes
// the count it is given.
TEST_F(WarningWindow, ShowingAgainWhileCountingKeepsTheCount) {
  ASSERT_NO_FATAL_FAILURE(ReachWarning(PowerAction::Reboot));
  TickWarning(5);
  ASSERT_EQ(Seconds(), L"25");
  app_->warning.ShowWarning(PowerAction::PowerOff, app_->controller.WarningSeconds(), std::nullopt, std::nullopt);
  EXPECT_EQ(Seconds(), L"25");
  EXPECT_TRUE(IsWindowVisible(app_->warning.Handle()));
  EXPECT_EQ(WindowText(app_->warning.Handle()), L"重启");
  EXPECT_EQ(app_->warning.Text(kIdWarningText), L"电驴任务已经下载完成，即将重启计算机，请保存未存盘文件");
  TickWarning(1);
  EXPECT_EQ(Seconds(), L"24");
}

// ======================= the main window =======================

class MainWindow : public Windows {};

TEST_F(MainWindow, LooksAsDesigned) {
  HWND hwnd = app_->main.Handle();
  EXPECT_EQ(WindowText(hwnd), text::kMainCaption);
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX)) << "a fixed dialog frame";
  EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  EXPECT_FALSE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  const UINT dpi = app_->main.Dpi();
  const SIZE client = ClientSize(hwnd);
  EXPECT_EQ(client.cx, win::Scale(379, dpi));
  EXPECT_EQ(client.cy, win::Scale(418, dpi));

  const struct {
    int id;
    const wchar_t* text;
  } controls[] = {
      {kIdMainGroup, L""},
      {kIdFolderPrompt, text::kDirPrompt},
      {kIdFolderEdit, L""},
      {kIdBrowseButton, text::kBrowse},
      {kIdTasksPrompt, text::kTasksPrompt},
      {kIdTaskList, L""},
      {kIdShareBeforeLabel, text::kShareBefore},
      {kIdMinutesEdit, L"30"},
      {kIdShareAfterLabel, text::kShareAfter},
      {kIdRefreshButton, text::kRefresh},
      {kIdStartStopButton, text::kStartWatching},
      {kIdHideButton, text::kHide},
      {kIdExitButton, text::kExit},
      {kIdStatusLabel, L""},
      {kIdContactLabel, text::kContact},
      {kIdActionLabel, text::kActionChoice},
      {kIdActionChoice, text::kActionPowerOff},
      {kIdLatestLabel, text::kLatestBefore},
      {kIdLatestAfterLabel, L"关机（即使下载未完成）"},
      {kIdCloseClientCheck, text::kCloseClientCheck},
  };
  for (const auto& c : controls) {
    HWND control = GetDlgItem(hwnd, c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(GetParent(control), hwnd) << c.id << ": notifications must reach the window";
    EXPECT_EQ(WindowText(control), c.text) << c.id;
  }
  EXPECT_EQ(GetWindow(Control(kIdMainGroup), GW_HWNDNEXT), nullptr)
      << "the group box lies under the controls it frames";

  // Tab order.
  const int order[] = {kIdFolderEdit,   kIdBrowseButton,     kIdRefreshButton, kIdStartStopButton,
                       kIdTaskList,     kIdMinutesEdit,      kIdActionChoice,  kIdLatestPicker,
                       kIdCloseClientCheck, kIdExitButton,   kIdHideButton,    kIdFolderEdit};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_EQ(GetNextDlgTabItem(hwnd, Control(order[i]), FALSE), Control(order[i + 1])) << "after " << order[i];
  }

  // The task list: report view, owner data, check boxes, grid lines, whole rows, no label editing.
  HWND list = Control(kIdTaskList);
  const LONG_PTR listStyle = GetWindowLongPtrW(list, GWL_STYLE);
  EXPECT_EQ(listStyle & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_FALSE(listStyle & (LVS_SINGLESEL | LVS_EDITLABELS));
  const DWORD listExStyle = ListView_GetExtendedListViewStyle(list);
  EXPECT_EQ(listExStyle & (LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT),
            static_cast<DWORD>(LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT));
  // "任务" and "文件名" keep their places as the first two sub-items; the download's name, size,
  // progress and state are shown between them.
  const wchar_t* columns[] = {text::kColumnTask, text::kColumnFile, text::kColumnName, text::kColumnSize,
                              text::kColumnProgress, text::kColumnState};
  for (int i = 0; i < 6; ++i) {
    wchar_t heading[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = heading;
    column.cchTextMax = 64;
    ASSERT_TRUE(ListView_GetColumn(list, i, &column));
    EXPECT_STREQ(heading, columns[i]);
  }
  int columnOrder[6] = {};
  ASSERT_TRUE(ListView_GetColumnOrderArray(list, 6, columnOrder));
  EXPECT_EQ(std::vector<int>(columnOrder, columnOrder + 6), (std::vector<int>{0, 2, 3, 4, 5, 1}));
  EXPECT_EQ(ListView_GetColumnWidth(list, 0), win::Scale(64, dpi));
  RECT listClient{};
  GetClientRect(list, &listClient);
  int total = 0;
  for (int i = 0; i < 6; ++i) total += ListView_GetColumnWidth(list, i);
  EXPECT_EQ(total, listClient.right) << "文件名 fills the rest of the list, and nothing needs scrolling sideways";

  // The choice of action: a drop-down list of the four actions, 关机 first and chosen, as high as the
  // edit boxes, ending where the list ends, and clear of the list below it.
  HWND choice = Control(kIdActionChoice);
  EXPECT_EQ(GetWindowLongPtrW(choice, GWL_STYLE) & 0x3, CBS_DROPDOWNLIST);
  const wchar_t* items[] = {text::kActionPowerOff, text::kActionReboot, text::kActionSleep, text::kActionHibernate};
  ASSERT_EQ(SendMessageW(choice, CB_GETCOUNT, 0, 0), 4);
  for (int i = 0; i < 4; ++i) {
    wchar_t item[16] = {};
    SendMessageW(choice, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, items[i]);
  }
  EXPECT_EQ(SendMessageW(choice, CB_GETCURSEL, 0, 0), 0);
  const RECT choiceRect = RectInParent(choice);
  EXPECT_EQ(choiceRect.right, RectInParent(list).right);
  EXPECT_LE(choiceRect.bottom, RectInParent(list).top);
  EXPECT_EQ(choiceRect.bottom - choiceRect.top,
            RectInParent(Control(kIdFolderEdit)).bottom - RectInParent(Control(kIdFolderEdit)).top);
  EXPECT_EQ(app_->main.ChoiceTooltipText(), L"") << "everything is offered: nothing to explain";

  // 最晚: "最晚 [07:30] 关机（即使下载未完成）" on one row, left to right, the picker unticked; under it
  // the client's close, ticked.
  HWND picker = Control(kIdLatestPicker);
  wchar_t pickerClass[64] = {};
  GetClassNameW(picker, pickerClass, 64);
  EXPECT_STREQ(pickerClass, DATETIMEPICK_CLASSW);
  EXPECT_EQ(GetWindowLongPtrW(picker, GWL_STYLE) & (DTS_TIMEFORMAT | DTS_SHOWNONE), DTS_TIMEFORMAT | DTS_SHOWNONE);
  SYSTEMTIME shown{};
  EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)), GDT_NONE) << "unticked by default";
  const RECT before = RectInParent(Control(kIdLatestLabel));
  const RECT time = RectInParent(picker);
  const RECT after = RectInParent(Control(kIdLatestAfterLabel));
  EXPECT_LT(before.right, time.left);
  EXPECT_LT(time.right, after.left);
  EXPECT_EQ(before.left, RectInParent(Control(kIdShareBeforeLabel)).left);
  EXPECT_GE(time.top, RectInParent(Control(kIdStartStopButton)).bottom) << "under the sharing row";
  EXPECT_EQ(SendMessageW(Control(kIdCloseClientCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_GE(RectInParent(Control(kIdCloseClientCheck)).top, time.bottom);
}

// The rules of the main window's layout, at the DPI it starts with and after moving to others:
// every control within the client area, no two overlapping, the group box around the controls it frames
// and clear of the others.
// 文件名 fills what the other columns leave of the list (down to its least width), as a refresh's
// rows bring the vertical scroll bar or take it away again.
TEST_F(MainWindow, TheFileColumnFillsTheListAsTheScrollBarComesAndGoes) {
  ShowConfigured();
  HWND list = Control(kIdTaskList);
  const UINT dpi = app_->main.Dpi();
  const auto fills = [&](bool scrollBar, const char* when) {
    EXPECT_EQ((GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) != 0, scrollBar) << when;
    RECT client{};
    GetClientRect(list, &client);
    int others = 0;
    for (int i = 0; i < 6; ++i) others += i == 1 ? 0 : ListView_GetColumnWidth(list, i);
    EXPECT_EQ(ListView_GetColumnWidth(list, 1), std::max<int>(client.right - others, win::Scale(24, dpi))) << when;
  };
  ASSERT_EQ(Rows().size(), 2u);
  fills(false, "two rows");
  for (int i = 0; i < 60; ++i) WriteFile(incoming_ / (L"more" + std::to_wstring(i) + L".part"));
  Refresh();
  ASSERT_EQ(Rows().size(), 62u);
  fills(true, "62 rows");
  searcher_.gate.Close();  // the cleared list, while the listing stalls on its first entry
  app_->main.OnRefreshClicked();
  ASSERT_TRUE(WaitWhilePumping([&] { return searcher_.gate.Waiting() == 1; }));
  EXPECT_EQ(ListView_GetItemCount(list), 0);
  fills(false, "the old rows gone");
  searcher_.gate.Open();
  Settle();
  fills(true, "62 rows again");
  for (int i = 0; i < 60; ++i) fs::remove(incoming_ / (L"more" + std::to_wstring(i) + L".part"));
  Refresh();
  ASSERT_EQ(Rows().size(), 2u);
  fills(false, "two rows again");
}

TEST_F(MainWindow, LayoutRulesHoldAtEveryDpi) {
  const int framed[] = {kIdFolderPrompt,     kIdFolderEdit,      kIdBrowseButton,  kIdTasksPrompt,
                        kIdActionLabel,      kIdActionChoice,    kIdTaskList,      kIdShareBeforeLabel,
                        kIdMinutesEdit,      kIdShareAfterLabel, kIdRefreshButton, kIdStartStopButton,
                        kIdLatestLabel,      kIdLatestPicker,    kIdLatestAfterLabel, kIdCloseClientCheck,
                        kIdAllTempDirsCheck};
  const int outside[] = {kIdHideButton, kIdExitButton, kIdStatusLabel, kIdContactLabel};
  const auto name = [](int id) { return ::testing::Message() << "control " << id; };
  HWND hwnd = app_->main.Handle();

  for (const UINT dpi : {app_->main.Dpi(), 120u, 144u, 192u}) {
    if (dpi != app_->main.Dpi()) {
      // As Windows does when the window moves to a monitor of another DPI.
      RECT suggested{0, 0, win::Scale(379, dpi), win::Scale(418, dpi)};
      AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
      OffsetRect(&suggested, 50 - suggested.left, 50 - suggested.top);
      SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      ASSERT_EQ(app_->main.Dpi(), dpi);
    }
    SCOPED_TRACE(::testing::Message() << dpi << " DPI");
    RECT client{};
    GetClientRect(hwnd, &client);
    const RECT group = RectInParent(Control(kIdMainGroup));

    std::vector<std::pair<int, RECT>> placed;  // every control but the group box
    for (const int id : framed) placed.emplace_back(id, RectInParent(Control(id)));
    for (const int id : outside) placed.emplace_back(id, RectInParent(Control(id)));
    RECT within{};
    for (const auto& [id, r] : placed) {
      EXPECT_FALSE(IsRectEmpty(&r)) << name(id);
      EXPECT_TRUE(IntersectRect(&within, &r, &client) && EqualRect(&within, &r))
          << name(id) << " reaches out of the client area";
    }
    EXPECT_TRUE(IntersectRect(&within, &group, &client) && EqualRect(&within, &group)) << "the group box";
    for (std::size_t a = 0; a < placed.size(); ++a) {
      for (std::size_t b = a + 1; b < placed.size(); ++b) {
        RECT overlap{};
        EXPECT_FALSE(IntersectRect(&overlap, &placed[a].second, &placed[b].second))
            << name(placed[a].first) << " overlaps " << placed[b].first;
      }
    }
    for (const int id : framed) {
      const RECT r = RectInParent(Control(id));
      EXPECT_TRUE(IntersectRect(&within, &r, &group) && EqualRect(&within, &r))
          << name(id) << " sticks out of the group box";
    }
    for (const int id : outside) {
      const RECT r = RectInParent(Control(id));
      RECT overlap{};
      EXPECT_FALSE(IntersectRect(&overlap, &r, &group)) << name(id) << " lies on the group box";
    }
  }
}

// Each row shows what the download is, from the .part.met beside it; a missing or corrupt one
// leaves the row as it was, and nothing of it changes what the monitor watches.
TEST_F(MainWindow, ShowsEachDownloadsNameSizeAndProgress) {
  using namespace hx::testing;
  const auto writeBytes = [](const fs::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  const std::uint64_t ubuntu = 6114656256;
  const std::wstring evil = std::wstring(L"evil\u202Egpj.exe\r\n") + std::wstring(300, L'x');
  std::string evilUtf8 = "evil\xE2\x80\xAEgpj.exe\r\n" + std::string(300, 'x');
  fs::remove(incoming_ / L"001.part.met");
  writeBytes(incoming_ / L"001.part.met",
             MetFile().String(kName, kBom + "ubuntu-24.04-desktop-amd64.iso").String(kPartName, "001.part")
                 .Number(kSize, ubuntu, 0x0B).Gap(0, 0, ubuntu * 57 / 100, 0x0B).Build());
  writeBytes(incoming_ / L"002.part.met",
             MetFile().String(kName, "\xE7\x94\xB5\xE5\xBD\xB1.mkv").Number(kSize, 1000).Gap(0, 0, 1000)
                 .Number(0x14, 1).Build());  // paused (or stopped)
  WriteFile(incoming_ / L"003.part");
  writeBytes(incoming_ / L"003.part.met", Bytes{0xE0, 0x01, 0x02});  // corrupt, no backup
  WriteFile(incoming_ / L"004.part");
  writeBytes(incoming_ / L"004.part.met.bak", MetFile().String(kName, "backup.iso").Number(kSize, 1536).Build());
  WriteFile(incoming_ / L"005.part");
  writeBytes(incoming_ / L"005.part.met", MetFile().String(kName, evilUtf8).Build());
  ShowConfigured();

  HWND list = Control(kIdTaskList);
  const auto cell = [&](int row, int subItem) {
    wchar_t text[1024] = {};
    ListView_GetItemText(list, row, subItem, text, 1024);
    return std::wstring(text);
  };
  const struct {
    const wchar_t* part;
    std::wstring name, size, progress, state;
  } expected[] = {
      {L"001.part", L"ubuntu-24.04-desktop-amd64.iso", L"5.7 GB", L"43%", L"下载中"},
      {L"002.part", L"电影.mkv", L"1000 B", L"0%", L"已暂停"},
      {L"003.part", L"", L"", L"", L""},
      {L"004.part", L"backup.iso", L"1.5 KB", L"100%", L"下载中"},
      {L"005.part", L"evilgpj.exe" + std::wstring(188, L'x') + L"…", L"", L"", L"下载中"},
  };
  ASSERT_EQ(ListView_GetItemCount(list), 5);
  const UINT dpi = app_->main.Dpi();
  for (const auto& e : expected) {
    SCOPED_TRACE(std::string(e.part, e.part + wcslen(e.part)));
    const int row = RowOf(e.part);
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(row, 0), e.part);
    EXPECT_EQ(cell(row, 1), Dir() + e.part);
    EXPECT_EQ(cell(row, 2), e.name);
    EXPECT_EQ(cell(row, 3), e.size);
    EXPECT_EQ(cell(row, 4), e.progress);
    EXPECT_EQ(cell(row, 5), e.state);
    // Readable as it stands: the file name, size, progress and state fit their columns, and the
    // name column shows a short name whole.
    for (const int subItem : {0, 3, 4, 5}) {
      RECT label{};
      ASSERT_TRUE(ListView_GetSubItemRect(list, row, subItem, LVIR_LABEL, &label));
      EXPECT_LE(ListView_GetStringWidth(list, cell(row, subItem).c_str()) + win::Scale(6, dpi), label.right - label.left)
          << "sub-item " << subItem;
    }
  }
  EXPECT_LE(ListView_GetStringWidth(list, L"电影.mkv") + win::Scale(12, dpi), ListView_GetColumnWidth(list, 2));
  for (const wchar_t* size : {L"1023 MB", L"99.9 GB"}) {
    EXPECT_LE(ListView_GetStringWidth(list, size) + win::Scale(12, dpi), ListView_GetColumnWidth(list, 3)) << size;
  }
  EXPECT_LE(ListView_GetStringWidth(list, L"100%") + win::Scale(12, dpi), ListView_GetColumnWidth(list, 4));
  RECT listClient{};
  GetClientRect(list, &listClient);
  int shown = 0;
  for (const int subItem : {0, 2, 3, 4, 5}) shown += ListView_GetColumnWidth(list, subItem);
  EXPECT_LE(shown, listClient.right) << "no sideways scrolling to see them";

  // The tip over a row gives the full name, its facts and the path.
  const auto tipOf = [&](int row) {
    wchar_t text[INFOTIPSIZE] = {};
    NMLVGETINFOTIPW tip{};
    tip.hdr.hwndFrom = list;
    tip.hdr.idFrom = kIdTaskList;
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.pszText = text;
    tip.cchTextMax = INFOTIPSIZE;
    tip.iItem = row;
    SendMessageW(app_->main.Handle(), WM_NOTIFY, kIdTaskList, reinterpret_cast<LPARAM>(&tip));
    return std::wstring(text);
  };
  EXPECT_TRUE(ListView_GetExtendedListViewStyle(list) & LVS_EX_INFOTIP);
  EXPECT_EQ(tipOf(RowOf(L"001.part")), L"ubuntu-24.04-desktop-amd64.iso\n5.7 GB  43%\n" + Dir() + L"001.part");
  EXPECT_EQ(tipOf(RowOf(L"003.part")), L"003.part\n" + Dir() + L"003.part");

  // The row of the corrupt file works like any other: ticked and watched, it keeps the monitor
  // waiting while its .part is there, and its .part alone decides.
  const int corrupt = RowOf(L"003.part");
  app_->main.OnUntickAllChosen();
  const std::optional<POINT> box = CheckBoxOf(corrupt);
  ASSERT_TRUE(box.has_value());
  ClickList(*box);
  ASSERT_TRUE(app_->controller.Tasks()[static_cast<std::size_t>(corrupt)].Checked);
  StartStop();
  ASSERT_EQ(app_->controller.State(), MonitorState::Watching);
  fs::remove(incoming_ / L"003.part.met");
  Tick();
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching) << "the .part is still there";
  fs::remove(incoming_ / L"003.part");
  Tick();
  EXPECT_EQ(app_->controller.State(), MonitorState::Sharing);
  EXPECT_TRUE(dialogs_.shown.empty());
}

// The list's client area as the list draws it for WM_PRINTCLIENT, the way it paints the screen.
class ListPicture {
 public:
  explicit ListPicture(HWND list) {
    RECT client{};
    GetClientRect(list, &client);
    width_ = client.right;
    height_ = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(bitmap, nullptr);
    if (bitmap != nullptr) {
      HGDIOBJ previous = SelectObject(dc, bitmap);
      SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
      GdiFlush();
      const auto* pixels = static_cast<const std::uint32_t*>(bits);
      pixels_.assign(pixels, pixels + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
      SelectObject(dc, previous);
      DeleteObject(bitmap);
    }
    DeleteDC(dc);
  }
  // 0x00RRGGBB
  std::uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return 0xFF000000;
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] & 0xFFFFFF;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

int Luminance(std::uint32_t pixel) {
  return (299 * static_cast<int>((pixel >> 16) & 0xFF) + 587 * static_cast<int>((pixel >> 8) & 0xFF) +
          114 * static_cast<int>(pixel & 0xFF)) / 1000;
}

// What a cell of 进度 shows, told from the bar of a full cell and of an empty one: each column of the
// cell whose pixels are mostly those of the full bar's column at its left end counts as filled,
// mostly those of the empty bar's column at its right end as empty (the percentage's pixels are
// neither); the text's pixels are those that are neither, and `contrast` the most any of them differs
// in luminance from the bar behind it, on the filled and on the empty part.
struct CellLook {
  int filled = 0, empty = 0;
  int contrastFilled = 0, contrastEmpty = 0;
  double Fraction() const { return filled + empty > 0 ? static_cast<double>(filled) / (filled + empty) : -1; }
};

CellLook LookOf(const ListPicture& picture, const RECT& cell, const std::vector<std::uint32_t>& full,
                const std::vector<std::uint32_t>& empty) {
  CellLook look;
  for (int x = cell.left; x < cell.right; ++x) {
    int asFull = 0, asEmpty = 0;
    for (int y = cell.top; y < cell.bottom; ++y) {
      const std::uint32_t pixel = picture.At(x, y);
      const std::size_t k = static_cast<std::size_t>(y - cell.top);
      if (full[k] == empty[k]) continue;
      asFull += pixel == full[k];
      asEmpty += pixel == empty[k];
    }
    if (asFull == 0 && asEmpty == 0) continue;
    const bool filled = asFull > asEmpty;
    (filled ? look.filled : look.empty) += 1;
    for (int y = cell.top; y < cell.bottom; ++y) {
      const std::size_t k = static_cast<std::size_t>(y - cell.top);
      const std::uint32_t pixel = picture.At(x, y);
      if (pixel == full[k] || pixel == empty[k]) continue;
      int& contrast = filled ? look.contrastFilled : look.contrastEmpty;
      contrast = std::max(contrast, std::abs(Luminance(pixel) - Luminance(filled ? full[k] : empty[k])));
    }
  }
  return look;
}

// 进度 is a bar with the percentage on it, as the client shows a download's progress: filled as far
// as the download is done, its text readable on both of its parts; a row of unknown progress keeps
// its cell empty. Drawn with the system's theme where it has one, and plainly without.
TEST_F(MainWindow, ProgressIsABarWithItsPercentageOnIt) {
  using namespace hx::testing;
  const auto writeMet = [](const fs::path& file, std::uint64_t gapStart) {
    fs::remove(file);
    MetFile met;
    met.String(kName, "x.iso").Number(kSize, 1000);
    if (gapStart < 1000) met.Gap(0, gapStart, 1000);
    const Bytes bytes = met.Build();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  writeMet(incoming_ / L"001.part.met", 0);     // 0%
  writeMet(incoming_ / L"002.part.met", 570);   // 57%
  WriteFile(incoming_ / L"003.part");
  writeMet(incoming_ / L"003.part.met", 1000);  // 100%
  WriteFile(incoming_ / L"004.part");           // unknown
  ShowConfigured();
  HWND list = Control(kIdTaskList);
  ASSERT_EQ(ListView_GetItemCount(list), 4);
  const auto cellOf = [&](const wchar_t* part) {
    RECT cell{};
    EXPECT_TRUE(ListView_GetSubItemRect(list, RowOf(part), 4, LVIR_BOUNDS, &cell));
    return cell;
  };
  const RECT none = cellOf(L"001.part"), some = cellOf(L"002.part"), all = cellOf(L"003.part"), unknown = cellOf(L"004.part");
  ASSERT_GT(none.right - none.left, 20);

  for (const bool themed : {true, false}) {
    SCOPED_TRACE(themed ? "as the theme draws" : "plainly");
    // A theme that no system has: the list, and what it opens for itself, draw without one.
    if (!themed) {
      ASSERT_EQ(SetWindowTheme(list, L" ", L" "), S_OK);
    }
    const ListPicture picture(list);
    const auto column = [&](const RECT& cell, int x) {
      std::vector<std::uint32_t> pixels;
      for (int y = cell.top; y < cell.bottom; ++y) pixels.push_back(picture.At(x, y));
      return pixels;
    };
    // Inside each bar, clear of its percentage: the left end of the full one, the right of the empty.
    const int inset = win::Scale(4, app_->main.Dpi());
    const std::vector<std::uint32_t> full = column(all, all.left + inset), empty = column(none, none.right - inset);
    const std::uint32_t background = picture.At(unknown.left + inset, (unknown.top + unknown.bottom) / 2);
    int differing = 0;
    for (std::size_t k = 0; k < full.size(); ++k) differing += full[k] != empty[k];
    EXPECT_GE(differing, static_cast<int>(full.size()) / 2) << "the filled part stands out from the rest of the bar";
    // An empty bar is still a bar: its outline, at least, crosses nearly every column and row of the cell.
    int columnsMarked = 0, rowsMarked = 0;
    for (int x = none.left; x < none.right; ++x) {
      bool marked = false;
      for (int y = none.top; y < none.bottom - 1; ++y) marked = marked || picture.At(x, y) != background;
      columnsMarked += marked;
    }
    for (int y = none.top; y < none.bottom - 1; ++y) {
      bool marked = false;
      for (int x = none.left; x < none.right; ++x) marked = marked || picture.At(x, y) != background;
      rowsMarked += marked;
    }
    EXPECT_GE(columnsMarked, (none.right - none.left) * 8 / 10);
    EXPECT_GE(rowsMarked, (none.bottom - none.top) * 7 / 10);
    // The percentage on an empty bar, the best case of any text: the others stand out at least half
    // as much wherever they lie.
    const int yardstick = LookOf(picture, none, full, empty).contrastEmpty;
    EXPECT_GE(yardstick, 64) << "0% is written";

    const struct {
      RECT cell;
      double low, high;
      bool textOnFilled, textOnEmpty;
    } cases[] = {
        {none, 0, 0.08, false, true},
        {some, 0.57 - 0.08, 0.57 + 0.08, true, true},
        {all, 0.92, 1, true, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.low);
      const CellLook look = LookOf(picture, c.cell, full, empty);
      EXPECT_GE(look.filled + look.empty, (c.cell.right - c.cell.left) / 2);
      EXPECT_GE(look.Fraction(), c.low);
      EXPECT_LE(look.Fraction(), c.high);
      if (c.textOnFilled) {
        EXPECT_GE(2 * look.contrastFilled, yardstick);
      }
      if (c.textOnEmpty) {
        EXPECT_GE(2 * look.contrastEmpty, yardstick);
      }
    }
    // Unknown: the cell is the list's background, nothing of a bar.
    for (int x = unknown.left + 1; x < unknown.right - 1; ++x) {
      for (int y = unknown.top + 1; y < unknown.bottom - 1; ++y) ASSERT_EQ(picture.At(x, y), background) << x << "," << y;
    }
  }
  SetWindowTheme(list, nullptr, nullptr);
}

// While watching, the ticked rows' progress is read again (here at every tick, the interval made
// zero) and moves on in the list; what it says never makes the monitor share: the .part alone does.
TEST_F(MainWindow, WatchedRowsShowTheirProgressMovingOnWithoutDecidingAnything) {
  using namespace hx::testing;
  const auto writeBytes = [](const fs::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  const auto met = [](int percentDone) {
    MetFile file;
    file.String(kName, "ubuntu.iso").String(kPartName, "001.part").Number(kSize, 1000);
    if (percentDone < 100) file.Gap(0, static_cast<std::uint64_t>(percentDone) * 10, 1000);
    return file.Build();
  };
  Build(PowerAvailability{}, fakes::Borrowed(partMets_), std::chrono::milliseconds(0));
  writeBytes(incoming_ / L"001.part.met", met(43));
  writeBytes(incoming_ / L"002.part.met", MetFile().String(kName, "other.iso").Number(kSize, 1000).Gap(0, 0, 1000).Build());
  ShowConfigured();

  const auto progressOf = [&](const wchar_t* part) {
    wchar_t text[64] = {};
    ListView_GetItemText(Control(kIdTaskList), RowOf(part), 4, text, 64);
    return std::wstring(text);
  };
  const auto tick = [&] {
    Tick();
    ASSERT_TRUE(WaitWhilePumping([&] { return !app_->controller.DetailsPending(); })) << "the reading never came back";
  };
  ASSERT_EQ(progressOf(L"001.part"), L"43%");
  ASSERT_EQ(progressOf(L"002.part"), L"0%");
  const std::optional<POINT> box = CheckBoxOf(RowOf(L"001.part"));
  ASSERT_TRUE(box.has_value());
  ClickList(*box);
  StartStop();
  ASSERT_EQ(app_->controller.State(), MonitorState::Watching);

  const struct {
    const char* what;
    Bytes met001;
    std::wstring shown;
  } steps[] = {
      {"moving on", met(71), L"71%"},
      {"complete, but its .part is still there", met(100), L"100%"},
      {"rewritten by the client right now: what it showed stays", Bytes{0xE0, 0x01}, L"100%"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    writeBytes(incoming_ / L"001.part.met", step.met001);
    writeBytes(incoming_ / L"002.part.met", met(100));  // unticked: never read while watching
    tick();
    EXPECT_EQ(progressOf(L"001.part"), step.shown);
    EXPECT_EQ(progressOf(L"002.part"), L"0%");
    EXPECT_EQ(app_->controller.State(), MonitorState::Watching);
    EXPECT_EQ(Ticks(), (std::vector<bool>{RowOf(L"001.part") == 0, RowOf(L"001.part") != 0}));
  }
  fs::remove(incoming_ / L"001.part.met");
  tick();
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching) << "no .part.met is no completion";
  fs::remove(incoming_ / L"001.part");
  tick();
  EXPECT_EQ(app_->controller.State(), MonitorState::Sharing);
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MainWindow, FirstShowingListsTheConfiguredFolderOnce) {
  ShowConfigured(L"45");
  EXPECT_EQ(Text(kIdFolderEdit), Dir());
  EXPECT_EQ(Text(kIdMinutesEdit), L"45");
  std::vector<Row> rows = Rows();
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  EXPECT_EQ(rows, (std::vector<Row>{{L"001.part", Dir() + L"001.part", false}, {L"002.part", Dir() + L"002.part", false}}));
  EXPECT_TRUE(dialogs_.shown.empty());

  // Shown again (from the tray): the settings are not read again.
  WriteIni(L"shareTime", L"99");
  app_->main.OnShown();
  EXPECT_EQ(Text(kIdMinutesEdit), L"45");
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(MainWindow, FirstUseAsksForTheFolderThenLists) {
  const fs::path empty = root_ / L"cwd";
  fs::create_directories(empty);
  const fs::path previous = fs::current_path();
  fs::current_path(empty);  // a cancelled chooser lists "*.part" in the current directory

  const struct {
    const char* name;
    std::optional<std::wstring> folder;
    std::wstring edit1;
    std::size_t rows;
  } cases[] = {
      {"chosen", incoming_.wstring(), Dir(), 2},
      {"cancelled", std::nullopt, L"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_->main.SetText(kIdFolderEdit, L"");
    dialogs_.shown.clear();
    dialogs_.folder = c.folder;
    app_->main.OnShown();
    Settle();
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_EQ(dialogs_.shown[0], (Box{L"info", app_->main.Handle(), text::kFirstUse, text::kAppTitle}));
    EXPECT_EQ(dialogs_.shown[1], (Box{L"folder", app_->main.Handle(), text::kChooseFolderTitle, L""}));
    EXPECT_EQ(Text(kIdMinutesEdit), L"30");
    EXPECT_EQ(Text(kIdFolderEdit), c.edit1);
    EXPECT_EQ(Rows().size(), c.rows);
  }
  fs::current_path(previous);
}

TEST_F(MainWindow, TicksFollowTheMenuTheCheckBoxesAndSpace) {
  ShowConfigured();
  const int first = RowOf(L"001.part");
  const int second = RowOf(L"002.part");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  std::vector<bool> expected(2, false);
  const auto expectTicks = [&](bool a, bool b) {
    expected[first] = a;
    expected[second] = b;
    EXPECT_EQ(Ticks(), expected);
  };

  app_->main.OnTickAllChosen();
  expectTicks(true, true);
  app_->main.OnUntickAllChosen();
  expectTicks(false, false);

  const std::optional<POINT> box = CheckBoxOf(second);
  ASSERT_TRUE(box.has_value()) << "the list view shows no check box";
  ClickList(*box);
  expectTicks(false, true);
  ClickList(*box, NM_DBLCLK);  // the second click of a double click
  expectTicks(false, false);
  RECT label{};
  ListView_GetItemRect(Control(kIdTaskList), first, &label, LVIR_LABEL);
  ClickList({(label.left + label.right) / 2, (label.top + label.bottom) / 2});
  expectTicks(false, false);  // a click on the name only selects

  // Space: the selected rows take the opposite of the focused row's tick.
  HWND list = Control(kIdTaskList);
  app_->main.OnTickAllChosen();
  ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(list, first, LVIS_FOCUSED, LVIS_FOCUSED);
  SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(list, WM_KEYUP, VK_SPACE, 0);
  expectTicks(false, false);
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list, second, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(list, WM_KEYUP, VK_SPACE, 0);
  expectTicks(false, true);
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MainWindow, WatchingSharingAndTheWarning) {
  ShowConfigured(L"0");
  app_->main.OnTickAllChosen();
  StartStop();
  // No .part.met beside the files: no progress, so no estimate; the ticks' indicator comes after it.
  ExpectControls({text::kStopWatching, {false, false, false, false}, true, false, text::kEstimateUnknown});
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching);

  // While watching, neither Refresh nor Browse touches the rows.
  Refresh();
  app_->main.OnBrowseClicked();
  Settle();
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true}));

  Tick();
  EXPECT_EQ(Text(kIdStatusLabel), L"预计完成时间未知  >");
  fs::remove(incoming_ / L"001.part");
  Tick();
  ExpectControls({text::kStopWatching, {false, false, false, false}, true, false, L"预计完成时间未知  >>"});

  fs::remove(incoming_ / L"002.part");
  Tick();
  ExpectControls({text::kStopWatching, {false, false, false, false}, false, true, L"进入共享：0分钟后关机！>"});
  EXPECT_FALSE(IsWindowVisible(app_->warning.Handle()));

  app_->main.OnShareTimer();  // 0 minutes: the first sharing tick hands over to the warning
  EXPECT_TRUE(IsWindowVisible(app_->warning.Handle()));
  EXPECT_TRUE(app_->controller.WarningCounting());
  EXPECT_EQ(app_->warning.Text(kIdWarningSeconds), L"30");
  ExpectControls(Idle());
  EXPECT_EQ(app_->controller.State(), MonitorState::Idle);
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(power_.calls.exitRequests.empty());
}

// The warning is not modal: the main window is idle and enabled while it counts. A new watch
// started then cancels the warning, which must never ask for the action under a running watch.
TEST_F(MainWindow, StartingAWatchDuringTheWarningCancelsIt) {
  ShowConfigured(L"0");
  app_->main.OnTickAllChosen();
  StartStop();
  fs::remove(incoming_ / L"001.part");
  fs::remove(incoming_ / L"002.part");
  Tick();
  app_->main.OnShareTimer();
  ASSERT_TRUE(app_->controller.WarningCounting());

  WriteFile(incoming_ / L"003.part");  // a download still running
  Refresh();
  app_->main.OnTickAllChosen();
  StartStop();
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching);
  EXPECT_FALSE(app_->controller.WarningCounting());
  EXPECT_FALSE(IsWindowVisible(app_->warning.Handle()));
  for (int i = 0; i < 40; ++i) app_->warning.OnTimer();
  EXPECT_TRUE(power_.calls.calls.empty());
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching);
}

TEST_F(MainWindow, StartIsRefusedWithANotice) {
  // As the default error display shows them, with the full stop it adds.
  const std::wstring notANumber = ErrorDisplayText(NotAnIntegerText(L"3a"));
  const std::wstring tooLarge = ErrorDisplayText(NotAnIntegerText(L"99999999"));
  const struct {
    const char* name;
    bool emptyFolder;
    bool tick;
    const wchar_t* minutes;
    Box box;
  } cases[] = {
      {"no rows", true, true, L"30", {L"info", nullptr, text::kNoTasks, text::kAppTitle}},
      {"nothing ticked", false, false, L"30", {L"info", nullptr, text::kNothingTicked, text::kAppTitle}},
      {"minutes not a number", false, true, L"3a", {L"error", nullptr, notANumber, text::kAppTitle}},
      {"minutes too large", false, true, L"99999999", {L"error", nullptr, tooLarge, text::kAppTitle}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root_ / (c.emptyFolder ? L"empty" : L"incoming");
    fs::create_directories(folder);
    app_->main.SetText(kIdFolderEdit, folder.wstring() + L"\\");
    Refresh();
    if (c.tick) app_->main.OnTickAllChosen();
    app_->main.SetText(kIdMinutesEdit, c.minutes);
    dialogs_.shown.clear();

    StartStop();
    Box expected = c.box;
    expected.owner = app_->main.Handle();
    EXPECT_EQ(dialogs_.shown, std::vector<Box>{expected});
    ExpectControls(Idle());
    EXPECT_EQ(Text(kIdMinutesEdit), c.minutes);
  }
}

TEST_F(MainWindow, ExitWhileWatchingAsksOnceAndNeverSaves) {
  const auto startWatching = [&] {
    app_->main.SetText(kIdFolderEdit, Dir());
    Refresh();
    app_->main.OnTickAllChosen();
    StartStop();
    ASSERT_EQ(app_->controller.State(), MonitorState::Watching);
  };
  const auto expectOneQuestion = [&] {
    EXPECT_EQ(dialogs_.shown, (std::vector<Box>{{L"ask", app_->main.Handle(), text::kExitQuestion, text::kExitQuestionCaption}}));
    dialogs_.shown.clear();
    EXPECT_FALSE(fs::exists(settingsFile_)) << "nothing is saved while watching";
    EXPECT_TRUE(IsWindow(app_->main.Handle())) << "windows are destroyed only after the message loop";
  };

  // No: whichever way, one question and the program keeps watching.
  startWatching();
  dialogs_.answerYes = false;
  const struct {
    const char* way;
    std::function<void()> exit;
  } ways[] = {
      {"退出", [&] { app_->main.OnExitClicked(); }},
      {"tray 退出", [&] { SendMessageW(app_->main.Handle(), WM_COMMAND, kIdMenuExit, 0); }},
      {"close box", [&] { SendMessageW(app_->main.Handle(), WM_CLOSE, 0, 0); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    way.exit();
    expectOneQuestion();
    EXPECT_FALSE(app_->main.QuitRequested());
    EXPECT_FALSE(TakeQuit());
    EXPECT_EQ(app_->controller.State(), MonitorState::Watching);
    EXPECT_EQ(Text(kIdStartStopButton), text::kStopWatching);
  }

  // Yes at the close box: one question, the end, nothing saved.
  dialogs_.answerYes = true;
  SendMessageW(app_->main.Handle(), WM_CLOSE, 0, 0);
  expectOneQuestion();
  EXPECT_TRUE(app_->main.QuitRequested());
  EXPECT_TRUE(TakeQuit());
  SendMessageW(app_->main.Handle(), WM_CLOSE, 0, 0);  // a late close while ending asks nothing more
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MainWindow, ExitWhileIdleOrSharingSavesBothKeys) {
  const struct {
    const char* way;
    bool sharing;
    std::function<void()> exit;
  } ways[] = {
      {"退出 while idle", false, [&] { app_->main.OnExitClicked(); }},
      {"close box while idle", false, [&] { SendMessageW(app_->main.Handle(), WM_CLOSE, 0, 0); }},
      {"退出 while sharing", true, [&] { app_->main.OnExitClicked(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    TearDown();
    SetUp();
    app_->main.SetText(kIdFolderEdit, Dir());
    app_->main.SetText(kIdMinutesEdit, L"45");
    Refresh();
    if (way.sharing) {
      app_->main.OnTickAllChosen();
      StartStop();
      fs::remove(incoming_ / L"001.part");
      fs::remove(incoming_ / L"002.part");
      Tick();
      ASSERT_EQ(app_->controller.State(), MonitorState::Sharing);
    }
    way.exit();
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_TRUE(app_->main.QuitRequested());
    EXPECT_TRUE(TakeQuit());
    EXPECT_EQ(ReadIni(L"Downloaddir"), Dir());
    EXPECT_EQ(ReadIni(L"shareTime"), L"45");
  }
}

TEST_F(MainWindow, UnwritableSettingsShowTheErrorThenOfferToExitWithoutSaving) {
  fs::create_directories(settingsFile_);  // setting.ini is a folder: no profile write can succeed
  app_->main.SetText(kIdFolderEdit, Dir());
  const std::vector<Box> errorThenQuestion{
      {L"error", app_->main.Handle(), ErrorDisplayText(text::kUnableToWrite + settingsFile_), text::kAppTitle},
      {L"ask", app_->main.Handle(), text::kExitWithoutSaving, text::kExitQuestionCaption}};
  const struct {
    const char* way;
    std::function<void()> exit;
  } ways[] = {
      {"退出", [&] { app_->main.OnExitClicked(); }},
      {"tray 退出", [&] { SendMessageW(app_->main.Handle(), WM_COMMAND, kIdMenuExit, 0); }},
      {"close box", [&] { SendMessageW(app_->main.Handle(), WM_CLOSE, 0, 0); }},
  };
  dialogs_.answerYes = false;  // No: the program stays
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    dialogs_.shown.clear();
    way.exit();
    EXPECT_EQ(dialogs_.shown, errorThenQuestion);
    EXPECT_FALSE(app_->main.QuitRequested());
    EXPECT_FALSE(TakeQuit());
  }

  dialogs_.answerYes = true;  // Yes: the end, the icon gone with it
  dialogs_.shown.clear();
  app_->main.OnExitClicked();
  EXPECT_EQ(dialogs_.shown, errorThenQuestion);
  EXPECT_TRUE(app_->main.QuitRequested());
  EXPECT_TRUE(TakeQuit());
  EXPECT_FALSE(fs::is_regular_file(settingsFile_));
}

TEST_F(MainWindow, NoTickRunsWhileABoxIsOpen) {
  ShowConfigured(L"0");
  app_->main.OnTickAllChosen();
  StartStop();
  fs::remove(incoming_ / L"001.part");
  fs::remove(incoming_ / L"002.part");

  // The question of 退出 is open while the main window's monitor tick falls due.
  dialogs_.answerYes = false;
  dialogs_.whileOpen = [&] {
    app_->main.OnWatchTimer();
    Pump();
    EXPECT_FALSE(app_->controller.WorkPending()) << "no probe behind the box";
    EXPECT_EQ(app_->controller.State(), MonitorState::Watching) << "no tick behind the box";
    EXPECT_EQ(Text(kIdStatusLabel), text::kEstimateUnknown) << "no indicator after the estimate";
  };
  app_->main.OnExitClicked();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, text::kExitQuestion);
  EXPECT_FALSE(TakeQuit());

  dialogs_.whileOpen = nullptr;
  Tick();  // the box is closed: the tick runs
  EXPECT_EQ(app_->controller.State(), MonitorState::Sharing);
}

// A result that comes back while one of the program's boxes is open waits for the box to close:
// nothing starts (or completes) behind a question the user has not answered.
TEST_F(MainWindow, ResultsWaitForAnOpenBoxToClose) {
  ShowConfigured(L"0");
  app_->main.OnTickAllChosen();
  probe_.gate.Close();
  app_->main.OnStartStopClicked();  // the start check is out
  ASSERT_TRUE(WaitWhilePumping([&] { return probe_.gate.Waiting() == 1; }));

  // 退出 cannot save the settings: its error box opens, then the question whether to exit anyway
  // (No). The answer comes back while each is open.
  fs::remove(settingsFile_);
  fs::create_directories(settingsFile_);
  dialogs_.answerYes = false;
  dialogs_.whileOpen = [&] {
    probe_.gate.Open();
    EXPECT_TRUE(WaitWhilePumping([&] { return app_->controller.JobsRunning() == 0; }));
    for (int i = 0; i < 3; ++i) {
      Sleep(150);
      Pump();
    }
    EXPECT_EQ(app_->controller.State(), MonitorState::Idle) << "no start behind the box";
    EXPECT_TRUE(app_->controller.WorkPending());
  };
  app_->main.OnExitClicked();
  ASSERT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_FALSE(app_->main.QuitRequested());

  dialogs_.whileOpen = nullptr;
  Settle();  // the boxes are closed: the answer is taken
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching);
}

TEST_F(MainWindow, ShowingHidingAndRestoringFromTheTray) {
  WriteIni(L"Downloaddir", Dir());
  app_->main.Show(SW_SHOW);
  Pump();  // the first showing runs once the window is on the screen
  Settle();
  EXPECT_TRUE(IsWindowVisible(app_->main.Handle()));
  EXPECT_EQ(Text(kIdFolderEdit), Dir());
  EXPECT_EQ(Rows().size(), 2u);

  app_->main.OnTickAllChosen();
  StartStop();
  app_->main.OnHideClicked();  // 最小化: hidden, still watching
  Pump();
  EXPECT_FALSE(IsWindowVisible(app_->main.Handle()));
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching);
  EXPECT_TRUE(app_->main.TimerRunning(kTimerMonitor));

  WriteIni(L"Downloaddir", root_.wstring() + L"\\elsewhere\\");
  SendMessageW(app_->main.Handle(), WM_COMMAND, kIdMenuShow, 0);  // tray menu 显示
  Pump();
  EXPECT_TRUE(IsWindowVisible(app_->main.Handle()));
  EXPECT_EQ(Text(kIdFolderEdit), Dir()) << "a configured window does not read the settings again";
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching);
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true}));
  EXPECT_TRUE(dialogs_.shown.empty());
}

// The client's live word reaches the 状态 column while the window can be seen: its link timer asks
// (here at every turn, the interval made zero); hidden in the tray or minimised, the timer stops and
// nothing is asked; shown again, the link is asked at once.
TEST_F(MainWindow, TheClientsLiveWordReachesTheListWhileTheWindowIsSeen) {
  using namespace hx::testing;
  fakes::FakeLink link;
  link_ = fakes::Borrowed(link);
  linkInterval_ = std::chrono::milliseconds(0);
  Build(PowerAvailability{}, fakes::Borrowed(partMets_));
  WriteMet(incoming_ / L"001.part.met", MetFile().String(kName, "ubuntu.iso").String(kPartName, "001.part")
                                           .Number(kSize, 1000).Gap(0, 0, 1000).Build());
  const auto says = [](TaskState state) {
    return LiveAnswer{LinkStatus::Live, {{1, {state, std::nullopt, std::nullopt}}}};  // of 001.part
  };
  const auto stateOf001 = [&] {
    wchar_t text[64] = {};
    ListView_GetItemText(Control(kIdTaskList), RowOf(L"001.part"), 5, text, 64);
    return std::wstring(text);
  };
  // Waits until no question is out, then for the link's answer to show.
  const auto shows = [&](const wchar_t* state) {
    return WaitWhilePumping([&] { return app_->controller.JobsRunning() == 0 && stateOf001() == state; });
  };
  const auto linkTurn = [&] { SendMessageW(app_->main.Handle(), WM_TIMER, kTimerLink, 0); };

  EXPECT_FALSE(app_->main.TimerRunning(kTimerLink)) << "not shown yet";
  link.Set(says(TaskState::Checking));
  WriteIni(L"Downloaddir", Dir());
  app_->main.Show(SW_SHOW);
  Settle();
  EXPECT_TRUE(app_->main.TimerRunning(kTimerLink));
  ASSERT_TRUE(shows(L"校验中")) << "asked as soon as the window is shown";

  link.Set(says(TaskState::Paused));
  linkTurn();
  ASSERT_TRUE(shows(L"已暂停")) << "the link timer asks again";

  const struct {
    const char* what;
    std::function<void()> hide, show;
  } ways[] = {
      {"hidden in the tray, shown from its menu", [&] { app_->main.OnHideClicked(); },
       [&] { SendMessageW(app_->main.Handle(), WM_COMMAND, kIdMenuShow, 0); }},
      {"minimised and restored", [&] { ShowWindow(app_->main.Handle(), SW_MINIMIZE); },
       [&] { ShowWindow(app_->main.Handle(), SW_RESTORE); }},
  };
  TaskState next = TaskState::Downloading;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    way.hide();
    Pump();
    EXPECT_FALSE(app_->main.TimerRunning(kTimerLink));
    ASSERT_TRUE(WaitWhilePumping([&] { return app_->controller.JobsRunning() == 0; }));
    const int asked = link.Asked();
    link.Set(says(next));
    linkTurn();
    ASSERT_TRUE(WaitWhilePumping([&] { return app_->controller.JobsRunning() == 0; }));
    EXPECT_EQ(link.Asked(), asked) << "nothing is asked while the window cannot be seen";

    way.show();
    Pump();
    EXPECT_TRUE(app_->main.TimerRunning(kTimerLink));
    EXPECT_TRUE(shows(StateText(next))) << "asked at once when shown again";
    EXPECT_GT(link.Asked(), asked);
    next = TaskState::Stopped;
  }
  EXPECT_TRUE(dialogs_.shown.empty());
}

// The live link's state is told quietly: as the tooltip over the status line and over the state's
// heading, following each answer; nothing without a link. The status line takes the mouse, or its
// tooltip would never show.
TEST_F(MainWindow, TheLinksStateIsTheTooltipOfTheStatusLineAndTheStateHeading) {
  using namespace hx::testing;
  WriteIni(L"Downloaddir", Dir());
  const auto tipsSay = [&](const std::wstring& text) {
    return WaitWhilePumping([&] {
      return app_->controller.JobsRunning() == 0 && app_->main.StatusTooltipText() == text &&
             app_->main.StateHeadingTooltipText() == text;
    });
  };

  Build(PowerAvailability{});  // no link
  app_->main.Show(SW_SHOW);
  Settle();
  EXPECT_TRUE(tipsSay(L""));
  HWND label = Control(kIdStatusLabel);
  RECT box{};
  GetWindowRect(label, &box);
  EXPECT_EQ(SendMessageW(label, WM_NCHITTEST, 0, MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2)),
            HTCLIENT);

  fakes::FakeLink link;
  link_ = fakes::Borrowed(link);
  linkInterval_ = std::chrono::milliseconds(0);
  link.Set(LiveAnswer{LinkStatus::Live, {}});
  Build(PowerAvailability{});
  app_->main.Show(SW_SHOW);
  Settle();
  ASSERT_TRUE(tipsSay(text::kLinkLive)) << "asked as soon as the window is shown";
  const struct {
    const char* what;
    LinkStatus status;
    const wchar_t* tip;
  } answers[] = {
      {"the password turned down", LinkStatus::WrongPassword, text::kLinkWrongPassword},
      {"no answer", LinkStatus::NoAnswer, text::kLinkNoAnswer},
      {"the link switched off", LinkStatus::None, L""},
      {"live again", LinkStatus::Live, text::kLinkLive},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.what);
    link.Set(LiveAnswer{answer.status, {}});
    SendMessageW(app_->main.Handle(), WM_TIMER, kTimerLink, 0);
    EXPECT_TRUE(tipsSay(answer.tip));
  }

  // A column widened by hand moves the state's heading: its tool goes along by the next mouse move,
  // before the tooltip looks where the mouse is.
  HWND list = Control(kIdTaskList);
  HWND header = ListView_GetHeader(list);
  RECT before{};
  ASSERT_TRUE(Header_GetItemRect(header, 5, &before));
  ListView_SetColumnWidth(list, 2, ListView_GetColumnWidth(list, 2) + 30);
  SendMessageW(header, WM_MOUSEMOVE, 0, MAKELPARAM(before.left + 2, (before.top + before.bottom) / 2));
  RECT heading{};
  ASSERT_TRUE(Header_GetItemRect(header, 5, &heading));
  ASSERT_NE(heading.left, before.left);
  const RECT tool = app_->main.StateHeadingTooltipRect();
  EXPECT_TRUE(EqualRect(&tool, &heading)) << tool.left << "-" << tool.right << " over " << heading.left << "-"
                                          << heading.right;
  EXPECT_TRUE(dialogs_.shown.empty());
}

// A ticked download whose .part goes while watching, and a file of its name and size in eMule's
// incoming folder (as eMule's preferences.ini names it): its row says it finished. Without a file of
// that size, it says the download vanished.
TEST_F(MainWindow, AVanishedDownloadFoundInEmulesIncomingFolderShowsAsFinished) {
  using namespace hx::testing;
  const struct {
    const char* what;
    std::size_t incomingSize;
    const wchar_t* state;
  } cases[] = {
      {"the download's size", 1000, L"已完成"},
      {"another size", 999, L"已消失"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path config = root_ / L"config", done = root_ / L"done";
    fs::remove_all(config);
    fs::remove_all(done);
    fs::create_directories(config);
    fs::create_directories(done);
    // eMule writes its preferences.ini in UTF-16LE.
    const std::wstring preferences = L"[eMule]\r\nTempDir=" + Dir() + L"\r\nIncomingDir=" + done.wstring() + L"\r\n";
    std::string bytes = "\xFF\xFE";
    for (const wchar_t unit : preferences) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    std::ofstream(config / L"preferences.ini", std::ios::binary) << bytes;
    evidence_ = std::make_shared<win::EmuleEvidence>(std::vector<std::wstring>{config.wstring() + L"\\"});
    Build(PowerAvailability{}, fakes::Borrowed(partMets_));
    WriteFile(incoming_ / L"001.part");
    WriteMet(incoming_ / L"001.part.met", MetFile().String(kName, kBom + "\xE7\x94\xB5\xE5\xBD\xB1.avi")
                                             .String(kPartName, "001.part").Number(kSize, 1000).Gap(0, 0, 1000)
                                             .Build());
    ShowConfigured();

    const int row = RowOf(L"001.part");
    const std::optional<POINT> box = CheckBoxOf(row);
    ASSERT_TRUE(box.has_value());
    ClickList(*box);
    StartStop();
    ASSERT_EQ(app_->controller.State(), MonitorState::Watching);
    fs::remove(incoming_ / L"001.part");
    fs::remove(incoming_ / L"001.part.met");
    std::ofstream(done / L"电影.avi", std::ios::binary) << std::string(c.incomingSize, 'x');
    Tick();
    ASSERT_EQ(app_->controller.State(), MonitorState::Sharing);
    wchar_t text[64] = {};
    WaitWhilePumping([&] {
      ListView_GetItemText(Control(kIdTaskList), row, 5, text, 64);
      return std::wstring(text) == c.state;
    });
    EXPECT_EQ(std::wstring(text), c.state);
    EXPECT_TRUE(dialogs_.shown.empty());
    ASSERT_TRUE(WaitWhilePumping([&] { return app_->controller.JobsRunning() == 0; }));
  }
}

TEST_F(MainWindow, NoCommandSeesAHalfBuiltList) {
  app_->main.SetText(kIdFolderEdit, Dir());
  Refresh();
  app_->main.OnTickAllChosen();
  searcher_.gate.Close();  // the listing stalls on its first entry
  app_->main.OnRefreshClicked();
  ASSERT_TRUE(WaitWhilePumping([&] { return searcher_.gate.Waiting() == 1; }));

  // Commands arriving while the listing is out: the window answers them at once.
  EXPECT_EQ(ListView_GetItemCount(Control(kIdTaskList)), 0) << "the old rows go before the listing starts";
  app_->main.OnTickAllChosen();
  SendMessageW(app_->main.Handle(), WM_COMMAND, kIdMenuUntickAll, 0);
  app_->main.OnStartStopClicked();
  Pump();
  EXPECT_TRUE(dialogs_.shown.empty()) << "no notice from Start";
  EXPECT_EQ(app_->controller.State(), MonitorState::Idle);
  EXPECT_TRUE(app_->controller.WorkPending());

  searcher_.gate.Open();
  Settle();
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false})) << "one fresh list, unticked";
}

TEST_F(MainWindow, ExitWorksWhileTheListingIsStuck) {
  app_->main.SetText(kIdFolderEdit, Dir());
  app_->main.SetText(kIdMinutesEdit, L"45");
  searcher_.gate.Close();
  app_->main.OnRefreshClicked();
  ASSERT_TRUE(WaitWhilePumping([&] { return searcher_.gate.Waiting() == 1; }));
  SendMessageW(app_->main.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(app_->main.QuitRequested());
  EXPECT_TRUE(TakeQuit()) << "the message loop is told to end";
  EXPECT_EQ(ReadIni(L"Downloaddir"), Dir());
  EXPECT_EQ(ReadIni(L"shareTime"), L"45");
  app_.reset();  // the windows and the controller go without waiting for the stuck listing
  EXPECT_EQ(searcher_.gate.Waiting(), 1);
}

TEST_F(MainWindow, ANewRefreshReplacesAListingStuckOnAnotherFolder) {
  // A folder that is not there: its search fails at once and needs no entry (an empty folder's
  // search of every entry still shows "." and "..").
  const fs::path missing = root_ / L"missing";
  app_->main.SetText(kIdFolderEdit, Dir());
  searcher_.gate.Close();
  app_->main.OnRefreshClicked();
  ASSERT_TRUE(WaitWhilePumping([&] { return searcher_.gate.Waiting() == 1; }));

  app_->main.SetText(kIdFolderEdit, missing.wstring() + L"\\");
  Refresh();
  EXPECT_EQ(Rows().size(), 0u);
  searcher_.gate.Open();  // the stale listing comes back late
  ASSERT_TRUE(WaitWhilePumping([&] { return app_->controller.JobsRunning() == 0; }));
  Pump();
  EXPECT_EQ(Rows().size(), 0u) << "the late rows of the old folder are dropped";
}

// A probe that does not come back (a share whose server went away) leaves the window answering:
// ticks are not doubled, nothing completes while it is out, 停止监控 and 退出 work at once, and its
// late answer decides nothing.
TEST_F(MainWindow, AStuckProbeNeverFreezesTheWindowNorCompletes) {
  ShowConfigured(L"0");
  app_->main.OnTickAllChosen();
  StartStop();
  ASSERT_EQ(app_->controller.State(), MonitorState::Watching);
  probe_.gate.Close();
  app_->main.OnWatchTimer();
  ASSERT_TRUE(WaitWhilePumping([&] { return probe_.gate.Waiting() == 1; }));
  const int callsWhenStuck = probe_.calls;

  fs::remove(incoming_ / L"001.part");  // both downloads finish while the probe hangs
  fs::remove(incoming_ / L"002.part");
  for (int i = 0; i < 3; ++i) {
    app_->main.OnWatchTimer();
    Pump();
  }
  EXPECT_EQ(probe_.calls, callsWhenStuck) << "a tick waits for the round that is out";
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching) << "nothing completes while the probe is out";
  EXPECT_EQ(Text(kIdStatusLabel), text::kEstimateUnknown) << "no indicator after the estimate";

  StartStop();  // 停止监控 answers at once
  ExpectControls(Idle());
  EXPECT_EQ(app_->controller.State(), MonitorState::Idle);
  EXPECT_FALSE(app_->controller.WorkPending());

  probe_.gate.Open();  // the stuck probe comes back; its round is stale
  ASSERT_TRUE(WaitWhilePumping([&] { return app_->controller.JobsRunning() == 0; }));
  Pump();
  ExpectControls(Idle());
  EXPECT_EQ(probe_.calls, callsWhenStuck) << "an abandoned round makes no further probe";
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_FALSE(IsWindowVisible(app_->warning.Handle()));
}

TEST_F(MainWindow, ExitWorksWhileAProbeIsStuck) {
  ShowConfigured(L"0");
  app_->main.OnTickAllChosen();
  StartStop();
  probe_.gate.Close();
  app_->main.OnWatchTimer();
  ASSERT_TRUE(WaitWhilePumping([&] { return probe_.gate.Waiting() == 1; }));

  dialogs_.answerYes = true;
  app_->main.OnExitClicked();
  EXPECT_EQ(dialogs_.shown, (std::vector<Box>{{L"ask", app_->main.Handle(), text::kExitQuestion, text::kExitQuestionCaption}}));
  EXPECT_TRUE(app_->main.QuitRequested());
  EXPECT_TRUE(TakeQuit());
  app_.reset();  // does not wait for the stuck thread
  EXPECT_EQ(probe_.gate.Waiting(), 1);
}

TEST_F(MainWindow, AStartCheckThatHangsCanBeLeftAndExited) {
  ShowConfigured(L"0");
  app_->main.OnTickAllChosen();
  probe_.gate.Close();
  app_->main.OnStartStopClicked();
  ASSERT_TRUE(WaitWhilePumping([&] { return probe_.gate.Waiting() == 1; }));
  EXPECT_EQ(Text(kIdStartStopButton), text::kStartWatching) << "not watching before the files were seen";
  EXPECT_EQ(app_->controller.State(), MonitorState::Idle);
  app_->main.OnUntickAllChosen();  // the ticks are locked while the check is out
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true}));

  app_->main.OnExitClicked();  // idle: saves and ends, without waiting for the check
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(app_->main.QuitRequested());
  EXPECT_TRUE(TakeQuit());
}

// "D:/eMule/Temp/" or "D:\\eMule/Temp/" must watch the very files the list shows.
TEST_F(MainWindow, ADirectoryTypedWithSlashesIsWatchedWhereItsFilesAre) {
  for (const bool allSlashes : {true, false}) {
    SCOPED_TRACE(allSlashes ? "D:/eMule/Temp/" : "D:\\eMule/Temp\\");
    TearDown();
    SetUp();
    std::wstring dir = Dir();
    if (allSlashes) {
      std::replace(dir.begin(), dir.end(), L'\\', L'/');
    } else {
      dir[dir.find_last_of(L'\\', dir.size() - 2)] = L'/';
    }
    app_->main.SetText(kIdFolderEdit, dir);
    app_->main.SetText(kIdMinutesEdit, L"0");
    Refresh();
    std::vector<Row> rows = Rows();
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    EXPECT_EQ(rows, (std::vector<Row>{{L"001.part", dir + L"001.part", false}, {L"002.part", dir + L"002.part", false}}));

    app_->main.OnTickAllChosen();
    StartStop();
    ASSERT_EQ(app_->controller.State(), MonitorState::Watching);
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(app_->controller.State(), MonitorState::Watching) << "the downloads are still there";
    fs::remove(incoming_ / L"001.part");
    Tick();
    EXPECT_EQ(app_->controller.State(), MonitorState::Watching);
    fs::remove(incoming_ / L"002.part");
    Tick();
    EXPECT_EQ(app_->controller.State(), MonitorState::Sharing);
    EXPECT_TRUE(dialogs_.shown.empty());
  }
}

TEST_F(MainWindow, StartIsRefusedWhileATickedFileIsMissing) {
  ShowConfigured(L"0");
  app_->main.OnTickAllChosen();
  fs::remove(incoming_ / L"002.part");  // gone since the list was made
  StartStop();
  EXPECT_EQ(dialogs_.shown, (std::vector<Box>{{L"info", app_->main.Handle(), MissingAtStartText({L"002.part"}), text::kAppTitle}}));
  ExpectControls(Idle());
  EXPECT_EQ(app_->controller.State(), MonitorState::Idle);

  dialogs_.shown.clear();
  Refresh();  // 刷新当前任务, tick again, start
  app_->main.OnTickAllChosen();
  StartStop();
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching);
  Tick();
  EXPECT_EQ(app_->controller.State(), MonitorState::Watching) << "001.part is still there";
}

TEST_F(MainWindow, SessionEndSavesQuietlyUnlessWatching) {
  const struct {
    const char* name;
    bool watching;
    bool unwritable;
    bool saved;
  } cases[] = {
      {"idle", false, false, true},
      {"watching", true, false, false},
      {"idle, setting.ini unwritable", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ShowConfigured(L"45");
    fs::remove(settingsFile_);  // whatever gets there now was written by the session's end
    if (c.unwritable) fs::create_directories(settingsFile_);
    if (c.watching) {
      app_->main.OnTickAllChosen();
      StartStop();
      ASSERT_EQ(app_->controller.State(), MonitorState::Watching);
    }
    EXPECT_EQ(SendMessageW(app_->main.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(app_->main.Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(dialogs_.shown.empty()) << "nothing is asked or shown";
    EXPECT_EQ(fs::is_regular_file(settingsFile_), c.saved);
    if (c.saved) {
      EXPECT_EQ(ReadIni(L"Downloaddir"), Dir());
      EXPECT_EQ(ReadIni(L"shareTime"), L"45");
    }
  }
}

TEST_F(MainWindow, ComIsReadyForTheFolderChooserForTheWindowsLife) {
  // The window set up COM on its thread once: asking again only counts up.
  const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  EXPECT_EQ(again, S_FALSE);
  if (SUCCEEDED(again)) CoUninitialize();
}

// ---- the choice of action ----

TEST_F(MainWindow, TheChosenActionIsNamedEverywhereAndCarriedOutAtTheEnd) {
  using Calls = std::vector<std::string>;
  const Calls privilege = {"version", "open 40", "lookup SeShutdownPrivilege", "enable"};
  const struct {
    PowerAction action;
    const wchar_t *shareLabel, *status, *caption, *warning, *timeLeft, *stored;
    Calls request;
    bool resumes;  // sleep and hibernation: back after the request, the main window shown, idle
  } cases[] = {
      {PowerAction::PowerOff, L"分钟后关机", L"进入共享：0分钟后关机！>", L"关机",
       L"电驴任务已经下载完成，即将关闭计算机，请保存未存盘文件", L"距关机时间还剩：", L"poweroff", {"exit 12 0"}, false},
      {PowerAction::Reboot, L"分钟后重启", L"进入共享：0分钟后重启！>", L"重启",
       L"电驴任务已经下载完成，即将重启计算机，请保存未存盘文件", L"距重启时间还剩：", L"reboot", {"exit 6 0"}, false},
      {PowerAction::Sleep, L"分钟后睡眠", L"进入共享：0分钟后睡眠！>", L"睡眠",
       L"电驴任务已经下载完成，即将进入睡眠，请保存未存盘文件", L"距睡眠时间还剩：", L"sleep",
       {"release keep-awake", "suspend 0"}, true},
      {PowerAction::Hibernate, L"分钟后休眠", L"进入共享：0分钟后休眠！>", L"休眠",
       L"电驴任务已经下载完成，即将休眠，请保存未存盘文件", L"距休眠时间还剩：", L"hibernate",
       {"release keep-awake", "suspend 1"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TearDown();
    SetUp();
    power_.calls = win::fakes::FakePowerCalls{};
    dialogs_.shown.clear();
    ShowConfigured(L"0");
    app_->main.OnHideClicked();  // hidden in the tray while it waits
    Choose(app_->main, static_cast<int>(c.action));
    EXPECT_EQ(app_->controller.Action(), c.action);
    EXPECT_EQ(Text(kIdShareAfterLabel), c.shareLabel);

    app_->main.OnTickAllChosen();
    StartStop();
    EXPECT_FALSE(IsWindowEnabled(Control(kIdActionChoice))) << "disabled while watching";
    Choose(app_->main, c.action == PowerAction::PowerOff ? 1 : 0);  // a change that slips through anyway
    EXPECT_EQ(app_->controller.Action(), c.action);
    EXPECT_EQ(Chosen(app_->main), static_cast<int>(c.action));

    fs::remove(incoming_ / L"001.part");
    fs::remove(incoming_ / L"002.part");
    Tick();
    EXPECT_EQ(Text(kIdStatusLabel), c.status);
    EXPECT_FALSE(IsWindowEnabled(Control(kIdActionChoice))) << "disabled while sharing";

    app_->main.OnShareTimer();  // the warning window, naming the action
    ASSERT_TRUE(IsWindowVisible(app_->warning.Handle()));
    EXPECT_TRUE(IsWindowEnabled(Control(kIdActionChoice))) << "idle again";
    EXPECT_EQ(WindowText(app_->warning.Handle()), c.caption);
    EXPECT_EQ(app_->warning.Text(kIdWarningText), c.warning);
    EXPECT_EQ(app_->warning.Text(kIdWarningTimeLeftLabel), c.timeLeft);

    for (int i = 0; i < 31; ++i) app_->warning.OnTimer();
    Calls expected = privilege;
    expected.insert(expected.end(), c.request.begin(), c.request.end());
    EXPECT_EQ(power_.calls.calls, expected);
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_EQ(IsWindowVisible(app_->warning.Handle()) != FALSE, !c.resumes);
    EXPECT_EQ(app_->controller.WarningCounting(), !c.resumes);
    Pump();
    EXPECT_EQ(IsWindowVisible(app_->main.Handle()) != FALSE, c.resumes) << "shown again after waking";
    if (c.resumes) {
      EXPECT_EQ(app_->warning.Text(kIdWarningSeconds), L"30");
      EXPECT_EQ(app_->controller.State(), MonitorState::Idle);
      app_->warning.OnTimer();
      EXPECT_EQ(power_.calls.calls.size(), expected.size()) << "one request per countdown";
    }

    app_->main.OnExitClicked();  // Exit while idle stores the choice
    EXPECT_EQ(ReadIni(L"Action"), c.stored);
    EXPECT_EQ(ReadIni(L"shareTime"), L"0");
    TakeQuit();
  }
}

TEST_F(MainWindow, TheFailureMessageNamesTheAction) {
  const struct {
    PowerAction action;
    bool privilegeFails;  // otherwise the request itself is refused
    const wchar_t* message;  // nullptr: no message, asked again next second
  } cases[] = {
      {PowerAction::PowerOff, true, L"关机失败！"},   {PowerAction::Reboot, true, L"重启失败！"},
      {PowerAction::Sleep, true, L"睡眠失败！"},      {PowerAction::Hibernate, true, L"休眠失败！"},
      {PowerAction::Reboot, false, nullptr},          {PowerAction::Sleep, false, L"睡眠失败！"},
      {PowerAction::Hibernate, false, L"休眠失败！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "action " << static_cast<int>(c.action) << ", privilege fails "
                                      << c.privilegeFails);
    dialogs_.shown.clear();
    power_.calls = win::fakes::FakePowerCalls{};
    power_.calls.openOk = !c.privilegeFails;
    power_.calls.exitOk = false;
    power_.calls.suspendOk = false;
    ASSERT_NO_FATAL_FAILURE(ReachWarning(c.action));
    for (int i = 0; i < 32; ++i) app_->warning.OnTimer();
    if (c.message == nullptr) {
      EXPECT_TRUE(dialogs_.shown.empty());
      EXPECT_TRUE(IsWindowVisible(app_->warning.Handle()));
      EXPECT_EQ(power_.calls.exitRequests.size(), 2u) << "asked again";
      app_->warning.OnCancelClicked();
      continue;
    }
    EXPECT_EQ(dialogs_.shown, (std::vector<Box>{{L"info", app_->warning.Handle(), c.message, text::kAppTitle}}));
    EXPECT_FALSE(IsWindowVisible(app_->warning.Handle()));
    EXPECT_EQ(power_.calls.exitRequests.size() + power_.calls.suspendRequests.size(), 1u) << "one request";
  }
}

// Draws item `index` of the form's choice into a bitmap, as the combo box would ask, and returns its
// ink: how far its pixels are from white, added up. Grey text on white has clearly less ink than the
// same text in black, however the font is smoothed.
long long InkOfItem(const ui::MainWindow& form, int index, UINT state) {
  constexpr int kWidth = 60, kHeight = 16;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_COMBOBOX;
  draw.CtlID = kIdActionChoice;
  draw.itemID = static_cast<UINT>(index);
  draw.itemAction = ODA_DRAWENTIRE;
  draw.itemState = state;
  draw.hwndItem = form.Control(kIdActionChoice);
  draw.hDC = dc;
  draw.rcItem = {0, 0, kWidth, kHeight};
  SendMessageW(form.Handle(), WM_DRAWITEM, kIdActionChoice, reinterpret_cast<LPARAM>(&draw));
  long long ink = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const COLORREF pixel = GetPixel(dc, x, y);
      ink += 765 - GetRValue(pixel) - GetGValue(pixel) - GetBValue(pixel);
    }
  }
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ink;
}

TEST_F(MainWindow, ActionsTheMachineCannotDoAreGreyedExplainedAndNeverChosen) {
  PowerAvailability availability;
  availability.sleep = Unavailable::NoSleepState;
  availability.hibernate = Unavailable::HibernationOff;
  Build(availability);

  EXPECT_EQ(app_->main.ChoiceTooltipText(), L"睡眠不可用：本机没有可用的睡眠状态\n休眠不可用：本机未开启休眠");
  {
    // The same items on a machine that can do everything.
    const std::unique_ptr<Program> everything = MakeProgram(PowerAvailability{});
    for (int item = 0; item < 4; ++item) {
      SCOPED_TRACE(item);
      const long long full = InkOfItem(everything->main, item, 0);
      ASSERT_GT(full, 0) << "the item's name is drawn";
      const long long here = InkOfItem(app_->main, item, 0);
      if (item < 2) {
        EXPECT_EQ(here, full) << "an offered item looks as usual";
      } else {
        EXPECT_GT(here, 0);
        EXPECT_LT(here * 10, full * 8) << "an unavailable item is drawn grey";
        EXPECT_EQ(InkOfItem(app_->main, item, ODS_SELECTED), here) << "and is never highlighted";
      }
    }
    EXPECT_GT(InkOfItem(everything->main, 3, ODS_SELECTED), InkOfItem(everything->main, 3, 0)) << "an offered one is";
  }

  const struct {
    int from, picked, chosen;
  } picks[] = {
      {0, 2, 0},  // 睡眠 and 休眠 after it are greyed: the choice stays
      {0, 3, 0},
      {1, 2, 1},
      {0, 1, 1},  // an offered one is taken
      {1, 0, 0},
  };
  for (const auto& p : picks) {
    SCOPED_TRACE(::testing::Message() << p.from << " -> " << p.picked);
    Choose(app_->main, p.from);
    Choose(app_->main, p.picked);
    EXPECT_EQ(Chosen(app_->main), p.chosen);
    EXPECT_EQ(static_cast<int>(app_->controller.Action()), p.chosen);
  }

  // The list closed without a choice while a greyed item was under the mouse: the box shows the
  // choice as it stands.
  Choose(app_->main, 1);
  SendMessageW(Control(kIdActionChoice), CB_SETCURSEL, 2, 0);
  SendMessageW(app_->main.Handle(), WM_COMMAND, MAKEWPARAM(kIdActionChoice, CBN_SELENDCANCEL),
               reinterpret_cast<LPARAM>(Control(kIdActionChoice)));
  EXPECT_EQ(Chosen(app_->main), 1);
  EXPECT_EQ(app_->controller.Action(), PowerAction::Reboot);

  // Only sleep greyed: the arrow keys step over it.
  availability.hibernate = Unavailable::No;
  Build(availability);
  EXPECT_EQ(app_->main.ChoiceTooltipText(), L"睡眠不可用：本机没有可用的睡眠状态");
  Choose(app_->main, 1);
  Choose(app_->main, 2);  // down from 重启
  EXPECT_EQ(app_->controller.Action(), PowerAction::Hibernate);
  Choose(app_->main, 2);  // up from 休眠
  EXPECT_EQ(app_->controller.Action(), PowerAction::Reboot);
  Choose(app_->main, 0);
  Choose(app_->main, 2);  // a click on it, from 关机
  EXPECT_EQ(app_->controller.Action(), PowerAction::PowerOff);
  EXPECT_EQ(Chosen(app_->main), 0);
}

TEST_F(MainWindow, AStoredActionTheMachineCannotDoFallsBackToPowerOffAndIsToldOnce) {
  PowerAvailability availability;
  availability.hibernate = Unavailable::HibernationOff;
  Build(availability);
  const std::wstring notice = L"本机现在无法休眠（本机未开启休眠），下载完成后将改为关机。";

  WriteIni(L"Action", L"hibernate");
  app_->main.OnShown();  // no directory yet: told, then asked for the folder (cancelled)
  Settle();
  EXPECT_EQ(dialogs_.shown,
            (std::vector<Box>{{L"info", app_->main.Handle(), notice, text::kAppTitle},
                              {L"info", app_->main.Handle(), text::kFirstUse, text::kAppTitle},
                              {L"folder", app_->main.Handle(), text::kChooseFolderTitle, L""}}));
  EXPECT_EQ(app_->controller.Action(), PowerAction::PowerOff);
  EXPECT_EQ(Chosen(app_->main), 0);
  EXPECT_EQ(Text(kIdShareAfterLabel), text::kShareAfter);

  dialogs_.shown.clear();
  ShowConfigured();  // shown again, the settings read again: not told a second time
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(app_->controller.Action(), PowerAction::PowerOff);

  app_->main.OnExitClicked();
  EXPECT_EQ(ReadIni(L"Action"), L"poweroff");
  EXPECT_EQ(ReadIni(L"Downloaddir"), Dir()) << "the earlier keys are still there";
}

TEST_F(MainWindow, AStoredActionTheMachineCanDoIsChosenAtFirstShowing) {
  const struct {
    const wchar_t* stored;  // nullptr: no Action key
    int chosen;
    const wchar_t* shareLabel;
  } cases[] = {
      {nullptr, 0, L"分钟后关机"}, {L"reboot", 1, L"分钟后重启"}, {L"sleep", 2, L"分钟后睡眠"},
      {L"hibernate", 3, L"分钟后休眠"}, {L"standby", 0, L"分钟后关机"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    TearDown();
    SetUp();
    if (c.stored != nullptr) WriteIni(L"Action", c.stored);
    ShowConfigured();
    EXPECT_EQ(Chosen(app_->main), c.chosen);
    EXPECT_EQ(static_cast<int>(app_->controller.Action()), c.chosen);
    EXPECT_EQ(Text(kIdShareAfterLabel), c.shareLabel);
    EXPECT_TRUE(dialogs_.shown.empty());
  }
}

TEST_F(MainWindow, LaysItselfOutAgainForANewDpi) {
  const UINT dpi = 144;
  RECT suggested{100, 100, 100 + win::Scale(400, dpi), 100 + win::Scale(400, dpi)};
  SendMessageW(app_->main.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(app_->main.Dpi(), dpi);
  const RECT edit = RectInParent(Control(kIdFolderEdit));
  EXPECT_EQ(edit.left, win::Scale(24, dpi));
  EXPECT_EQ(edit.top, win::Scale(43, dpi));
  EXPECT_EQ(edit.right, win::Scale(24 + 265, dpi));
  EXPECT_EQ(ListView_GetColumnWidth(Control(kIdTaskList), 0), win::Scale(64, dpi));
  const auto fontHeight = [&](int id) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(id), WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfHeight;
  };
  EXPECT_EQ(fontHeight(kIdFolderEdit), -win::Scale(11, dpi));
  EXPECT_EQ(fontHeight(kIdStatusLabel), -win::Scale(10, dpi));
}

}  // namespace

namespace {

// The shell's record of the program's icon (owner window, id 1): only a known icon can be modified.
// 最晚's picker as the user sees it: its time when ticked, nothing when unticked.
std::optional<ClockTime> PickedLatest(HWND picker) {
  SYSTEMTIME time{};
  if (SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID) return std::nullopt;
  return ClockTime{time.wHour, time.wMinute};
}

// Sets the picker as the user would: its time (ticked) or unticked, then the notification it sends.
void PickLatest(const ui::MainWindow& form, std::optional<ClockTime> latest) {
  HWND picker = form.Control(kIdLatestPicker);
  NMDATETIMECHANGE change{};
  change.nmhdr.hwndFrom = picker;
  change.nmhdr.idFrom = kIdLatestPicker;
  change.nmhdr.code = DTN_DATETIMECHANGE;
  change.dwFlags = latest ? GDT_VALID : GDT_NONE;
  GetLocalTime(&change.st);
  if (latest) {
    change.st.wHour = static_cast<WORD>(latest->hour);
    change.st.wMinute = static_cast<WORD>(latest->minute);
  }
  SendMessageW(picker, DTM_SETSYSTEMTIME, change.dwFlags, reinterpret_cast<LPARAM>(&change.st));
  SendMessageW(form.Handle(), WM_NOTIFY, kIdLatestPicker, reinterpret_cast<LPARAM>(&change));
}

// 最晚 and the client's close are drawn from setting.ini as the window is first shown, changed by
// the user, and saved by 退出.
TEST_F(MainWindow, LatestAndTheClientsCloseAreDrawnFromTheSettingsAndSavedOnExit) {
  const struct {
    const char* what;
    const wchar_t* latest;       // setting.ini before; nullptr: no such key
    const wchar_t* closeClient;  // likewise
    std::optional<ClockTime> shown;
    bool ticked;
    std::function<void(const ui::MainWindow&)> change;  // what the user does; none: nothing
    const wchar_t* savedLatest;
    const wchar_t* savedCloseClient;
  } cases[] = {
      {"nothing stored", nullptr, nullptr, std::nullopt, true, {}, L"<none>", L"1"},
      {"both stored", L"23:15", L"0", ClockTime{23, 15}, false, {}, L"23:15", L"0"},
      {"a bad time stored, kept as typed", L"24:00", L"1", std::nullopt, true, {}, L"24:00", L"1"},
      {"a bad time replaced", L"24:00", nullptr, std::nullopt, true,
       [](const ui::MainWindow& form) { PickLatest(form, ClockTime{6, 5}); }, L"06:05", L"1"},
      {"最晚 set", nullptr, nullptr, std::nullopt, true,
       [](const ui::MainWindow& form) { PickLatest(form, ClockTime{6, 5}); }, L"06:05", L"1"},
      {"最晚 unticked", L"23:15", nullptr, ClockTime{23, 15}, true,
       [](const ui::MainWindow& form) { PickLatest(form, std::nullopt); }, L"", L"1"},
      {"the close unticked", nullptr, L"1", std::nullopt, true,
       [](const ui::MainWindow& form) { SendMessageW(form.Control(kIdCloseClientCheck), BM_CLICK, 0, 0); }, L"<none>",
       L"0"},
      {"the close ticked", nullptr, L"0", std::nullopt, false,
       [](const ui::MainWindow& form) { SendMessageW(form.Control(kIdCloseClientCheck), BM_CLICK, 0, 0); }, L"<none>",
       L"1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.latest) WriteIni(L"Latest", c.latest);
    if (c.closeClient) WriteIni(L"CloseClient", c.closeClient);
    ShowConfigured();
    dialogs_.shown.clear();  // a bad time's notice
    EXPECT_EQ(PickedLatest(Control(kIdLatestPicker)), c.shown);
    EXPECT_EQ(SendMessageW(Control(kIdCloseClientCheck), BM_GETCHECK, 0, 0), c.ticked ? BST_CHECKED : BST_UNCHECKED);
    if (c.change) c.change(app_->main);
    app_->main.OnExitClicked();
    EXPECT_TRUE(TakeQuit());
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_EQ(ReadIni(L"Latest"), c.savedLatest);
    EXPECT_EQ(ReadIni(L"CloseClient"), c.savedCloseClient);
  }
}

// While watching, the status line says when 最晚 falls; at its time less the warning's 30 seconds the
// warning opens and says how many ticked downloads are not finished; 取消 goes back to watching,
// with the deadline spent.
TEST_F(MainWindow, TheDeadlineIsOnTheStatusLineAndItsWarningCountsTheUnfinished) {
  const struct {
    const wchar_t* latest;
    WallTime start;
    const wchar_t* status;  // after the first tick
    WallTime warning;       // the first second the warning shows
  } cases[] = {
      {L"10:05", At(10, 0), L"最晚 今天 10:05  预计完成时间未知  >", At(10, 4, 30)},
      {L"00:00", At(23, 50), L"最晚 明天 00:00  预计完成时间未知  >", At(23, 59, 30)},
  };
  FakeWallClock wall;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Latest=" << std::string(c.latest, c.latest + 5));
    TearDown();
    SetUp();
    wall.now = c.start;
    clock_ = &wall;
    Build(PowerAvailability{});
    WriteIni(L"Latest", c.latest);
    ShowConfigured(L"0");
    app_->main.OnTickAllChosen();
    StartStop();
    Tick();
    EXPECT_EQ(Text(kIdStatusLabel), c.status);
    EXPECT_FALSE(IsWindowEnabled(Control(kIdLatestPicker)));

    wall.now = c.warning - std::chrono::seconds(1);
    Tick();
    EXPECT_FALSE(IsWindowVisible(app_->warning.Handle())) << "a second early";
    wall.now = c.warning;
    Tick();
    HWND hwnd = app_->warning.Handle();
    ASSERT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(app_->warning.Text(kIdWarningDeadline), L"已到最晚时间，2 个下载尚未完成");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd, kIdWarningDeadline)));
    EXPECT_EQ(ClientSize(hwnd).cy, win::Scale(100, app_->warning.Dpi()));
    EXPECT_EQ(Text(kIdStatusLabel).find(L"最晚"), std::wstring::npos) << "the deadline is spent";

    app_->warning.OnCancelClicked();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(ClientSize(hwnd).cy, win::Scale(88, app_->warning.Dpi()));
    EXPECT_EQ(Text(kIdStartStopButton), text::kStopWatching) << "back to watching";
    wall.now += std::chrono::minutes(2);
    Tick();
    EXPECT_FALSE(IsWindowVisible(hwnd)) << "no second warning";
    StartStop();  // 停止监控
  }
}

bool ShellHasProgramIcon(HWND owner) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = owner;
  nid.uID = 1;
  nid.uFlags = NIF_TIP;
  wcscpy_s(nid.szTip, text::kAppTitle);
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

HWND OwnTrayOwner() {
  for (HWND w = FindWindowExW(nullptr, nullptr, kTrayOwnerClass, nullptr); w != nullptr;
       w = FindWindowExW(nullptr, w, kTrayOwnerClass, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

TEST_F(MainWindow, TrayIconComesBackWhenTheTaskbarIsCreatedAgainAndGoesWithExit) {
  HWND owner = OwnTrayOwner();
  ASSERT_NE(owner, nullptr);
  EXPECT_FALSE(IsWindowVisible(owner));
  ASSERT_TRUE(ShellHasProgramIcon(owner)) << "the icon is there from start-up";

  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = owner;
  nid.uID = 1;
  Shell_NotifyIconW(NIM_DELETE, &nid);  // as when Explorer restarts
  ASSERT_FALSE(ShellHasProgramIcon(owner));
  SendMessageW(owner, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(ShellHasProgramIcon(owner));

  app_->main.OnExitClicked();  // idle: Exit saves and removes the icon
  EXPECT_FALSE(ShellHasProgramIcon(owner));
}

}  // namespace
