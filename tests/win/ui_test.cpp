// The two windows in-process: their handlers called directly, with recording dialogs and a power-off
// interface that only records (never the real one), on a temporary download folder with the real
// directory search, file probe and profile functions.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/part_met.h"
#include "core/power_off.h"
#include "core/texts.h"
#include "platform/win_services.h"
#include "tests/native/part_met_files.h"
#include "ui/control_ids.h"
#include "ui/unit1_win.h"
#include "ui/unit2_win.h"

namespace fs = std::filesystem;
using namespace hx;
using namespace hx::ui;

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

// The privilege steps succeed unless told otherwise; the power-off request is only recorded.
class FakePowerApi final : public PowerApi {
 public:
  bool tokenOpens = true;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> exitRequests;

  std::optional<std::uint32_t> PlatformId() override { return kVerPlatformWin32Nt; }
  bool OpenProcessToken(std::uint32_t) override { return tokenOpens; }
  bool LookupPrivilege(const wchar_t*) override { return true; }
  AdjustResult EnablePrivilege() override { return AdjustResult::Ok; }
  bool RequestExit(std::uint32_t flags, std::uint32_t reason) override {
    exitRequests.emplace_back(flags, reason);
    return true;
  }
};

// The real directory search, with a hook that runs before each entry is read (as messages handled
// during a long listing would run).
class HookedSearcher final : public DirectorySearcher {
 public:
  std::function<void(int entry)> beforeEntry;

  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override {
    std::unique_ptr<DirectorySearch> search = real_.Open(mask);
    if (!search || !beforeEntry) return search;
    return std::make_unique<Hooked>(std::move(search), beforeEntry);
  }

 private:
  class Hooked final : public DirectorySearch {
   public:
    Hooked(std::unique_ptr<DirectorySearch> inner, std::function<void(int)> hook)
        : inner_(std::move(inner)), hook_(std::move(hook)) {}
    bool Next(FoundEntry& entry) override {
      hook_(entries_++);
      return inner_->Next(entry);
    }

   private:
    std::unique_ptr<DirectorySearch> inner_;
    std::function<void(int)> hook_;
    int entries_ = 0;
  };

  win::WinDirectorySearcher real_;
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

fs::path FreshTempFolder(const wchar_t* prefix) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  static int serial = 0;
  fs::path root = fs::path(temp) / (std::wstring(prefix) + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(++serial));
  fs::remove_all(root);
  fs::create_directories(root);
  return root;
}

// ======================= Form2: the shutdown warning =======================

class WarningWindow : public ::testing::Test {
 protected:
  void TearDown() override { TakeQuit(); }

  std::wstring Seconds() const { return form.Text(kIdWarnLabel3); }
  void Tick(int times) {
    for (int i = 0; i < times; ++i) form.Timer1Timer();
  }

  FakeDialogs dialogs;
  FakePowerApi power;
  TForm2 form{{dialogs, power}};
};

TEST_F(WarningWindow, LooksAsDesignedAndStartsHidden) {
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
  EXPECT_EQ(client.cy, win::Scale(88, dpi));

  const struct {
    int id;
    const wchar_t* text;
  } texts[] = {
      {kIdWarnLabel1, text::kWarningText}, {kIdWarnLabel2, text::kWarningTimeLeft}, {kIdWarnLabel3, L"30"},
      {kIdWarnLabel4, text::kWarningSeconds}, {IDCANCEL, text::kWarningCancel},
  };
  for (const auto& t : texts) EXPECT_EQ(WindowText(GetDlgItem(hwnd, t.id)), t.text) << t.id;
  const RECT cancel = RectInParent(GetDlgItem(hwnd, IDCANCEL));
  EXPECT_EQ(cancel.left, win::Scale(248, dpi));
  EXPECT_EQ(cancel.top, win::Scale(43, dpi));
}

TEST_F(WarningWindow, AsksForThePowerOffOnTheThirtyFirstTickAndAgainEachSecond) {
  form.ShowWarning();
  EXPECT_TRUE(IsWindowVisible(form.Handle()));
  EXPECT_TRUE(form.Counting());
  EXPECT_TRUE(form.TimerRunning(kTimerWarning));
  EXPECT_EQ(Seconds(), L"30");
  for (int left = 29; left >= 0; --left) {
    form.Timer1Timer();
    ASSERT_EQ(Seconds(), std::to_wstring(left));
  }
  EXPECT_TRUE(power.exitRequests.empty()) << "30 ticks only count down";

  form.Timer1Timer();
  ASSERT_EQ(power.exitRequests.size(), 1u);
  EXPECT_EQ(power.exitRequests[0], (std::pair<std::uint32_t, std::uint32_t>{12, 0}));
  EXPECT_EQ(Seconds(), L"0");
  EXPECT_TRUE(IsWindowVisible(form.Handle())) << "the window stays while the system goes down";

  form.Timer1Timer();  // the system did not go down: ask again
  EXPECT_EQ(power.exitRequests.size(), 2u);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WarningWindow, EscCancelAndCloseBoxStopTheCountAndRestoreThirty) {
  HWND hwnd = form.Handle();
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
    form.ShowWarning();
    Tick(18);
    ASSERT_EQ(Seconds(), L"12");
    way.cancel();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(form.Counting());
    EXPECT_FALSE(form.TimerRunning(kTimerWarning));
    EXPECT_EQ(Seconds(), L"30");
    Tick(40);  // late ticks change nothing
    EXPECT_EQ(Seconds(), L"30");
  }
  form.ShowWarning();  // shown again later: from the start
  EXPECT_EQ(Seconds(), L"30");
  form.Timer1Timer();
  EXPECT_EQ(Seconds(), L"29");
  EXPECT_TRUE(power.exitRequests.empty());
}

TEST_F(WarningWindow, FailedPowerOffIsToldOnceAndClosesTheWindow) {
  power.tokenOpens = false;
  dialogs.whileOpen = [&] { Tick(3); };  // ticks that fall due under the box
  form.ShowWarning();
  Tick(31);

  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], (Box{L"info", form.Handle(), text::kPowerOffFailed, text::kAppTitle}));
  EXPECT_EQ(power.exitRequests.size(), 1u) << "one request, no second attempt";
  EXPECT_FALSE(IsWindowVisible(form.Handle()));
  EXPECT_FALSE(form.Counting());
  EXPECT_EQ(Seconds(), L"30");

  Tick(40);
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(power.exitRequests.size(), 1u);
}

TEST_F(WarningWindow, ShowingAgainWhileCountingKeepsTheCount) {
  form.ShowWarning();
  Tick(5);
  form.ShowWarning();
  EXPECT_EQ(Seconds(), L"25");
  EXPECT_TRUE(IsWindowVisible(form.Handle()));
  form.Timer1Timer();
  EXPECT_EQ(Seconds(), L"24");
}

// ======================= Form1: the main window =======================

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = FreshTempFolder(L"hx-ui-");
    incoming_ = root_ / L"incoming";
    fs::create_directories(incoming_);
    for (const wchar_t* name : {L"001.part", L"001.part.met", L"002.part"}) WriteFile(incoming_ / name);
    fs::create_directories(incoming_ / L"x.part");
    settingsFile_ = (root_ / L"setting.ini").wstring();
    form_ = std::make_unique<TForm1>(
        TForm1::Services{dialogs_, searcher_, probe_, profile_, settingsFile_, warning_, &partMets_});
  }

  void TearDown() override {
    form_.reset();
    TakeQuit();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::wstring Dir() const { return incoming_.wstring() + L"\\"; }
  HWND Control(int id) const { return form_->Control(id); }
  std::wstring Text(int id) const { return form_->Text(id); }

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
    form_->FormShow();
  }

  // Rows as the list view shows them: name, full path, ticked.
  struct Row {
    std::wstring name;
    std::wstring path;
    bool ticked;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> Rows() const {
    HWND list = Control(kIdLv1);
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
    bool inputsEnabled[4];  // lv1, edt1, BitBtn2, BitBtn1
    bool watchTimer;
    bool shareTimer;
    std::wstring status;
  };
  void ExpectControls(const Controls& expected) const {
    EXPECT_EQ(Text(kIdBitBtn3), expected.startStop);
    const int ids[] = {kIdLv1, kIdEdt1, kIdBitBtn2, kIdBitBtn1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(IsWindowEnabled(Control(ids[i])) != FALSE, expected.inputsEnabled[i]) << ids[i];
    EXPECT_EQ(form_->TimerRunning(kTimerMonitor), expected.watchTimer);
    EXPECT_EQ(form_->TimerRunning(kTimerShare), expected.shareTimer);
    EXPECT_EQ(Text(kIdLbl3), expected.status);
  }
  static Controls Idle(std::wstring status = L"") {
    return {text::kStartWatching, {true, true, true, true}, false, false, std::move(status)};
  }

  // Sends the list's click notification for the point, as a mouse click on the list would.
  void ClickList(POINT at, UINT code = NM_CLICK) {
    HWND list = Control(kIdLv1);
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = kIdLv1;
    click.hdr.code = code;
    LVHITTESTINFO hit{};
    hit.pt = at;
    click.iItem = ListView_HitTest(list, &hit);
    click.ptAction = at;
    SendMessageW(form_->Handle(), WM_NOTIFY, kIdLv1, reinterpret_cast<LPARAM>(&click));
  }
  // A point of the row where the list view reports its check box (nullopt when it has none).
  std::optional<POINT> CheckBoxOf(int row) const {
    HWND list = Control(kIdLv1);
    RECT bounds{};
    if (!ListView_GetItemRect(list, row, &bounds, LVIR_BOUNDS)) return std::nullopt;
    for (int x = bounds.left; x < bounds.right; ++x) {
      LVHITTESTINFO hit{};
      hit.pt = {x, (bounds.top + bounds.bottom) / 2};
      if (ListView_HitTest(list, &hit) == row && (hit.flags & LVHT_ONITEMSTATEICON)) return hit.pt;
    }
    return std::nullopt;
  }

  fs::path root_, incoming_;
  std::wstring settingsFile_;
  FakeDialogs dialogs_;
  FakePowerApi power_;
  HookedSearcher searcher_;
  win::WinFileProbe probe_;
  win::WinProfileStore profile_;
  win::WinPartMetSource partMets_;
  TForm2 warning_{{dialogs_, power_}};
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindow, LooksAsDesigned) {
  HWND hwnd = form_->Handle();
  EXPECT_EQ(WindowText(hwnd), text::kMainCaption);
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX)) << "a fixed dialog frame";
  EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  EXPECT_FALSE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  const UINT dpi = form_->Dpi();
  const SIZE client = ClientSize(hwnd);
  EXPECT_EQ(client.cx, win::Scale(379, dpi));
  EXPECT_EQ(client.cy, win::Scale(350, dpi));

  const struct {
    int id;
    const wchar_t* text;
    int left96, top96;  // in the window's client area
  } controls[] = {
      {kIdLabel1, text::kDirPrompt, 24, 24},     {kIdEdit1, L"", 24, 43},
      {kIdBitBtn1, text::kBrowse, 296, 41},      {kIdLabel2, text::kTasksPrompt, 24, 80},
      {kIdLv1, L"", 24, 99},                     {kIdLbl1, text::kShareBefore, 24, 261},
      {kIdEdt1, L"30", 90, 256},                 {kIdLbl2, text::kShareAfter, 117, 261},
      {kIdBitBtn2, text::kRefresh, 183, 256},    {kIdBitBtn3, text::kStartWatching, 272, 256},
      {kIdBtn1, text::kHide, 183, 295},          {kIdBitBtn4, text::kExit, 272, 295},
      {kIdLbl3, L"", 22, 303},                   {kIdLbl4, text::kContact, 41, 329},
  };
  for (const auto& c : controls) {
    HWND control = GetDlgItem(hwnd, c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(GetParent(control), hwnd) << c.id << ": notifications must reach the window";
    EXPECT_EQ(WindowText(control), c.text) << c.id;
    const RECT r = RectInParent(control);
    EXPECT_EQ(r.left, win::Scale(c.left96, dpi)) << c.id;
    EXPECT_EQ(r.top, win::Scale(c.top96, dpi)) << c.id;
  }
  EXPECT_EQ(GetWindow(Control(kIdGroupBox1), GW_HWNDNEXT), nullptr)
      << "the group box lies under the controls it frames";

  // Tab order.
  const int order[] = {kIdEdit1, kIdBitBtn1, kIdBitBtn2, kIdBitBtn3, kIdLv1, kIdEdt1, kIdBitBtn4, kIdBtn1, kIdEdit1};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_EQ(GetNextDlgTabItem(hwnd, Control(order[i]), FALSE), Control(order[i + 1])) << "after " << order[i];
  }

  // The task list: report view, owner data, check boxes, grid lines, whole rows, no label editing.
  HWND list = Control(kIdLv1);
  const LONG_PTR listStyle = GetWindowLongPtrW(list, GWL_STYLE);
  EXPECT_EQ(listStyle & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_FALSE(listStyle & (LVS_SINGLESEL | LVS_EDITLABELS));
  const DWORD listExStyle = ListView_GetExtendedListViewStyle(list);
  EXPECT_EQ(listExStyle & (LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT),
            static_cast<DWORD>(LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT));
  // "任务" and "文件名" keep their places as the first two sub-items; the download's name, size and
  // progress are shown between them.
  const wchar_t* columns[] = {text::kColumnTask, text::kColumnFile, text::kColumnName, text::kColumnSize,
                              text::kColumnProgress};
  for (int i = 0; i < 5; ++i) {
    wchar_t heading[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = heading;
    column.cchTextMax = 64;
    ASSERT_TRUE(ListView_GetColumn(list, i, &column));
    EXPECT_STREQ(heading, columns[i]);
  }
  int columnOrder[5] = {};
  ASSERT_TRUE(ListView_GetColumnOrderArray(list, 5, columnOrder));
  EXPECT_EQ(std::vector<int>(columnOrder, columnOrder + 5), (std::vector<int>{0, 2, 3, 4, 1}));
  EXPECT_EQ(ListView_GetColumnWidth(list, 0), win::Scale(64, dpi));
  RECT listClient{};
  GetClientRect(list, &listClient);
  int total = 0;
  for (int i = 0; i < 5; ++i) total += ListView_GetColumnWidth(list, i);
  EXPECT_EQ(total, listClient.right) << "文件名 fills the rest of the list, and nothing needs scrolling sideways";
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
             MetFile().String(kName, "\xE7\x94\xB5\xE5\xBD\xB1.mkv").Number(kSize, 1000).Gap(0, 0, 1000).Build());
  WriteFile(incoming_ / L"003.part");
  writeBytes(incoming_ / L"003.part.met", Bytes{0xE0, 0x01, 0x02});  // corrupt, no backup
  WriteFile(incoming_ / L"004.part");
  writeBytes(incoming_ / L"004.part.met.bak", MetFile().String(kName, "backup.iso").Number(kSize, 1536).Build());
  WriteFile(incoming_ / L"005.part");
  writeBytes(incoming_ / L"005.part.met", MetFile().String(kName, evilUtf8).Build());
  ShowConfigured();

  HWND list = Control(kIdLv1);
  const auto cell = [&](int row, int subItem) {
    wchar_t text[1024] = {};
    ListView_GetItemText(list, row, subItem, text, 1024);
    return std::wstring(text);
  };
  const struct {
    const wchar_t* part;
    std::wstring name, size, progress;
  } expected[] = {
      {L"001.part", L"ubuntu-24.04-desktop-amd64.iso", L"5.7 GB", L"43%"},
      {L"002.part", L"电影.mkv", L"1000 B", L"0%"},
      {L"003.part", L"", L"", L""},
      {L"004.part", L"backup.iso", L"1.5 KB", L"100%"},
      {L"005.part", L"evilgpj.exe" + std::wstring(188, L'x') + L"…", L"", L""},
  };
  ASSERT_EQ(ListView_GetItemCount(list), 5);
  const UINT dpi = form_->Dpi();
  for (const auto& e : expected) {
    SCOPED_TRACE(std::string(e.part, e.part + wcslen(e.part)));
    const int row = RowOf(e.part);
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(row, 0), e.part);
    EXPECT_EQ(cell(row, 1), Dir() + e.part);
    EXPECT_EQ(cell(row, 2), e.name);
    EXPECT_EQ(cell(row, 3), e.size);
    EXPECT_EQ(cell(row, 4), e.progress);
    // Readable as it stands: the file name, size and progress fit their columns, and the name
    // column shows a short name whole.
    for (const int subItem : {0, 3, 4}) {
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
  for (const int subItem : {0, 2, 3, 4}) shown += ListView_GetColumnWidth(list, subItem);
  EXPECT_LE(shown, listClient.right) << "no sideways scrolling to see them";

  // The tip over a row gives the full name, its facts and the path.
  const auto tipOf = [&](int row) {
    wchar_t text[INFOTIPSIZE] = {};
    NMLVGETINFOTIPW tip{};
    tip.hdr.hwndFrom = list;
    tip.hdr.idFrom = kIdLv1;
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.pszText = text;
    tip.cchTextMax = INFOTIPSIZE;
    tip.iItem = row;
    SendMessageW(form_->Handle(), WM_NOTIFY, kIdLv1, reinterpret_cast<LPARAM>(&tip));
    return std::wstring(text);
  };
  EXPECT_TRUE(ListView_GetExtendedListViewStyle(list) & LVS_EX_INFOTIP);
  EXPECT_EQ(tipOf(RowOf(L"001.part")), L"ubuntu-24.04-desktop-amd64.iso\n5.7 GB  43%\n" + Dir() + L"001.part");
  EXPECT_EQ(tipOf(RowOf(L"003.part")), L"003.part\n" + Dir() + L"003.part");

  // The row of the corrupt file works like any other: ticked and watched, it keeps the monitor
  // waiting while its .part is there, and its .part alone decides.
  const int corrupt = RowOf(L"003.part");
  form_->N2Click();
  const std::optional<POINT> box = CheckBoxOf(corrupt);
  ASSERT_TRUE(box.has_value());
  ClickList(*box);
  ASSERT_TRUE(form_->Tasks()[static_cast<std::size_t>(corrupt)].Checked);
  form_->BitBtn3Click();
  ASSERT_EQ(form_->State(), MonitorState::Watching);
  fs::remove(incoming_ / L"003.part.met");
  form_->Timer1Timer();
  EXPECT_EQ(form_->State(), MonitorState::Watching) << "the .part is still there";
  fs::remove(incoming_ / L"003.part");
  form_->Timer1Timer();
  EXPECT_EQ(form_->State(), MonitorState::Sharing);
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MainWindow, FirstShowingListsTheConfiguredFolderOnce) {
  ShowConfigured(L"45");
  EXPECT_EQ(Text(kIdEdit1), Dir());
  EXPECT_EQ(Text(kIdEdt1), L"45");
  std::vector<Row> rows = Rows();
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  EXPECT_EQ(rows, (std::vector<Row>{{L"001.part", Dir() + L"001.part", false}, {L"002.part", Dir() + L"002.part", false}}));
  EXPECT_TRUE(dialogs_.shown.empty());

  // Shown again (from the tray): the settings are not read again.
  WriteIni(L"shareTime", L"99");
  form_->FormShow();
  EXPECT_EQ(Text(kIdEdt1), L"45");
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
    form_->SetText(kIdEdit1, L"");
    dialogs_.shown.clear();
    dialogs_.folder = c.folder;
    form_->FormShow();
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_EQ(dialogs_.shown[0], (Box{L"info", form_->Handle(), text::kFirstUse, text::kAppTitle}));
    EXPECT_EQ(dialogs_.shown[1], (Box{L"folder", form_->Handle(), text::kChooseFolderTitle, L""}));
    EXPECT_EQ(Text(kIdEdt1), L"30");
    EXPECT_EQ(Text(kIdEdit1), c.edit1);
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

  form_->N1Click();
  expectTicks(true, true);
  form_->N2Click();
  expectTicks(false, false);

  const std::optional<POINT> box = CheckBoxOf(second);
  ASSERT_TRUE(box.has_value()) << "the list view shows no check box";
  ClickList(*box);
  expectTicks(false, true);
  ClickList(*box, NM_DBLCLK);  // the second click of a double click
  expectTicks(false, false);
  RECT label{};
  ListView_GetItemRect(Control(kIdLv1), first, &label, LVIR_LABEL);
  ClickList({(label.left + label.right) / 2, (label.top + label.bottom) / 2});
  expectTicks(false, false);  // a click on the name only selects

  // Space: the selected rows take the opposite of the focused row's tick.
  HWND list = Control(kIdLv1);
  form_->N1Click();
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
  form_->N1Click();
  form_->BitBtn3Click();
  ExpectControls({text::kStopWatching, {false, false, false, false}, true, false, L""});
  EXPECT_EQ(form_->State(), MonitorState::Watching);

  // While watching, neither Refresh nor Browse touches the rows.
  form_->BitBtn2Click();
  form_->BitBtn1Click();
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true}));

  form_->Timer1Timer();
  EXPECT_EQ(Text(kIdLbl3), L">");
  fs::remove(incoming_ / L"001.part");
  form_->Timer1Timer();
  ExpectControls({text::kStopWatching, {false, false, false, false}, true, false, L">>"});

  fs::remove(incoming_ / L"002.part");
  form_->Timer1Timer();
  ExpectControls({text::kStopWatching, {false, false, false, false}, false, true, L"进入共享：0分钟后关机！>"});
  EXPECT_FALSE(IsWindowVisible(warning_.Handle()));

  form_->tmr1Timer();  // 0 minutes: the first sharing tick hands over to the warning
  EXPECT_TRUE(IsWindowVisible(warning_.Handle()));
  EXPECT_TRUE(warning_.Counting());
  EXPECT_EQ(warning_.Text(kIdWarnLabel3), L"30");
  ExpectControls(Idle());
  EXPECT_EQ(form_->State(), MonitorState::Idle);
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(power_.exitRequests.empty());
}

TEST_F(MainWindow, StartIsRefusedWithANotice) {
  const struct {
    const char* name;
    bool emptyFolder;
    bool tick;
    const wchar_t* minutes;
    Box box;
  } cases[] = {
      {"no rows", true, true, L"30", {L"info", nullptr, text::kNoTasks, text::kAppTitle}},
      {"nothing ticked", false, false, L"30", {L"info", nullptr, text::kNothingTicked, text::kAppTitle}},
      {"minutes not a number", false, true, L"3a", {L"error", nullptr, L"'3a' is not a valid integer value", text::kAppTitle}},
      {"minutes too large", false, true, L"99999999", {L"error", nullptr, L"'99999999' is not a valid integer value", text::kAppTitle}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root_ / (c.emptyFolder ? L"empty" : L"incoming");
    fs::create_directories(folder);
    form_->SetText(kIdEdit1, folder.wstring() + L"\\");
    form_->BitBtn2Click();
    if (c.tick) form_->N1Click();
    form_->SetText(kIdEdt1, c.minutes);
    dialogs_.shown.clear();

    form_->BitBtn3Click();
    Box expected = c.box;
    expected.owner = form_->Handle();
    EXPECT_EQ(dialogs_.shown, std::vector<Box>{expected});
    ExpectControls(Idle());
    EXPECT_EQ(Text(kIdEdt1), c.minutes);
  }
}

TEST_F(MainWindow, ExitWhileWatchingAsksOnceAndNeverSaves) {
  const auto startWatching = [&] {
    form_->SetText(kIdEdit1, Dir());
    form_->BitBtn2Click();
    form_->N1Click();
    form_->BitBtn3Click();
    ASSERT_EQ(form_->State(), MonitorState::Watching);
  };
  const auto expectOneQuestion = [&] {
    EXPECT_EQ(dialogs_.shown, (std::vector<Box>{{L"ask", form_->Handle(), text::kExitQuestion, text::kExitQuestionCaption}}));
    dialogs_.shown.clear();
    EXPECT_FALSE(fs::exists(settingsFile_)) << "nothing is saved while watching";
    EXPECT_TRUE(IsWindow(form_->Handle())) << "windows are destroyed only after the message loop";
  };

  // No: whichever way, one question and the program keeps watching.
  startWatching();
  dialogs_.answerYes = false;
  const struct {
    const char* way;
    std::function<void()> exit;
  } ways[] = {
      {"退出", [&] { form_->BitBtn4Click(); }},
      {"tray 退出", [&] { SendMessageW(form_->Handle(), WM_COMMAND, kIdN4, 0); }},
      {"close box", [&] { SendMessageW(form_->Handle(), WM_CLOSE, 0, 0); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    way.exit();
    expectOneQuestion();
    EXPECT_FALSE(form_->QuitRequested());
    EXPECT_FALSE(TakeQuit());
    EXPECT_EQ(form_->State(), MonitorState::Watching);
    EXPECT_EQ(Text(kIdBitBtn3), text::kStopWatching);
  }

  // Yes at the close box: one question, the end, nothing saved.
  dialogs_.answerYes = true;
  SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);
  expectOneQuestion();
  EXPECT_TRUE(form_->QuitRequested());
  EXPECT_TRUE(TakeQuit());
  SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);  // a late close while ending asks nothing more
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MainWindow, ExitWhileIdleOrSharingSavesBothKeys) {
  const struct {
    const char* way;
    bool sharing;
    std::function<void()> exit;
  } ways[] = {
      {"退出 while idle", false, [&] { form_->BitBtn4Click(); }},
      {"close box while idle", false, [&] { SendMessageW(form_->Handle(), WM_CLOSE, 0, 0); }},
      {"退出 while sharing", true, [&] { form_->BitBtn4Click(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    TearDown();
    SetUp();
    form_->SetText(kIdEdit1, Dir());
    form_->SetText(kIdEdt1, L"45");
    form_->BitBtn2Click();
    if (way.sharing) {
      form_->N1Click();
      form_->BitBtn3Click();
      fs::remove(incoming_ / L"001.part");
      fs::remove(incoming_ / L"002.part");
      form_->Timer1Timer();
      ASSERT_EQ(form_->State(), MonitorState::Sharing);
    }
    way.exit();
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_TRUE(form_->QuitRequested());
    EXPECT_TRUE(TakeQuit());
    EXPECT_EQ(ReadIni(L"Downloaddir"), Dir());
    EXPECT_EQ(ReadIni(L"shareTime"), L"45");
  }
}

TEST_F(MainWindow, UnwritableSettingsKeepTheProgramOpen) {
  fs::create_directories(settingsFile_);  // setting.ini is a folder: no profile write can succeed
  form_->SetText(kIdEdit1, Dir());
  for (const auto& exit : {std::function<void()>([&] { form_->BitBtn4Click(); }),
                           std::function<void()>([&] { SendMessageW(form_->Handle(), WM_CLOSE, 0, 0); })}) {
    dialogs_.shown.clear();
    exit();
    EXPECT_EQ(dialogs_.shown,
              (std::vector<Box>{{L"error", form_->Handle(), text::kUnableToWrite + settingsFile_, text::kAppTitle}}));
    EXPECT_FALSE(form_->QuitRequested());
    EXPECT_FALSE(TakeQuit());
  }
}

TEST_F(MainWindow, NoTickRunsWhileABoxIsOpen) {
  ShowConfigured(L"0");
  form_->N1Click();
  form_->BitBtn3Click();
  fs::remove(incoming_ / L"001.part");
  fs::remove(incoming_ / L"002.part");

  // The warning's "关机失败！" box is open while the main window's monitor tick falls due.
  power_.tokenOpens = false;
  dialogs_.whileOpen = [&] {
    form_->Timer1Timer();
    EXPECT_EQ(form_->State(), MonitorState::Watching) << "no tick behind the box";
    EXPECT_EQ(Text(kIdLbl3), L"");
  };
  warning_.ShowWarning();
  for (int i = 0; i < 31; ++i) warning_.Timer1Timer();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, text::kPowerOffFailed);

  dialogs_.whileOpen = nullptr;
  form_->Timer1Timer();  // the box is closed: the tick runs
  EXPECT_EQ(form_->State(), MonitorState::Sharing);
}

TEST_F(MainWindow, ShowingHidingAndRestoringFromTheTray) {
  WriteIni(L"Downloaddir", Dir());
  form_->Show();
  Pump();  // FormShow runs once the window is on the screen
  EXPECT_TRUE(IsWindowVisible(form_->Handle()));
  EXPECT_EQ(Text(kIdEdit1), Dir());
  EXPECT_EQ(Rows().size(), 2u);

  form_->N1Click();
  form_->BitBtn3Click();
  form_->btn1Click();  // 最小化: hidden, still watching
  Pump();
  EXPECT_FALSE(IsWindowVisible(form_->Handle()));
  EXPECT_EQ(form_->State(), MonitorState::Watching);
  EXPECT_TRUE(form_->TimerRunning(kTimerMonitor));

  WriteIni(L"Downloaddir", root_.wstring() + L"\\elsewhere\\");
  SendMessageW(form_->Handle(), WM_COMMAND, kIdN3, 0);  // tray menu 显示
  Pump();
  EXPECT_TRUE(IsWindowVisible(form_->Handle()));
  EXPECT_EQ(Text(kIdEdit1), Dir()) << "a configured window does not read the settings again";
  EXPECT_EQ(form_->State(), MonitorState::Watching);
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true}));
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MainWindow, NoCommandSeesAHalfBuiltList) {
  form_->SetText(kIdEdit1, Dir());
  form_->BitBtn2Click();
  form_->N1Click();
  int listedDuring = -1;
  searcher_.beforeEntry = [&](int entry) {
    if (entry != 1) return;
    // Commands arriving while the listing runs (the window answers its messages meanwhile).
    listedDuring = ListView_GetItemCount(Control(kIdLv1));
    form_->BitBtn2Click();
    form_->BitBtn1Click();
    form_->N1Click();
    form_->BitBtn3Click();
    SendMessageW(form_->Handle(), WM_COMMAND, kIdN2, 0);
  };
  form_->BitBtn2Click();
  EXPECT_EQ(listedDuring, 0) << "the old rows go before the listing starts";
  EXPECT_TRUE(dialogs_.shown.empty()) << "no Browse, no notice from Start";
  EXPECT_EQ(form_->State(), MonitorState::Idle);
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, false})) << "one fresh list, once";
}

TEST_F(MainWindow, ClosingDuringALongListingEndsIt) {
  for (int i = 0; i < 600; ++i) WriteFile(incoming_ / (L"many" + std::to_wstring(i) + L".part"));
  form_->SetText(kIdEdit1, Dir());
  int entriesRead = 0;
  searcher_.beforeEntry = [&](int entry) {
    entriesRead = entry + 1;
    if (entry == 1) {
      PostMessageW(form_->Handle(), WM_CLOSE, 0, 0);
      Sleep(50);  // long enough for the listing to make the window answer its messages
    }
  };
  form_->BitBtn2Click();
  EXPECT_TRUE(form_->QuitRequested()) << "the close was handled during the listing";
  EXPECT_EQ(ReadIni(L"Downloaddir"), Dir());
  EXPECT_TRUE(TakeQuit()) << "the end of the loop is passed on to the message loop";
  EXPECT_LT(entriesRead, 600) << "the listing stopped early";
  EXPECT_EQ(ListView_GetItemCount(Control(kIdLv1)), 0);
}

TEST_F(MainWindow, LaysItselfOutAgainForANewDpi) {
  const UINT dpi = 144;
  RECT suggested{100, 100, 100 + win::Scale(400, dpi), 100 + win::Scale(400, dpi)};
  SendMessageW(form_->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(form_->Dpi(), dpi);
  const RECT edit = RectInParent(Control(kIdEdit1));
  EXPECT_EQ(edit.left, win::Scale(24, dpi));
  EXPECT_EQ(edit.top, win::Scale(43, dpi));
  EXPECT_EQ(edit.right, win::Scale(24 + 265, dpi));
  EXPECT_EQ(ListView_GetColumnWidth(Control(kIdLv1), 0), win::Scale(64, dpi));
  const auto fontHeight = [&](int id) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(id), WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfHeight;
  };
  EXPECT_EQ(fontHeight(kIdEdit1), -win::Scale(11, dpi));
  EXPECT_EQ(fontHeight(kIdLbl3), -win::Scale(10, dpi));
}

}  // namespace

namespace {

// The shell's record of the program's icon (owner window, id 1): only a known icon can be modified.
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

  form_->BitBtn4Click();  // idle: Exit saves and removes the icon
  EXPECT_FALSE(ShellHasProgramIcon(owner));
}

}  // namespace
