#include "ui/unit1_win.h"

#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/list_keys.h"
#include "core/shell.h"
#include "core/texts.h"
#include "platform/files_win.h"
#include "platform/part_met_win.h"
#include "platform/power_win.h"
#include "ui/control_ids.h"

namespace hx::ui {
namespace {

// Private messages.
constexpr UINT kMsgFormShow = WM_APP + 1;      // Form1: the window is now on the screen
constexpr UINT kMsgJobsDone = WM_APP + 4;      // Form1: a job off the window's thread has finished
constexpr UINT kTrayIconId = 1;

// Results that arrive while one of the program's boxes is open wait for it to close; the window
// looks again this often.
constexpr UINT kTimerDeliver = 4;
constexpr UINT kDeliverRetryMs = 100;

// The task list's columns. The sub-item numbers keep "任务" and "文件名" first and second; the
// download's name, size and progress are shown between them, so that everything but the full path
// is readable at the window's fixed size ("文件名" takes what is left, and every row's tip shows the
// whole text).
enum ListColumn : int { kColTask = 0, kColFile = 1, kColName = 2, kColSize = 3, kColProgress = 4 };
constexpr int kColumnOrder[] = {kColTask, kColName, kColSize, kColProgress, kColFile};
constexpr int kTaskColumnWidth96 = 64;
constexpr int kNameColumnWidth96 = 124;
constexpr int kSizeColumnWidth96 = 56;
constexpr int kProgressColumnWidth96 = 40;
constexpr int kFileColumnMinWidth96 = 24;

// The choice's items: the selection field and each row of its list are this tall (the combo box then
// stands as high as the edit boxes); its rectangle's height is that of the dropped-down list.
constexpr int kChoiceItemHeight96 = 15;
constexpr DWORD kChoice = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP | WS_GROUP;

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
// Edit1, BitBtn1, BitBtn2, BitBtn3, lv1, edt1, cbb1, BitBtn4, btn1; labels are no tab stops. lbl3
// keeps its fixed size. The choice of action, lbl5 and cbb1, stands on the row of Label2, right above
// the list's end: the sharing row has no room left for it, and lbl2 names the chosen action there.
const std::array<ControlDesign, 17> kControls{{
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
    Label(kIdLbl5, text::kActionChoice, InGroupBox1(209, 72, 72, 13)),
    {kIdCbb1, WC_COMBOBOXW, L"", kChoice, 0, InGroupBox1(285, 68, 60, 110)},
    {kIdBitBtn4, WC_BUTTONW, text::kExit, kButton, 0, {272, 295, 81, 25}},
    {kIdBtn1, WC_BUTTONW, text::kHide, kButton, 0, {183, 295, 83, 26}},
    {kIdLbl3, WC_STATICW, L"", kLabel, 0, {22, 303, 155, 13}, FontKind::StatusBold, TextColour::Black},
    Label(kIdLbl4, text::kContact, {41, 329, 294, 13}, TextColour::Grey),
}};

const FormDesign kForm{
    kMainWindowClass, text::kMainCaption, 379, 350, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    WS_EX_DLGMODALFRAME, L"MAINICON",
};

win::UniqueMenu MakePopupMenu(std::initializer_list<std::pair<int, const wchar_t*>> items) {
  win::UniqueMenu menu(::CreatePopupMenu());
  if (!menu) ThrowLastError("CreatePopupMenu");
  for (const auto& [id, caption] : items) {
    if (!::AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(id), caption)) ThrowLastError("AppendMenuW");
  }
  return menu;
}

}  // namespace

TForm1::TForm1(Services services)
    : dialogs_(services.dialogs),
      searcher_(services.searcher),
      probe_(services.probe),
      profile_(services.profile),
      settingsFile_(std::move(services.settingsFile)),
      warning_(services.warning),
      partMets_(services.partMets),
      progress_(services.progressInterval),
      availability_(services.availability) {
  Create(kForm, kControls);
  work_.emplace(WindowWork::Sources{searcher_, probe_, partMets_, win::AnsiToWide},
                WindowWork::Answers{[this](std::vector<TaskRow> rows) { OnListingDone(std::move(rows)); },
                                    [this](std::uint64_t generation, const RoundVerdict& verdict) {
                                      OnStartVerdict(generation, verdict);
                                    },
                                    [this](std::uint64_t generation, const RoundVerdict& verdict) {
                                      OnTickVerdict(generation, verdict);
                                    },
                                    [this](const DetailsRound& round) { OnDetailsRead(round); }},
                [window = Handle()] { ::PostMessageW(window, kMsgJobsDone, 0, 0); });
  SetUpList();
  SetUpChoice();
  pm1_ = MakePopupMenu({{kIdN1, text::kTickAll}, {kIdN2, text::kUntickAll}});
  pm2_ = MakePopupMenu({{kIdN3, text::kTrayShow}, {kIdN4, text::kTrayExit}});
  trayOwner_.emplace(TrayOwner::Callbacks{
      .iconEvent = [this](UINT event) { OnTrayCallback(event); },
      .menuRequested = [this] { OnTrayMenu(); },
      .command = [this](int id) { OnCommand(id, 0); },
      .taskbarCreated = [this] { trycn1_.Readd(); },  // Explorer restarted
  });
  LoadTrayIcon();
  // Without a notification area (a shell that is not running) the program still works; the icon
  // then comes when the taskbar announces itself.
  trycn1_.Add(trayOwner_->Handle(), kTrayIconId, TrayOwner::kIconMessage, trayIcon_.get(), text::kAppTitle);
  warning_.SetCountingChanged([this] { UpdateSystemRequired(); });
  warning_.SetResumed([this] { N3Click(); });  // awake after a sleep: shown again, idle
}

TForm1::~TForm1() {
  // Nothing waits for a job still out (it may be stuck on a lost share): its result is dropped and
  // its thread makes no further probe.
  work_.reset();
  warning_.SetCountingChanged(nullptr);
  warning_.SetResumed(nullptr);
  win::SetSystemRequired(false);  // nothing keeps the system awake for a window that is gone
  trycn1_.Remove();
  trayOwner_.reset();
  Destroy();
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
    if (work_->Listing()) return;
    const FirstShowPlan plan =
        PlanFirstShow(Text(kIdEdit1), [&] { return ReadSettings(profile_, settingsFile_); });
    if (plan.setShareTime) {
      SetText(kIdEdt1, plan.shareTime);
      const ResolvedAction resolved = ResolveStoredAction(plan.storedAction, availability_);
      if (monitor_.SetAction(resolved.action)) ShowAction(resolved.action);
      if (!resolved.notice.empty() && !fallbackTold_) {
        fallbackTold_ = true;
        dialogs_.Information(Handle(), resolved.notice);
      }
    }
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
  RunTick(dialogs_, Handle(), [&] {
    const Monitor::ShareTickResult result = monitor_.ShareTick(Text(kIdEdt1), tasks_);
    if (!result.error.empty()) return dialogs_.Error(Handle(), result.error);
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
  RunTick(dialogs_, Handle(), [&] {
    // The probes run off the window's thread; OnTickVerdict completes the tick. While the previous
    // tick's probes are still out, this one waits for them.
    Monitor::WatchTickStep step = monitor_.BeginWatchTick(Text(kIdEdt1), tasks_);
    ApplyMonitorView();  // the activity indicator moved, also when the tick ends with an error
    if (!step.error.empty()) return dialogs_.Error(Handle(), step.error);
    if (step.round) work_->Tick(std::move(*step.round));
    ShowNotice(step.notice);
  });
  RefreshDetailsIfDue();
}

void TForm1::BitBtn3Click() {
  RunHandler(dialogs_, Handle(), [&] {
    if (work_->Listing()) return;
    // A new watch while the warning still counts from the last one: the warning is cancelled first,
    // or it would ask for the action while the new downloads run.
    if (monitor_.State() == MonitorState::Idle && warning_.Counting()) warning_.BitBtn1Click();
    // Stopping takes effect at once, whatever probe may still be out; starting looks at the ticked
    // files first, off the window's thread (OnStartVerdict).
    Monitor::StartStopStep step = monitor_.BeginStartStop(Text(kIdEdt1), tasks_);
    if (!step.error.empty()) return dialogs_.Error(Handle(), step.error);  // nothing changed
    work_->AbandonRound();
    ApplyMonitorView();
    if (step.startCheck) work_->CheckStart(std::move(*step.startCheck));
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
          WriteSettings(profile_, settingsFile_, Settings{Text(kIdEdit1), Text(kIdEdt1), monitor_.Action()});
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
    warning_.ShowWarning(monitor_.Action());
    ApplyMonitorView();
  });
}

void TForm1::cbb1Change() {
  RunHandler(dialogs_, Handle(), [&] {
    HWND choice = Control(kIdCbb1);
    const LRESULT picked = ::SendMessageW(choice, CB_GETCURSEL, 0, 0);
    const auto current = static_cast<int>(monitor_.Action());
    int index = static_cast<int>(picked);
    // A greyed-out item cannot be chosen. One step onto it (an arrow key) moves on past it in that
    // direction; a jump onto it (a click in the list, End) leaves the choice as it was.
    const int step = index - current;
    while (index >= 0 && index < static_cast<int>(kPowerActions.size()) &&
           !availability_.Offers(kPowerActions[static_cast<std::size_t>(index)])) {
      if (step != 1 && step != -1) return ShowAction(monitor_.Action());
      index += step;
    }
    if (index >= 0 && index < static_cast<int>(kPowerActions.size())) {
      monitor_.SetAction(kPowerActions[static_cast<std::size_t>(index)]);  // refused unless idle
    }
    ShowAction(monitor_.Action());
  });
}

// ---- messages ----

LRESULT TForm1::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
      case WM_MEASUREITEM:
        if (wParam == kIdCbb1) {
          OnMeasureChoiceItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
          return TRUE;
        }
        break;
      case WM_DRAWITEM:
        if (wParam == kIdCbb1) {
          OnDrawChoiceItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
          return TRUE;
        }
        break;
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

void TForm1::OnLayoutChanged() {
  SizeColumns();
  HWND choice = Control(kIdCbb1);
  ::SendMessageW(choice, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scale(kChoiceItemHeight96));
  ::SendMessageW(choice, CB_SETITEMHEIGHT, 0, Scale(kChoiceItemHeight96));
}

void TForm1::OnShowWindow(bool shown, LPARAM status) {
  // FormShow runs once the window is really on the screen.
  if (shown && status == 0 && !formShowQueued_) QueueFormShow();
}

void TForm1::QueueFormShow() { formShowQueued_ = ::PostMessageW(Handle(), kMsgFormShow, 0, 0) != FALSE; }

void TForm1::OnCommand(int id, int code) {
  if (id == kIdCbb1) {
    if (code == CBN_SELCHANGE) cbb1Change();
    // A list closed without a choice (Esc, a click elsewhere) may leave the item last under the
    // mouse in the box: the box shows the choice as it stands again.
    if (code == CBN_SELENDCANCEL) RunHandler(dialogs_, Handle(), [&] { ShowAction(monitor_.Action()); });
    return;
  }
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
    case LVN_GETINFOTIPW:
      OnListGetInfoTip(reinterpret_cast<NMLVGETINFOTIPW&>(notification));
      return 0;
    case LVN_ODFINDITEMW: {
      // Typing a name's first letters moves to it.
      const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(notification);
      if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || find.lvfi.psz == nullptr) return -1;
      const auto row = FindRowByPrefix(tasks_, find.lvfi.psz, find.iStart >= 0 ? static_cast<std::size_t>(find.iStart) : 0);
      return row ? static_cast<LRESULT>(*row) : -1;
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
  ::TrackPopupMenuEx(pm1_.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, Handle(), nullptr);
}

void TForm1::OnTrayCallback(UINT event) {
  // The right button's release: WM_RBUTTONUP, or WM_CONTEXTMENU with version 4 (a shell may send
  // both for one click). The menu opens once, from a posted message.
  if (event != WM_RBUTTONUP && event != WM_CONTEXTMENU) return;  // left clicks do nothing
  if (trayMenuPending_ || ModalDialogs::AnyOpen()) return;
  trayMenuPending_ = trayOwner_->PostMenuRequest();
}

void TForm1::OnTrayMenu() {
  trayOwner_->ShowMenu(pm2_.get());
  trayMenuPending_ = false;
}

// ---- the task list view ----

HWND TForm1::List() const noexcept { return Control(kIdLv1); }

void TForm1::SetUpList() {
  HWND list = List();
  constexpr DWORD kExStyle =
      LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP;
  ListView_SetExtendedListViewStyleEx(list, kExStyle, kExStyle);
  // The rows live in the task list; the list view asks for the check boxes as for the texts.
  ListView_SetCallbackMask(list, LVIS_STATEIMAGEMASK);

  const std::pair<int, const wchar_t*> columns[] = {
      {kColTask, text::kColumnTask}, {kColFile, text::kColumnFile}, {kColName, text::kColumnName},
      {kColSize, text::kColumnSize}, {kColProgress, text::kColumnProgress},
  };
  for (const auto& [subItem, heading] : columns) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    column.fmt = subItem == kColSize || subItem == kColProgress ? LVCFMT_RIGHT : LVCFMT_LEFT;
    column.cx = Scale(kTaskColumnWidth96);
    column.pszText = const_cast<wchar_t*>(heading);
    column.iSubItem = subItem;
    if (ListView_InsertColumn(list, subItem, &column) == -1) ThrowLastError("LVM_INSERTCOLUMNW");
  }
  if (!ListView_SetColumnOrderArray(list, static_cast<int>(std::size(kColumnOrder)), const_cast<int*>(kColumnOrder))) {
    ThrowLastError("LVM_SETCOLUMNORDERARRAY");
  }
  SizeColumns();
}

void TForm1::FillList() {
  HWND list = List();
  // Owner data: the view only learns the count; the rows are read when they are drawn.
  ListView_SetItemCountEx(list, static_cast<int>(tasks_.Size()), LVSICF_NOSCROLL);
  SizeColumns();
  ::InvalidateRect(list, nullptr, TRUE);
}

void TForm1::SizeColumns() {
  HWND list = List();
  const std::pair<int, int> fixed[] = {
      {kColTask, kTaskColumnWidth96}, {kColName, kNameColumnWidth96},
      {kColSize, kSizeColumnWidth96}, {kColProgress, kProgressColumnWidth96},
  };
  int used = 0;
  for (const auto& [subItem, width96] : fixed) {
    ListView_SetColumnWidth(list, subItem, Scale(width96));
    used += Scale(width96);
  }
  // "文件名" fills what is left of the list's width (less when a vertical scroll bar shows).
  RECT client{};
  ::GetClientRect(list, &client);
  ListView_SetColumnWidth(list, kColFile, std::max<int>(client.right - used, Scale(kFileColumnMinWidth96)));
}

void TForm1::RedrawList() {
  if (!tasks_.Empty()) ListView_RedrawItems(List(), 0, static_cast<int>(tasks_.Size()) - 1);
}

void TForm1::OnListGetDispInfo(NMLVDISPINFOW& info) const {
  LVITEMW& item = info.item;
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= tasks_.Size()) return;
  const TaskRow& row = tasks_[static_cast<std::size_t>(item.iItem)];
  if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
    std::wstring shown;  // name, size and progress stay empty when unknown
    switch (item.iSubItem) {
      case kColTask: shown = row.Caption; break;
      case kColFile: shown = row.FullPath; break;
      case kColName: shown = row.Details.Name; break;
      case kColSize: if (row.Details.Size) shown = SizeText(*row.Details.Size); break;
      case kColProgress: if (row.Details.Percent) shown = PercentText(*row.Details.Percent); break;
      default: break;
    }
    wcsncpy_s(item.pszText, static_cast<std::size_t>(item.cchTextMax), shown.c_str(), _TRUNCATE);
  }
  if ((item.mask & LVIF_STATE) != 0) {
    item.state = (item.state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(row.Checked ? 2 : 1);
    item.stateMask |= LVIS_STATEIMAGEMASK;
  }
}

void TForm1::OnListGetInfoTip(NMLVGETINFOTIPW& tip) const {
  if (tip.iItem < 0 || static_cast<std::size_t>(tip.iItem) >= tasks_.Size() || tip.pszText == nullptr ||
      tip.cchTextMax <= 0) {
    return;
  }
  const std::wstring text = RowTip(tasks_[static_cast<std::size_t>(tip.iItem)]);
  wcsncpy_s(tip.pszText, static_cast<std::size_t>(tip.cchTextMax), text.c_str(), _TRUNCATE);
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
  std::vector<std::size_t> selected;
  for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(list, i, LVNI_SELECTED)) {
    selected.push_back(static_cast<std::size_t>(i));
  }
  const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
  const SpaceToggle toggle =
      SpaceToggleFor(tasks_, selected, focused >= 0 ? std::optional<std::size_t>(focused) : std::nullopt);
  ToggleRows(toggle.rows, toggle.checked);
}

void TForm1::ToggleRows(const std::vector<std::size_t>& rows, bool checked) {
  for (const std::size_t row : rows) {
    if (row >= tasks_.Size()) continue;
    tasks_.SetChecked(row, checked);
    ListView_RedrawItems(List(), static_cast<int>(row), static_cast<int>(row));
  }
}

bool TForm1::TicksMayChange() const noexcept {
  return !work_->Listing() && !monitor_.StartPending() && monitor_.View().inputsEnabled;
}

// ---- work off the window's thread ----

void TForm1::StartListing(const std::wstring& mask) {
  progress_.Cancel();  // the rows it was reading for are about to go
  // The old rows go first: no half-built list is ever on the screen.
  tasks_.Clear();
  FillList();
  // A newer listing replaces one still out (perhaps stuck on a share that went away).
  work_->List(mask);
}

void TForm1::OnListingDone(std::vector<TaskRow> rows) {
  RunHandler(dialogs_, Handle(), [&] {
    progress_.Described(ProgressRefresh::Clock::now());
    tasks_.Replace(std::move(rows));
    FillList();
  });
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
    const Monitor::WatchTickResult result = monitor_.FinishWatchTick(generation, Text(kIdEdt1), tasks_, verdict);
    ApplyMonitorView();
    if (result.completed) trycn1_.ShowBalloon(result.balloonTitle.c_str(), result.balloonText);
    ShowNotice(result.notice);
  });
}

void TForm1::DeliverJobs() {
  if (!work_ || quitRequested_) return;  // a result arriving while the program ends decides nothing
  if (ModalDialogs::AnyOpen()) {
    // Nothing is decided behind a box the user has not answered (a start, a completion): the
    // results wait until it is closed.
    ::SetTimer(Handle(), kTimerDeliver, kDeliverRetryMs, nullptr);
    return;
  }
  work_->Deliver();
}

void TForm1::RefreshDetailsIfDue() noexcept {
  if (partMets_ == nullptr || !work_ || quitRequested_) return;
  try {
    // The reading runs off the window's thread on copies of the ticked rows; what it finds only
    // changes what those rows show (OnDetailsRead).
    if (auto due = progress_.Due(ProgressRefresh::Clock::now(), monitor_.State(), tasks_)) work_->Describe(std::move(*due));
  } catch (...) {
    // (no thread, no memory) the progress shown waits for a later turn
    progress_.Cancel();
    work_->AbandonDetails();
  }
}

void TForm1::OnDetailsRead(const DetailsRound& round) {
  RunHandler(dialogs_, Handle(), [&] {
    for (const std::size_t place : progress_.Apply(round, monitor_.State(), tasks_)) {
      ListView_RedrawItems(List(), static_cast<int>(place), static_cast<int>(place));
    }
  });
}

// ---- monitor, notices, exit ----

void TForm1::ApplyMonitorView() {
  const MonitorView view = monitor_.View();
  SetTimerRunning(kTimerMonitor, view.watchTimerOn);
  SetTimerRunning(kTimerShare, view.shareTimerOn);
  SetText(kIdBitBtn3, view.startStopCaption != nullptr ? view.startStopCaption : text::kStartWatching);
  for (const int id : {kIdLv1, kIdEdt1, kIdBitBtn2, kIdBitBtn1, kIdCbb1}) ::EnableWindow(Control(id), view.inputsEnabled);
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
      WriteSettings(profile_, settingsFile_, Settings{Text(kIdEdit1), Text(kIdEdt1), monitor_.Action()});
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
      trayIcon_ = win::OwnedIcon(static_cast<HICON>(icon));
      return;
    }
  }
  trayIcon_ = win::SharedIcon(::LoadIconW(nullptr, IDI_APPLICATION));
}

}  // namespace hx::ui

// ---- the choice of action ----

namespace hx::ui {

void TForm1::SetUpChoice() {
  HWND choice = Control(kIdCbb1);
  for (const PowerAction action : kPowerActions) {
    if (::SendMessageW(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TextsFor(action).name)) < 0) {
      ThrowLastError("CB_ADDSTRING");
    }
  }
  ShowAction(monitor_.Action());

  const std::wstring tip = ChoiceTooltip(availability_);
  if (tip.empty()) return;  // everything is offered: nothing to explain
  choiceTip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
  if (choiceTip_ == nullptr) return;  // no tooltip: the greyed items still show what cannot be done
  ::SendMessageW(choiceTip_, TTM_SETMAXTIPWIDTH, 0, Scale(300));  // lines break at "\n"
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(choice);
  tool.lpszText = const_cast<wchar_t*>(tip.c_str());  // the tooltip keeps its own copy
  ::SendMessageW(choiceTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring TForm1::ChoiceTooltipText() const {
  if (choiceTip_ == nullptr) return {};
  wchar_t buffer[512] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(Control(kIdCbb1));
  tool.lpszText = buffer;
  ::SendMessageW(choiceTip_, TTM_GETTEXTW, std::size(buffer), reinterpret_cast<LPARAM>(&tool));
  return buffer;
}

void TForm1::ShowAction(PowerAction action) {
  const auto index = static_cast<WPARAM>(action);
  HWND choice = Control(kIdCbb1);
  if (static_cast<WPARAM>(::SendMessageW(choice, CB_GETCURSEL, 0, 0)) != index) {
    ::SendMessageW(choice, CB_SETCURSEL, index, 0);
  }
  SetText(kIdLbl2, TextsFor(action).shareLabel);  // "分钟后关机", "分钟后睡眠", ...
}

void TForm1::OnMeasureChoiceItem(MEASUREITEMSTRUCT& measure) const {
  measure.itemHeight = static_cast<UINT>(Scale(kChoiceItemHeight96));
}

void TForm1::OnDrawChoiceItem(const DRAWITEMSTRUCT& draw) const {
  if (draw.itemID == static_cast<UINT>(-1) || draw.itemID >= kPowerActions.size()) {
    ::FillRect(draw.hDC, &draw.rcItem, ::GetSysColorBrush(COLOR_WINDOW));
    return;
  }
  const PowerAction action = kPowerActions[draw.itemID];
  const bool offered = availability_.Offers(action);
  const bool highlighted = (draw.itemState & ODS_SELECTED) != 0 && offered;
  const bool grey = !offered || (draw.itemState & ODS_DISABLED) != 0;
  ::FillRect(draw.hDC, &draw.rcItem, ::GetSysColorBrush(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  ::SetBkMode(draw.hDC, TRANSPARENT);
  ::SetTextColor(draw.hDC, ::GetSysColor(grey ? COLOR_GRAYTEXT : highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  HGDIOBJ previous = ::SelectObject(draw.hDC, Font(FontKind::Normal));
  RECT text = draw.rcItem;
  text.left += Scale(2);
  ::DrawTextW(draw.hDC, TextsFor(action).name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (previous != nullptr) ::SelectObject(draw.hDC, previous);
  if ((draw.itemState & ODS_FOCUS) != 0 && (draw.itemState & ODS_NOFOCUSRECT) == 0) {
    ::DrawFocusRect(draw.hDC, &draw.rcItem);
  }
}

}  // namespace hx::ui
