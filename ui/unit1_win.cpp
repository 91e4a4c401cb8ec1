#include "ui/unit1_win.h"

#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>
#include <wchar.h>

#include <array>
#include <utility>
#include <vector>

#include "core/shell.h"
#include "core/texts.h"
#include "ui/control_ids.h"

namespace hx::ui {
namespace {

// Private messages.
constexpr UINT kMsgFormShow = WM_APP + 1;      // Form1: the window is now on the screen
constexpr UINT kMsgTrayCallback = WM_APP + 2;  // tray owner: an event of the icon
constexpr UINT kMsgTrayMenu = WM_APP + 3;      // tray owner: open pm2 now
constexpr UINT kMsgJobsDone = WM_APP + 4;      // Form1: a job off the window's thread has finished
constexpr UINT kTrayIconId = 1;

// Results that arrive while one of the program's boxes is open wait for it to close; the window
// looks again this often.
constexpr UINT kTimerDeliver = 4;
constexpr UINT kDeliverRetryMs = 100;

constexpr int kTaskColumnWidth96 = 150;

constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP;

// A label as wide as its text, in the window's font.
constexpr ControlDesign Label(int id, const wchar_t* text, Rect96 rect, TextColour colour = TextColour::Default) {
  return {id, WC_STATICW, text, kLabel, 0, rect, FontKind::Normal, colour, true};
}

// GroupBox1's controls are children of the form, placed at the group box's offset.
constexpr Rect96 InGroupBox1(int x, int y, int width, int height) { return {8 + x, 8 + y, width, height}; }

// In creation order: the group box first (then moved under its siblings), then the tab order
// Edit1, BitBtn1, BitBtn2, BitBtn3, lv1, edt1, BitBtn4, btn1; labels are no tab stops. lbl3 keeps
// its fixed size.
const std::array<ControlDesign, 15> kControls{{
    {kIdGroupBox1, WC_BUTTONW, L"", BS_GROUPBOX, 0, {8, 8, 361, 281}},
    Label(kIdLabel1, text::kDirPrompt, InGroupBox1(16, 16, 307, 13)),
    {kIdEdit1, WC_EDITW, L"", kEdit, WS_EX_CLIENTEDGE, InGroupBox1(16, 35, 265, 21)},
    {kIdBitBtn1, WC_BUTTONW, text::kBrowse, kButton, 0, InGroupBox1(288, 33, 57, 25)},
    Label(kIdLabel2, text::kTasksPrompt, InGroupBox1(16, 72, 108, 13)),
    {kIdBitBtn2, WC_BUTTONW, text::kRefresh, kButton, 0, InGroupBox1(175, 248, 83, 25)},
    {kIdBitBtn3, WC_BUTTONW, text::kStartWatching, kButton, 0, InGroupBox1(264, 248, 81, 25)},
    {kIdLv1, WC_LISTVIEWW, L"", LVS_REPORT | LVS_OWNERDATA | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE,
     InGroupBox1(16, 91, 329, 151)},
    Label(kIdLbl1, text::kShareBefore, InGroupBox1(16, 253, 60, 13)),
    {kIdEdt1, WC_EDITW, text::kDefaultShareMinutes, kEdit, WS_EX_CLIENTEDGE, InGroupBox1(82, 248, 23, 21)},
    Label(kIdLbl2, text::kShareAfter, InGroupBox1(109, 253, 60, 13)),
    {kIdBitBtn4, WC_BUTTONW, text::kExit, kButton, 0, {272, 295, 81, 25}},
    {kIdBtn1, WC_BUTTONW, text::kHide, kButton, 0, {183, 295, 83, 26}},
    {kIdLbl3, WC_STATICW, L"", kLabel, 0, {22, 303, 155, 13}, FontKind::StatusBold, TextColour::Black},
    Label(kIdLbl4, text::kContact, {41, 329, 294, 13}, TextColour::Grey),
}};

const FormDesign kForm{
    kMainWindowClass, text::kMainCaption, 379, 350, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    WS_EX_DLGMODALFRAME, L"MAINICON",
};

UINT TaskbarCreatedMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

HMENU MakePopupMenu(std::initializer_list<std::pair<int, const wchar_t*>> items) {
  HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) ThrowLastError("CreatePopupMenu");
  for (const auto& [id, caption] : items) {
    if (!::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id), caption)) {
      ::DestroyMenu(menu);
      ThrowLastError("AppendMenuW");
    }
  }
  return menu;
}

// Case-insensitive "starts with", for typing a row's first letters in the list.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const std::size_t length = wcslen(prefix);
  return length <= text.size() &&
         ::CompareStringOrdinal(text.c_str(), static_cast<int>(length), prefix, static_cast<int>(length), TRUE) ==
             CSTR_EQUAL;
}

}  // namespace

TForm1::TForm1(Services services)
    : dialogs_(services.dialogs),
      searcher_(services.searcher),
      probe_(services.probe),
      profile_(services.profile),
      settingsFile_(std::move(services.settingsFile)),
      warning_(services.warning) {
  Create(kForm, kControls);
  jobs_.emplace(Handle(), kMsgJobsDone);
  SetUpList();
  pm1_ = MakePopupMenu({{kIdN1, text::kTickAll}, {kIdN2, text::kUntickAll}});
  pm2_ = MakePopupMenu({{kIdN3, text::kTrayShow}, {kIdN4, text::kTrayExit}});
  trayOwner_ = CreateHiddenWindow(kTrayOwnerClass, text::kAppTitle);
  // Run as administrator, the shell's broadcast would be filtered out: after an Explorer restart the
  // icon (and with a hidden window, the whole program) would be lost.
  win::AllowMessageFromLowerIntegrity(trayOwner_, TaskbarCreatedMessage());
  LoadTrayIcon();
  // Without a notification area (a shell that is not running) the program still works; the icon
  // then comes when the taskbar announces itself.
  trycn1_.Add(trayOwner_, kTrayIconId, kMsgTrayCallback, trayIcon_, text::kAppTitle);
  warning_.SetCountingChanged([this] { UpdateSystemRequired(); });
}

TForm1::~TForm1() {
  // Nothing waits for a job still out (it may be stuck on a lost share): its result is dropped and
  // its thread makes no further probe.
  if (listingAbandoned_) *listingAbandoned_ = true;
  AbandonRound();
  jobs_.reset();
  warning_.SetCountingChanged(nullptr);
  win::SetSystemRequired(false);  // nothing keeps the system awake for a window that is gone
  trycn1_.Remove();
  Destroy();
  if (pm1_ != nullptr) ::DestroyMenu(pm1_);
  if (pm2_ != nullptr) ::DestroyMenu(pm2_);
  if (ownTrayIcon_ && trayIcon_ != nullptr) ::DestroyIcon(trayIcon_);
}

void TForm1::Show(int showCommand) {
  ::ShowWindow(Handle(), showCommand == SW_SHOWDEFAULT ? win::StartupShowCommand() : showCommand);
  // A window shown minimised may not be told by WM_SHOWWINDOW (Wine does not): FormShow follows all
  // the same, once.
  if (!formShowQueued_ && ::IsWindowVisible(Handle())) QueueFormShow();
  ::UpdateWindow(Handle());
}

// ---- handlers ----

void TForm1::FormShow() {
  RunHandler(dialogs_, Handle(), [&] {
    if (listing_.Busy()) return;
    const FirstShowPlan plan =
        PlanFirstShow(Text(kIdEdit1), [&] { return ReadSettings(profile_, settingsFile_); });
    if (plan.setShareTime) SetText(kIdEdt1, plan.shareTime);
    switch (plan.action) {
      case FirstShowPlan::Action::Nothing:
        break;
      case FirstShowPlan::Action::Refresh:
        SetText(kIdEdit1, plan.directory);
        BitBtn2Click();
        break;
      case FirstShowPlan::Action::AskForDirectory:
        dialogs_.Information(Handle(), text::kFirstUse);
        BitBtn1Click();
        break;
    }
  });
}

void TForm1::tmr1Timer() {
  if (ModalDialogs::AnyOpen()) return;  // no tick behind an open box
  RunHandler(dialogs_, Handle(), [&] {
    const Monitor::ShareTickResult result = monitor_.ShareTick(Text(kIdEdt1), tasks_);
    ApplyMonitorView();
    if (result.showWarning) ShutDown();
    ShowNotice(result.notice);
  });
}

void TForm1::N2Click() {
  RunHandler(dialogs_, Handle(), [&] {
    if (!TicksMayChange()) return;
    tasks_.UntickAll();
    RedrawList();
  });
}

void TForm1::N4Click() { BitBtn4Click(); }

void TForm1::N3Click() {
  RunHandler(dialogs_, Handle(), [&] {
    ::ShowWindow(Handle(), ::IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);  // FormShow follows
    ::SetForegroundWindow(Handle());
  });
}

void TForm1::btn1Click() {
  RunHandler(dialogs_, Handle(), [&] {
    trycn1_.ShowBalloon(text::kBalloonTitle, text::kHiddenBalloon);
    ::ShowWindow(Handle(), SW_HIDE);  // the timers go on
  });
}

void TForm1::N1Click() {
  RunHandler(dialogs_, Handle(), [&] {
    if (!TicksMayChange()) return;
    tasks_.TickAll();
    RedrawList();
  });
}

void TForm1::Timer1Timer() {
  if (ModalDialogs::AnyOpen()) return;  // no tick behind an open box
  RunHandler(dialogs_, Handle(), [&] {
    // The probes run off the window's thread; OnTickVerdict completes the tick. While the previous
    // tick's probes are still out, this one waits for them.
    Monitor::WatchTickStep step;
    try {
      step = monitor_.BeginWatchTick(Text(kIdEdt1), tasks_);
    } catch (...) {
      ApplyMonitorView();  // the activity indicator moved even so
      throw;
    }
    ApplyMonitorView();
    if (step.round) StartRound(std::move(*step.round), RoundKind::Tick);
    ShowNotice(step.notice);
  });
}

void TForm1::BitBtn3Click() {
  RunHandler(dialogs_, Handle(), [&] {
    if (listing_.Busy()) return;
    // Stopping takes effect at once, whatever probe may still be out; starting looks at the ticked
    // files first, off the window's thread (OnStartVerdict).
    Monitor::StartStopStep step = monitor_.BeginStartStop(Text(kIdEdt1), tasks_);
    AbandonRound();
    ApplyMonitorView();
    if (step.startCheck) StartRound(std::move(*step.startCheck), RoundKind::StartCheck);
    ShowNotice(step.notice);
  });
}

void TForm1::BitBtn2Click() {
  RunHandler(dialogs_, Handle(), [&] {
    if (!monitor_.RowsMayChange()) return;
    StartListing(PartMask(Text(kIdEdit1)));
  });
}

void TForm1::BitBtn1Click() {
  RunHandler(dialogs_, Handle(), [&] {
    if (!monitor_.RowsMayChange()) return;  // Browse is disabled while watching or sharing
    if (const auto folder = dialogs_.ChooseFolder(Handle(), text::kChooseFolderTitle)) {
      SetText(kIdEdit1, BrowsedDirectoryText(*folder));
    }
    BitBtn2Click();
  });
}

void TForm1::FormCloseQuery() {
  // Closing is Exit: one question while watching, otherwise save and end. The window itself is
  // destroyed only after the message loop has ended.
  BitBtn4Click();
}

void TForm1::BitBtn4Click() {
  RunHandler(dialogs_, Handle(), [&] {
    if (quitRequested_) return;
    switch (PlanExit(monitor_.State() == MonitorState::Watching)) {
      case ExitPlan::SaveAndQuit:
        try {
          WriteSettings(profile_, settingsFile_, Settings{Text(kIdEdit1), Text(kIdEdt1)});
        } catch (const AppError& error) {
          // setting.ini cannot be written (the program sits in a folder such as C:\Program Files):
          // the error first, then one way out, so that the program can always be closed.
          dialogs_.Error(Handle(), error.Text());
          if (!dialogs_.AskYesNo(Handle(), text::kExitWithoutSaving, text::kExitQuestionCaption)) return;
        }
        Quit();
        break;
      case ExitPlan::AskThenQuitWithoutSaving:
        if (dialogs_.AskYesNo(Handle(), text::kExitQuestion, text::kExitQuestionCaption)) Quit();
        break;
    }
  });
}

void TForm1::ShutDown() {
  // The sharing tick has already emptied the status line and stopped the monitor.
  RunHandler(dialogs_, Handle(), [&] {
    warning_.ShowWarning();
    ApplyMonitorView();
  });
}

// ---- messages ----

LRESULT TForm1::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd != nullptr && hwnd == trayOwner_) return OnTrayOwnerMessage(hwnd, message, wParam, lParam);
  if (hwnd == Handle()) {
    switch (message) {
      case WM_SHOWWINDOW:
        OnShowWindow(wParam != FALSE, lParam);
        return 0;
      case kMsgFormShow:
        formShowQueued_ = false;
        FormShow();
        return 0;
      case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
      case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<NMHDR*>(lParam));
      case WM_CONTEXTMENU:
        OnContextMenu(reinterpret_cast<HWND>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
      case WM_TIMER:
        if (wParam == kTimerMonitor) Timer1Timer();
        if (wParam == kTimerShare) tmr1Timer();
        if (wParam == kTimerDeliver) {
          ::KillTimer(hwnd, kTimerDeliver);
          DeliverJobs();
        }
        return 0;
      case WM_CLOSE:
        FormCloseQuery();
        return 0;
      case kMsgJobsDone:
        DeliverJobs();
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;  // never holds up the end of the session
      case WM_ENDSESSION:
        OnEndSession(wParam != FALSE);
        return 0;
      default:
        break;
    }
  }
  return Form::HandleMessage(hwnd, message, wParam, lParam);
}

LRESULT TForm1::OnTrayOwnerMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgTrayCallback) {
    OnTrayCallback(LOWORD(lParam));
    return 0;
  }
  if (message == kMsgTrayMenu) {
    OnTrayMenu();
    return 0;
  }
  if (message == WM_COMMAND) {
    OnCommand(LOWORD(wParam), HIWORD(wParam));
    return 0;
  }
  if (message != 0 && message == TaskbarCreatedMessage()) {
    trycn1_.Readd();  // Explorer restarted
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void TForm1::OnLayoutChanged() {
  ListView_SetColumnWidth(List(), 0, Scale(kTaskColumnWidth96));
  FitFileColumn();
}

void TForm1::FitFileColumn() {
  // 文件名 fills the rest of the list, as LVSCW_AUTOSIZE_USEHEADER does for a last column on Windows;
  // reckoned here, since some list views (Wine's) measure every row for it: 10,000 rows cost tens of
  // milliseconds on each refresh.
  HWND list = List();
  RECT client{};
  ::GetClientRect(list, &client);
  const int rest = client.right - ListView_GetColumnWidth(list, 0);
  ListView_SetColumnWidth(list, 1, rest > 0 ? rest : LVSCW_AUTOSIZE_USEHEADER);
}

void TForm1::OnShowWindow(bool shown, LPARAM status) {
  // FormShow runs once the window is really on the screen.
  if (shown && status == 0 && !formShowQueued_) QueueFormShow();
}

void TForm1::QueueFormShow() { formShowQueued_ = ::PostMessageW(Handle(), kMsgFormShow, 0, 0) != FALSE; }

void TForm1::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;  // also the code of a menu command
  switch (id) {
    case kIdBitBtn1: BitBtn1Click(); break;
    case kIdBitBtn2: BitBtn2Click(); break;
    case kIdBitBtn3: BitBtn3Click(); break;
    case kIdBitBtn4: BitBtn4Click(); break;
    case kIdBtn1: btn1Click(); break;
    case kIdN1: N1Click(); break;
    case kIdN2: N2Click(); break;
    case kIdN3: N3Click(); break;
    case kIdN4: N4Click(); break;
    default: break;  // IDOK / IDCANCEL from Enter and Esc: the main window has no such buttons
  }
}

LRESULT TForm1::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != List()) return 0;
  NMHDR& notification = const_cast<NMHDR&>(header);
  switch (header.code) {
    case LVN_GETDISPINFOW:
      OnListGetDispInfo(reinterpret_cast<NMLVDISPINFOW&>(notification));
      return 0;
    case NM_CLICK:
    case NM_DBLCLK:
      OnListClick(reinterpret_cast<const NMITEMACTIVATE&>(notification));
      return 0;
    case LVN_KEYDOWN:
      OnListKeyDown(reinterpret_cast<const NMLVKEYDOWN&>(notification));
      return 0;
    case LVN_ODFINDITEMW: {
      // Typing a name's first letters moves to it.
      const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(notification);
      if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || find.lvfi.psz == nullptr || tasks_.Empty()) return -1;
      const std::size_t count = tasks_.Size();
      const std::size_t start = find.iStart >= 0 ? static_cast<std::size_t>(find.iStart) % count : 0;
      for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = (start + n) % count;
        if (StartsWithNoCase(tasks_[i].Caption, find.lvfi.psz)) return static_cast<LRESULT>(i);
      }
      return -1;
    }
    default:
      return 0;
  }
}

void TForm1::OnContextMenu(HWND target, int x, int y) {
  if (target != List() || !TicksMayChange()) return;
  POINT at{x, y};
  if (x == -1 && y == -1) {  // from the keyboard: at the list's top-left corner
    at = POINT{0, 0};
    ::ClientToScreen(List(), &at);
  }
  ::TrackPopupMenuEx(pm1_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, Handle(), nullptr);
}

void TForm1::OnTrayCallback(UINT event) {
  // The right button's release: WM_RBUTTONUP, or WM_CONTEXTMENU with version 4 (a shell may send
  // both for one click). The menu opens once, from a posted message.
  if (event != WM_RBUTTONUP && event != WM_CONTEXTMENU) return;  // left clicks do nothing
  if (trayMenuPending_ || ModalDialogs::AnyOpen()) return;
  trayMenuPending_ = ::PostMessageW(trayOwner_, kMsgTrayMenu, 0, 0) != FALSE;
}

void TForm1::OnTrayMenu() {
  POINT at{};
  if (::GetCursorPos(&at)) {
    ::SetForegroundWindow(trayOwner_);  // so that the menu closes when the user clicks elsewhere
    ::TrackPopupMenuEx(pm2_, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, trayOwner_, nullptr);
    ::PostMessageW(trayOwner_, WM_NULL, 0, 0);
  }
  trayMenuPending_ = false;
}

// ---- the task list view ----

HWND TForm1::List() const noexcept { return Control(kIdLv1); }

void TForm1::SetUpList() {
  HWND list = List();
  constexpr DWORD kExStyle = LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
  ListView_SetExtendedListViewStyleEx(list, kExStyle, kExStyle);
  // The rows live in the task list; the list view asks for the check boxes as for the texts.
  ListView_SetCallbackMask(list, LVIS_STATEIMAGEMASK);

  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.cx = Scale(kTaskColumnWidth96);
  column.pszText = const_cast<wchar_t*>(text::kColumnTask);
  column.iSubItem = 0;
  if (ListView_InsertColumn(list, 0, &column) == -1) ThrowLastError("LVM_INSERTCOLUMNW");
  column.pszText = const_cast<wchar_t*>(text::kColumnFile);
  column.iSubItem = 1;
  if (ListView_InsertColumn(list, 1, &column) == -1) ThrowLastError("LVM_INSERTCOLUMNW");
  ListView_SetColumnWidth(list, 1, LVSCW_AUTOSIZE_USEHEADER);
}

void TForm1::FillList() {
  HWND list = List();
  // Owner data: the view only learns the count; the rows are read when they are drawn.
  ListView_SetItemCountEx(list, static_cast<int>(tasks_.Size()), LVSICF_NOSCROLL);
  FitFileColumn();
  ::InvalidateRect(list, nullptr, TRUE);
}

void TForm1::RedrawList() {
  if (!tasks_.Empty()) ListView_RedrawItems(List(), 0, static_cast<int>(tasks_.Size()) - 1);
}

void TForm1::OnListGetDispInfo(NMLVDISPINFOW& info) const {
  LVITEMW& item = info.item;
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= tasks_.Size()) return;
  const TaskRow& row = tasks_[static_cast<std::size_t>(item.iItem)];
  if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
    const wchar_t* text = item.iSubItem == 0 ? row.Caption.c_str() : item.iSubItem == 1 ? row.FullPath.c_str() : L"";
    wcsncpy_s(item.pszText, static_cast<std::size_t>(item.cchTextMax), text, _TRUNCATE);
  }
  if ((item.mask & LVIF_STATE) != 0) {
    item.state = (item.state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(row.Checked ? 2 : 1);
    item.stateMask |= LVIS_STATEIMAGEMASK;
  }
}

void TForm1::OnListClick(const NMITEMACTIVATE& click) {
  if (!TicksMayChange()) return;
  LVHITTESTINFO hit{};
  hit.pt = click.ptAction;
  const int index = ListView_HitTest(List(), &hit);
  if (index < 0 || static_cast<std::size_t>(index) >= tasks_.Size() || (hit.flags & LVHT_ONITEMSTATEICON) == 0) return;
  const auto row = static_cast<std::size_t>(index);
  ToggleRows({row}, !tasks_[row].Checked);
}

void TForm1::OnListKeyDown(const NMLVKEYDOWN& key) {
  if (key.wVKey != VK_SPACE || !TicksMayChange()) return;
  HWND list = List();
  std::vector<std::size_t> rows;
  for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(list, i, LVNI_SELECTED)) {
    rows.push_back(static_cast<std::size_t>(i));
  }
  const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
  if (rows.empty() && focused >= 0) rows.push_back(static_cast<std::size_t>(focused));
  if (rows.empty()) return;
  // The selected rows all take the opposite of the focused row's tick (of the first one's if the
  // focused row is not selected).
  std::size_t lead = rows.front();
  for (const std::size_t row : rows) {
    if (focused >= 0 && row == static_cast<std::size_t>(focused)) lead = row;
  }
  if (lead >= tasks_.Size()) return;
  ToggleRows(rows, !tasks_[lead].Checked);
}

void TForm1::ToggleRows(const std::vector<std::size_t>& rows, bool checked) {
  for (const std::size_t row : rows) {
    if (row >= tasks_.Size()) continue;
    tasks_.SetChecked(row, checked);
    ListView_RedrawItems(List(), static_cast<int>(row), static_cast<int>(row));
  }
}

bool TForm1::TicksMayChange() const noexcept {
  return !listing_.Busy() && !monitor_.StartPending() && monitor_.View().inputsEnabled;
}

// ---- work off the window's thread ----

void TForm1::StartListing(const std::wstring& mask) {
  // A newer listing replaces one still out (perhaps stuck on a share that went away).
  if (listingAbandoned_) *listingAbandoned_ = true;
  // The old rows go first: no half-built list is ever on the screen.
  tasks_.Clear();
  FillList();
  const std::uint64_t generation = listing_.Begin();
  DirectorySearcher& searcher = searcher_;
  listingAbandoned_ = jobs_->Start([this, generation, mask, &searcher](const win::BackgroundJobs::Abandoned& abandoned) {
    std::vector<TaskRow> rows = ListPartFiles(mask, searcher, [&] { return !abandoned->load(); });
    return std::function<void()>([this, generation, rows = std::move(rows)]() mutable {
      OnListingDone(generation, std::move(rows));
    });
  });
}

void TForm1::OnListingDone(std::uint64_t generation, std::vector<TaskRow> rows) {
  RunHandler(dialogs_, Handle(), [&] {
    if (!listing_.Finish(generation)) return;  // a newer listing was asked for meanwhile
    listingAbandoned_.reset();
    tasks_.Replace(std::move(rows));
    FillList();
  });
}

void TForm1::StartRound(ProbeRound round, RoundKind kind) {
  AbandonRound();
  FileProbe& probe = probe_;
  roundAbandoned_ = jobs_->Start(
      [this, kind, &probe, round = std::move(round)](const win::BackgroundJobs::Abandoned& abandoned) {
        auto verdict = std::make_shared<const RoundVerdict>(RunProbeRound(round, probe, abandoned.get()));
        const std::uint64_t generation = round.generation;
        return std::function<void()>([this, kind, generation, verdict] {
          if (kind == RoundKind::Tick) {
            OnTickVerdict(generation, *verdict);
          } else {
            OnStartVerdict(generation, *verdict);
          }
        });
      });
}

void TForm1::AbandonRound() {
  if (roundAbandoned_) *roundAbandoned_ = true;
  roundAbandoned_.reset();
}

void TForm1::OnStartVerdict(std::uint64_t generation, const RoundVerdict& verdict) {
  RunHandler(dialogs_, Handle(), [&] {
    const Notice notice = monitor_.FinishStart(generation, tasks_, verdict);
    ApplyMonitorView();
    ShowNotice(notice);
  });
}

void TForm1::OnTickVerdict(std::uint64_t generation, const RoundVerdict& verdict) {
  RunHandler(dialogs_, Handle(), [&] {
    Monitor::WatchTickResult result;
    try {
      result = monitor_.FinishWatchTick(generation, Text(kIdEdt1), tasks_, verdict);
    } catch (...) {
      ApplyMonitorView();  // the activity indicator moved even so
      throw;
    }
    ApplyMonitorView();
    if (result.completed) trycn1_.ShowBalloon(result.balloonTitle.c_str(), result.balloonText);
    ShowNotice(result.notice);
  });
}

void TForm1::DeliverJobs() {
  if (!jobs_ || quitRequested_) return;  // a result arriving while the program ends decides nothing
  if (ModalDialogs::AnyOpen()) {
    // Nothing is decided behind a box the user has not answered (a start, a completion): the
    // results wait until it is closed.
    ::SetTimer(Handle(), kTimerDeliver, kDeliverRetryMs, nullptr);
    return;
  }
  jobs_->Deliver();
}

// ---- monitor, notices, exit ----

void TForm1::ApplyMonitorView() {
  const MonitorView view = monitor_.View();
  SetTimerRunning(kTimerMonitor, view.watchTimerOn);
  SetTimerRunning(kTimerShare, view.shareTimerOn);
  SetText(kIdBitBtn3, view.startStopCaption != nullptr ? view.startStopCaption : text::kStartWatching);
  for (const int id : {kIdLv1, kIdEdt1, kIdBitBtn2, kIdBitBtn1}) ::EnableWindow(Control(id), view.inputsEnabled);
  SetText(kIdLbl3, view.status != nullptr ? *view.status : std::wstring());
  UpdateSystemRequired();
}

void TForm1::UpdateSystemRequired() { win::SetSystemRequired(monitor_.SystemRequired() || warning_.Counting()); }

void TForm1::ShowNotice(Notice notice) {
  switch (notice) {
    case Notice::None:
      break;
    case Notice::NoTasks:
      dialogs_.Information(Handle(), text::kNoTasks);
      break;
    case Notice::NothingTicked:
      dialogs_.Information(Handle(), text::kNothingTicked);
      break;
    case Notice::MissingAtStart:
      dialogs_.Information(Handle(), MissingAtStartText(monitor_.MissingAtStart()));
      break;
  }
}

void TForm1::Quit() {
  trycn1_.Remove();
  win::SetSystemRequired(false);
  quitRequested_ = true;
  ::PostQuitMessage(0);
}

void TForm1::OnEndSession(bool ending) {
  if (!ending || quitRequested_) return;
  // Log-off or shutdown by other means: the settings are saved as 退出 would save them (never while
  // watching), but nothing is asked or shown and nothing holds the session's end up.
  if (PlanExit(monitor_.State() == MonitorState::Watching) == ExitPlan::SaveAndQuit) {
    try {
      WriteSettings(profile_, settingsFile_, Settings{Text(kIdEdit1), Text(kIdEdt1)});
    } catch (...) {
      // Unwritable: the session ends all the same.
    }
  }
  trycn1_.Remove();
  win::SetSystemRequired(false);
}

void TForm1::LoadTrayIcon() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const int width = ::GetSystemMetrics(SM_CXSMICON);
  const int height = ::GetSystemMetrics(SM_CYSMICON);
  for (const wchar_t* name : {L"TRAYICON", L"MAINICON"}) {
    if (HANDLE icon = ::LoadImageW(instance, name, IMAGE_ICON, width, height, 0)) {
      trayIcon_ = static_cast<HICON>(icon);
      ownTrayIcon_ = true;
      return;
    }
  }
  trayIcon_ = ::LoadIconW(nullptr, IDI_APPLICATION);
  ownTrayIcon_ = false;
}

}  // namespace hx::ui
