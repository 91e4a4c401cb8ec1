#include "ui/main_window_win.h"

#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>
#include <windowsx.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/list_keys.h"
#include "core/monitor.h"
#include "core/part_met.h"
#include "core/power_action.h"
#include "core/texts.h"
#include "core/wording.h"
#include "platform/files_win.h"
#include "platform/power_win.h"
#include "ui/control_ids.h"

namespace hx::ui {
namespace {

// Private messages.
constexpr UINT kMsgShown = WM_APP + 1;     // the window is now on the screen
constexpr UINT kMsgJobsDone = WM_APP + 4;  // a job off the window's thread has finished
constexpr UINT kTrayIconId = 1;

// Results that arrive while one of the program's boxes is open wait for it to close; the window
// looks again this often.

// The task list's columns. The sub-item numbers keep "任务" and "文件名" first and second; the
// download's name, size, progress and state are shown between them, so that everything but the full
// path is readable at the window's fixed size ("文件名" takes what is left, and every row's tip shows
// the whole text). The state has a column of its own, narrow, taken from the name's: inside 进度 it
// would widen that column for every row.
enum ListColumn : int { kColTask = 0, kColFile = 1, kColName = 2, kColSize = 3, kColProgress = 4, kColState = 5 };
constexpr int kColumnOrder[] = {kColTask, kColName, kColSize, kColProgress, kColState, kColFile};
constexpr int kTaskColumnWidth96 = 64;
constexpr int kNameColumnWidth96 = 84;
constexpr int kStateColumnWidth96 = 40;
constexpr int kSizeColumnWidth96 = 56;
constexpr int kProgressColumnWidth96 = 40;
constexpr int kFileColumnMinWidth96 = 24;
constexpr int kHeadingMargin96 = 12;  // a heading's text and the room the header keeps around it
constexpr int kBarMargin96 = 1;  // between a progress bar and its cell's edges (and the grid lines)

// The choice's items: the selection field and each row of its list are this tall (the combo box then
// stands as high as the edit boxes); its rectangle's height is that of the dropped-down list.
constexpr int kChoiceItemHeight96 = 15;
constexpr int kChoiceTextMargin96 = 4;  // the item's text starts 2 in and keeps 2 clear of the arrow
constexpr int kChoiceGap96 = 4;         // between the action's label and a widened choice
constexpr DWORD kChoice = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP | WS_GROUP;

constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP;

// A label as wide as its text, in the window's font.
constexpr ControlDesign Label(int id, const wchar_t* text, Rect96 rect, TextColour colour = TextColour::Default) {
  return {id, WC_STATICW, text, kLabel, 0, rect, FontKind::Normal, colour, true};
}

// A label as wide as its text up to the right end of the room from `roomX` to `roomRight` (96-DPI
// client coordinates); a wider text breaks into lines that take the whole room.
constexpr ControlDesign WrappingLabel(int id, const wchar_t* text, Rect96 rect, Overflow overflow, int roomX,
                                      int roomRight) {
  ControlDesign design{id, WC_STATICW, text, kLabel, 0, rect, FontKind::Normal, TextColour::Default, true, overflow};
  design.room96 = {roomX, roomRight - roomX};
  return design;
}

// The group box's controls are children of the form, placed at the group box's offset.
constexpr Rect96 InMainGroup(int x, int y, int width, int height) { return {8 + x, 8 + y, width, height}; }

// 最晚's time: the picker's own check box says whether there is one.
constexpr DWORD kLatestPicker = DTS_TIMEFORMAT | DTS_SHOWNONE | WS_TABSTOP | WS_GROUP;
constexpr wchar_t kLatestFormat[] = L"HH:mm";
// The time the picker shows, unticked, before one was ever set.
constexpr ClockTime kLatestShownUnset{7, 30};
constexpr int kRowGap96 = 4;  // between the words and the time of 最晚's row

// A label that stands right of the control before it, whatever that one's width.
constexpr ControlDesign LabelAfterPrevious(int id, const wchar_t* text, int y, int height) {
  ControlDesign design{id, WC_STATICW, text, kLabel, 0, {0, y, 0, height}, FontKind::Normal, TextColour::Default, true};
  design.gapAfterPrevious96 = kRowGap96;
  return design;
}

constexpr ControlDesign LatestPicker(int y) {
  ControlDesign design{kIdLatestPicker, DATETIMEPICK_CLASSW, L"", kLatestPicker, 0, {0, y, 72, 21}};
  design.gapAfterPrevious96 = kRowGap96;
  return design;
}

// In creation order: the group box first (then moved under its siblings), then the tab order
// folder, browse, the client's other folders (under the folder box, hidden unless there are any), refresh, start/stop, list, minutes, action, 最晚, the client's close, exit, hide;
// labels are no tab stops. The status label keeps its width. The choice of action and its label
// stand on the row of the list's prompt, right above the list's end: the sharing row has no room
// left for it, and the label after the minutes names the chosen action there. 最晚 and the
// client's close take a row each under the sharing row, still in the group box.
const std::array<ControlDesign, 22> kControls{{
    {kIdMainGroup, WC_BUTTONW, L"", BS_GROUPBOX, 0, {8, 8, 361, 333}},
    // A text wider than the group box breaks into lines upward, clear of the edit box below.
    WrappingLabel(kIdFolderPrompt, text::kDirPrompt, InMainGroup(16, 16, 307, 13), Overflow::WrapUp, 24, 353),
    {kIdFolderEdit, WC_EDITW, L"", kEdit, WS_EX_CLIENTEDGE, InMainGroup(16, 35, 265, 21)},
    {kIdBrowseButton, WC_BUTTONW, text::kBrowse, kButton, 0, InMainGroup(288, 33, 57, 25)},
    // Its text holds the count of the folders: set when they are known.
    {kIdAllTempDirsCheck, WC_BUTTONW, L"", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0, InMainGroup(16, 58, 329, 16)},
    Label(kIdTasksPrompt, text::kTasksPrompt, InMainGroup(16, 80, 108, 13)),
    {kIdRefreshButton, WC_BUTTONW, text::kRefresh, kButton, 0, InMainGroup(175, 248, 83, 25)},
    {kIdStartStopButton, WC_BUTTONW, text::kStartWatching, kButton, 0, InMainGroup(264, 248, 81, 25)},
    // WS_CLIPCHILDREN: a drawing of the rows leaves the header alone (under Wine a themed header's
    // drawing costs several milliseconds).
    {kIdTaskList, WC_LISTVIEWW, L"", LVS_REPORT | LVS_OWNERDATA | WS_CLIPCHILDREN | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE,
     InMainGroup(16, 99, 329, 143)},
    Label(kIdShareBeforeLabel, text::kShareBefore, InMainGroup(16, 253, 60, 13)),
    {kIdMinutesEdit, WC_EDITW, text::kDefaultShareMinutes, kEdit, WS_EX_CLIENTEDGE, InMainGroup(82, 248, 23, 21)},
    // Broken into lines, it takes what lies between the minutes and the refresh button.
    WrappingLabel(kIdShareAfterLabel, text::kShareAfter, InMainGroup(109, 253, 60, 13), Overflow::WrapCentred, 114, 183),
    Label(kIdActionLabel, text::kActionChoice, InMainGroup(209, 80, 72, 13)),
    {kIdActionChoice, WC_COMBOBOXW, L"", kChoice, 0, InMainGroup(285, 76, 60, 110)},
    // "最晚 [07:30] 关机（即使下载未完成）": each part right of the one before, in any language; clear
    // of the words after the minutes, which may break into three lines.
    Label(kIdLatestLabel, text::kLatestBefore, InMainGroup(16, 287, 24, 13)),
    LatestPicker(8 + 283),
    LabelAfterPrevious(kIdLatestAfterLabel, L"", 8 + 287, 13),
    {kIdCloseClientCheck, WC_BUTTONW, text::kCloseClientCheck, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0,
     InMainGroup(16, 308, 329, 17)},
    {kIdExitButton, WC_BUTTONW, text::kExit, kButton, 0, {272, 347, 81, 25}},
    {kIdHideButton, WC_BUTTONW, text::kHide, kButton, 0, {183, 347, 83, 26}},
    // SS_NOTIFY: the status line gets the mouse, for the live link's tooltip. Its words break into
    // as many as three lines above the contact line (the deadline, then the sharing message).
    {kIdStatusLabel, WC_STATICW, L"", kLabel | SS_NOTIFY, 0, {10, 355, 169, 13}, FontKind::StatusBold,
     TextColour::Black, false, Overflow::WrapDown},
    Label(kIdContactLabel, text::kContact, {41, 397, 294, 13}, TextColour::Grey),
}};

const FormDesign kForm{
    kMainWindowClass, text::kMainCaption, 379, 418, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    WS_EX_DLGMODALFRAME, L"MAINICON",
};

BOOL ShellNotifyIcon(DWORD message, NOTIFYICONDATAW& data) { return ::Shell_NotifyIconW(message, &data); }

win::UniqueMenu MakePopupMenu(std::initializer_list<std::pair<int, const wchar_t*>> items) {
  win::UniqueMenu menu(::CreatePopupMenu());
  if (!menu) ThrowLastError("CreatePopupMenu");
  for (const auto& [id, caption] : items) {
    if (!::AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(id), caption)) ThrowLastError("AppendMenuW");
  }
  return menu;
}

}  // namespace

void JobsDoneMessage::operator()() const noexcept {
  if (HWND window = window_->load()) ::PostMessageW(window, kMsgJobsDone, 0, 0);
}

MainWindow::MainWindow(Services services, Words words)
    : words_(words),
      dialogs_(services.dialogs),
      controller_(services.controller),
      warning_(services.warning),
      jobsDone_(std::move(services.jobsDone)),
      trayIcon_(services.trayNotify ? std::move(services.trayNotify) : win::TrayIcon::ShellNotify(ShellNotifyIcon)) {
  Create(Translated(kForm, words_), Translated(kControls, words_));
  jobsDone_.SetWindow(Handle());
  SetUpList();
  SetUpTips();
  SetUpChoice();
  SetUpLatest();
  listMenu_ = MakePopupMenu({{kIdMenuTickAll, words_(text::kTickAll)}, {kIdMenuUntickAll, words_(text::kUntickAll)}});
  trayMenu_ = MakePopupMenu({{kIdMenuShow, words_(text::kTrayShow)}, {kIdMenuExit, words_(text::kTrayExit)}});
  trayOwner_.emplace(TrayOwner::Callbacks{
      .iconEvent = [this](UINT event) { OnTrayCallback(event); },
      .menuRequested = [this] { OnTrayMenu(); },
      .command = [this](int id) { OnCommand(id, 0); },
      .taskbarCreated = [this] { trayIcon_.Readd(); },  // Explorer restarted
  });
  LoadTrayIcon();
  // Without a notification area (a shell that is not running) the program still works; the icon
  // then comes when the taskbar announces itself.
  trayIcon_.Add(trayOwner_->Handle(), kTrayIconId, TrayOwner::kIconMessage, trayIconImage_.get(), words_(text::kAppTitle));
  controller_.Attach(*this);
}

MainWindow::~MainWindow() {
  controller_.Detach();
  if (tips_ != nullptr) ::RemoveWindowSubclass(ListView_GetHeader(List()), FollowHeader, 0);
  jobsDone_.SetWindow(nullptr);
  trayIcon_.Remove();
  trayOwner_.reset();
  Destroy();
}

void MainWindow::Show(int showCommand) {
  ::ShowWindow(Handle(), showCommand == SW_SHOWDEFAULT ? win::StartupShowCommand() : showCommand);
  // A window shown minimised may not be told by WM_SHOWWINDOW (Wine does not): OnShown follows all
  // the same, once.
  if (!shownQueued_ && ::IsWindowVisible(Handle())) QueueShown();
  ::UpdateWindow(Handle());
}

// ---- events ----

void MainWindow::OnShown() {
  RunHandler(dialogs_, Handle(), [&] { controller_.Shown(); });
}

void MainWindow::OnStartStopClicked() {
  RunHandler(dialogs_, Handle(), [&] { controller_.StartStop(); });
}

void MainWindow::OnRefreshClicked() {
  RunHandler(dialogs_, Handle(), [&] { controller_.Refresh(); });
}

void MainWindow::OnBrowseClicked() {
  RunHandler(dialogs_, Handle(), [&] { controller_.Browse(); });
}

void MainWindow::OnExitClicked() {
  RunHandler(dialogs_, Handle(), [&] { controller_.Exit(); });
}

void MainWindow::OnHideClicked() {
  RunHandler(dialogs_, Handle(), [&] {
    trayIcon_.ShowBalloon(words_(text::kBalloonTitle), words_(text::kHiddenBalloon));
    ::ShowWindow(Handle(), SW_HIDE);  // the timers go on
  });
}

void MainWindow::OnTickAllChosen() {
  RunHandler(dialogs_, Handle(), [&] { controller_.TickAll(); });
}

void MainWindow::OnUntickAllChosen() {
  RunHandler(dialogs_, Handle(), [&] { controller_.UntickAll(); });
}

void MainWindow::OnTrayShowChosen() {
  RunHandler(dialogs_, Handle(), [&] { ShowMain(); });
}

void MainWindow::OnWatchTimer() {
  RunHandler(dialogs_, Handle(), [&] { controller_.WatchTimer(); });
}

void MainWindow::OnShareTimer() {
  RunHandler(dialogs_, Handle(), [&] { controller_.ShareTimer(); });
}

void MainWindow::OnLinkTimer() {
  RunHandler(dialogs_, Handle(), [&] { controller_.LinkTimer(); });
}

void MainWindow::OnActionChanged() {
  RunHandler(dialogs_, Handle(), [&] {
    const LRESULT picked = ::SendMessageW(Control(kIdActionChoice), CB_GETCURSEL, 0, 0);
    // The list lets the arrow keys land on a greyed-out item: one step onto it moves past it.
    if (picked >= 0) controller_.ActionPicked(static_cast<std::size_t>(picked), true);
  });
}

void MainWindow::OnLatestChanged(const NMDATETIMECHANGE& change) {
  if (drawingLatest_) return;  // the controller's own time, being drawn
  RunHandler(dialogs_, Handle(), [&] {
    controller_.LatestEdited(change.dwFlags == GDT_VALID ? std::optional<ClockTime>(ClockTime{change.st.wHour, change.st.wMinute})
                                                          : std::nullopt);
  });
}

void MainWindow::OnAllTempDirsClicked() {
  const bool ticked = ::SendMessageW(Control(kIdAllTempDirsCheck), BM_GETCHECK, 0, 0) == BST_CHECKED;
  RunHandler(dialogs_, Handle(), [&] { controller_.AllTempDirsEdited(ticked); });
}

void MainWindow::OnCloseClientClicked() {
  const bool ticked = ::SendMessageW(Control(kIdCloseClientCheck), BM_GETCHECK, 0, 0) == BST_CHECKED;
  RunHandler(dialogs_, Handle(), [&] { controller_.CloseClientEdited(ticked); });
}

void MainWindow::DeliverJobs() {
  if (quitRequested_) return;  // an answer arriving while the program ends decides nothing
  RunHandler(dialogs_, Handle(), [&] { controller_.DeliverJobs(); });
}

void MainWindow::OnEndSession(bool ending) {
  if (!ending || quitRequested_) return;
  // Log-off or shutdown by other means: saved quietly as 退出 would save (never while watching), and
  // nothing holds the session's end up.
  try {
    controller_.SessionEnding();
  } catch (...) {
  }
  trayIcon_.Remove();
  win::SetSystemRequired(false);
}

// ---- what the controller says ----

void MainWindow::RowsReplaced() {
  HWND list = List();
  const int count = static_cast<int>(controller_.Tasks().Size());
  // The new count and 文件名's width are told with the list's drawing off, and drawn once after: a
  // new count would otherwise lay out and draw the scroll bar and the list's frame at once, and the
  // drawing that follows draw them again.
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // A vertical scroll bar may come or go with the new count, and 文件名 fit the width it leaves (the
  // list lays its scroll bar out only once its drawing is on again: until then it is foreseen).
  // Under Wine a column's new width costs a pass over the rows the view holds, so it is set while
  // the view holds the fewer rows: before a refresh's rows come in, after the clearing it begins with.
  const bool scrollBar = count > ListView_GetCountPerPage(list);
  if (count > ListView_GetItemCount(list)) FitFileColumn(scrollBar);
  // Owner data: the view only learns the count; the rows are read when they are drawn.
  ListView_SetItemCountEx(list, count, LVSICF_NOSCROLL);
  FitFileColumn(scrollBar);  // after fewer rows
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  FitFileColumn();  // should the scroll bar have come out otherwise
  ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void MainWindow::RowsChanged(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  // Owner data: only the rows in sight are drawn again, the others are read when scrolled to. (The
  // list view invalidates a range item by item: a batch of a thousand rows took a tenth of a second.)
  HWND list = List();
  const auto top = static_cast<std::size_t>(std::max(ListView_GetTopIndex(list), 0));
  const std::size_t bottom = top + static_cast<std::size_t>(std::max(ListView_GetCountPerPage(list), 0));  // a row cut off below too
  const auto [first, last] = std::minmax_element(rows.begin(), rows.end());
  const std::size_t from = std::max(*first, top);
  const std::size_t to = std::min(*last, bottom);
  if (from <= to) ListView_RedrawItems(list, static_cast<int>(from), static_cast<int>(to));
}

void MainWindow::ControlsChanged(const ControlsState& controls) {
  if (controls.link != shown_.link) ShowLink(controls.link);
  // The client did not close (in time): the action goes ahead all the same, and the tray says why the
  // client's unsaved work may be lost.
  const bool notClosed = ClientLeftRunning(controls.clientClose) && shown_.clientClose != controls.clientClose;
  shown_ = controls;
  SetTimerRunning(kTimerMonitor, controls.watchTimer);
  SetTimerRunning(kTimerShare, controls.shareTimer);
  SetText(kIdStartStopButton, words_(controls.stopCaption ? text::kStopWatching : text::kStartWatching));
  for (const int id : {kIdTaskList, kIdMinutesEdit, kIdRefreshButton, kIdBrowseButton, kIdActionChoice, kIdLatestPicker,
                       kIdCloseClientCheck, kIdAllTempDirsCheck}) {
    ::EnableWindow(Control(id), controls.inputsEnabled);
  }
  SetText(kIdStatusLabel, StatusLineWords(controls, words_));
  trayIcon_.SetTooltip(TrayTipWords(controls, words_));
  ShowAction(controls.action);
  ShowLatest(controls.latest);
  ::SendMessageW(Control(kIdCloseClientCheck), BM_SETCHECK, controls.closeClient ? BST_CHECKED : BST_UNCHECKED, 0);
  ShowAllTempDirs(controls.allTempDirs, controls.otherTempDirs);
  warning_.ShowClientClose(controls.clientClose);
  if (notClosed) trayIcon_.ShowBalloon(words_(text::kBalloonTitle), ClientCloseWords(controls.clientClose, words_));
}

void MainWindow::ShowLatest(const std::optional<ClockTime>& latest) {
  HWND picker = Control(kIdLatestPicker);
  SYSTEMTIME shown{};
  const bool set = ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)) == GDT_VALID;
  if (set == latest.has_value() && (!latest || (shown.wHour == latest->hour && shown.wMinute == latest->minute))) return;
  drawingLatest_ = true;
  if (latest) {
    // A time of today's date: the picker shows only its hours and minutes.
    SYSTEMTIME time{};
    ::GetLocalTime(&time);
    time.wHour = static_cast<WORD>(latest->hour);
    time.wMinute = static_cast<WORD>(latest->minute);
    time.wSecond = 0;
    time.wMilliseconds = 0;
    ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
  } else {
    // (A time is given all the same: some pickers refuse GDT_NONE without one.)
    ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&shown));
  }
  drawingLatest_ = false;
}

void MainWindow::SetUpLatest() {
  HWND picker = Control(kIdLatestPicker);
  ::SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kLatestFormat));
  // Unticked, it still shows a time: the one a tick would take.
  drawingLatest_ = true;
  SYSTEMTIME time{};
  ::GetLocalTime(&time);
  time.wHour = static_cast<WORD>(kLatestShownUnset.hour);
  time.wMinute = static_cast<WORD>(kLatestShownUnset.minute);
  time.wSecond = 0;
  time.wMilliseconds = 0;
  ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
  ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&time));
  drawingLatest_ = false;
  ShowLatest(controller_.Controls().latest);
  ::SendMessageW(Control(kIdCloseClientCheck), BM_SETCHECK, controller_.Controls().closeClient ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::ShowAllTempDirs(bool all, std::size_t others) {
  HWND check = Control(kIdAllTempDirsCheck);
  if (others > 0) SetText(kIdAllTempDirsCheck, AllTempDirsWords(others, words_));
  ::SendMessageW(check, BM_SETCHECK, all ? BST_CHECKED : BST_UNCHECKED, 0);
  ::ShowWindow(check, others > 0 ? SW_SHOWNA : SW_HIDE);
}

void MainWindow::ShowLink(LinkStatus link) {
  // Told quietly: over the status line and the state's heading, nothing while there is no link.
  if (tips_ == nullptr) return;
  const wchar_t* text = words_(LinkText(link));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.lpszText = const_cast<wchar_t*>(text);  // the tooltip keeps its own copy
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(Control(kIdStatusLabel));
  ::SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  tool.hwnd = ListView_GetHeader(List());
  tool.uId = kColState;
  ::SendMessageW(tips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::ShowDirectory(const std::wstring& text) { SetText(kIdFolderEdit, text); }

void MainWindow::ShowMinutes(const std::wstring& text) { SetText(kIdMinutesEdit, text); }

void MainWindow::Notify(const Notice& notice) {
  // A request that could not be made is told by the warning that made it, while it is on the screen:
  // it stands above every other window, and the main window may be hidden in the tray.
  const bool fromWarning = notice.kind == Notice::Kind::ActionFailed && ::IsWindowVisible(warning_.Handle());
  dialogs_.Information(fromWarning ? warning_.Handle() : Handle(), NoticeText(notice, words_));
}

void MainWindow::ShowError(const ErrorNotice& error) { dialogs_.Error(Handle(), ErrorText(error)); }

bool MainWindow::Ask(Question question) {
  const QuestionWords words = QuestionText(question, words_);
  return dialogs_.AskYesNo(Handle(), words.text.c_str(), words.caption.c_str());
}

bool MainWindow::AskStartWithPaused(const std::vector<std::wstring>& names, bool more) {
  const std::wstring question = StartWithPausedWords(names, more, words_);
  return dialogs_.AskYesNoDefaultNo(Handle(), question.c_str(), words_(text::kStartWatching));
}

std::optional<std::wstring> MainWindow::ChooseFolder() {
  return dialogs_.ChooseFolder(Handle(), words_(text::kChooseFolderTitle));
}

void MainWindow::ShowCompleted(const std::wstring& minutes, PowerAction action,
                               const std::optional<CompletionOutcome>& outcome) {
  trayIcon_.ShowBalloon(words_(text::kBalloonTitle), CompletedWords(minutes, action, outcome, words_));
}

void MainWindow::ShowMain() {
  ::ShowWindow(Handle(), ::IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);  // OnShown follows
  ::SetForegroundWindow(Handle());
}

void MainWindow::Quit() {
  trayIcon_.Remove();
  quitRequested_ = true;
  ::PostQuitMessage(0);
}

// ---- messages ----

LRESULT MainWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == Handle()) {
    switch (message) {
      case WM_SHOWWINDOW:
        OnShowWindow(wParam != FALSE, lParam);
        return 0;
      case WM_WINDOWPOSCHANGED:
        OnPlacementChanged();
        break;  // the default handling sends WM_SIZE and WM_MOVE
      case kMsgShown:
        shownQueued_ = false;
        OnShown();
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
        if (wParam == kIdActionChoice) {
          OnMeasureChoiceItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
          return TRUE;
        }
        break;
      case WM_DRAWITEM:
        if (wParam == kIdActionChoice) {
          OnDrawChoiceItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
          return TRUE;
        }
        break;
      case WM_TIMER:
        if (wParam == kTimerMonitor) OnWatchTimer();
        if (wParam == kTimerShare) OnShareTimer();
        if (wParam == kTimerLink) OnLinkTimer();
        return 0;
      case WM_CLOSE:
        OnExitClicked();  // closing is Exit; the window is destroyed after the message loop ends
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

void MainWindow::OnLayoutChanged() {
  SizeColumns();
  HWND choice = Control(kIdActionChoice);
  ::SendMessageW(choice, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scale(kChoiceItemHeight96));
  ::SendMessageW(choice, CB_SETITEMHEIGHT, 0, Scale(kChoiceItemHeight96));
  WidenChoice();
}

void MainWindow::WidenChoice() {
  // The widest action's name shows whole: the box grows to the left, towards its label, its right edge
  // staying with the list's; when the label is in the way, it moves left too (as wide as its words),
  // as far as the list's prompt.
  HWND choice = Control(kIdActionChoice);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!::GetComboBoxInfo(choice, &info)) return;
  int widest = 0;
  int labelWords = 0;
  {
    const win::WindowDc dc = win::GetWindowDc(choice);
    if (!dc) return;
    const win::Selection font = win::SelectInto(dc.get(), Font(FontKind::Normal));
    const auto width = [&](const wchar_t* text) {
      SIZE size{};
      return ::GetTextExtentPoint32W(dc.get(), text, static_cast<int>(wcslen(text)), &size) ? static_cast<int>(size.cx) : 0;
    };
    for (const PowerAction action : kPowerActions) widest = std::max(widest, width(words_(TextsFor(action).name)));
    labelWords = width(words_(text::kActionChoice));
  }
  const int shortBy = widest + Scale(kChoiceTextMargin96) - (info.rcItem.right - info.rcItem.left);
  if (shortBy <= 0) return;
  const auto placed = [&](int id) {
    RECT r{};
    ::GetWindowRect(Control(id), &r);
    ::MapWindowPoints(HWND_DESKTOP, Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const RECT box = placed(kIdActionChoice);
  RECT dropped{};
  ::SendMessageW(choice, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  const RECT label = placed(kIdActionLabel);
  const int gap = Scale(kChoiceGap96);
  const int wanted = box.left - shortBy;
  if (wanted < label.right + gap) {
    const int labelLeft = std::max<int>(placed(kIdTasksPrompt).right + gap, wanted - gap - labelWords);
    if (labelLeft < label.left) {
      ::SetWindowPos(Control(kIdActionLabel), nullptr, labelLeft, label.top, std::max<int>(labelWords, 0),
                     label.bottom - label.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  const int left = std::max<int>(wanted, placed(kIdActionLabel).right + gap);
  ::SetWindowPos(choice, nullptr, left, box.top, box.right - left, dropped.bottom - dropped.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::OnShowWindow(bool shown, LPARAM status) {
  // OnShown runs once the window is really on the screen.
  if (shown && status == 0 && !shownQueued_) QueueShown();
}

void MainWindow::OnPlacementChanged() {
  // The live link is asked while the window can be seen: hidden (in the tray) or minimised, it is
  // not. Every showing, hiding, minimising and restoring ends here, shown minimised included.
  const bool seen = ::IsWindowVisible(Handle()) && !::IsIconic(Handle());
  if (seen == seen_) return;
  seen_ = seen;
  if (seen) {
    RunHandler(dialogs_, Handle(), [&] {
      SetTimerRunning(kTimerLink, true);  // the controller asks only every few turns
      controller_.WindowShown(true);
    });
  } else {
    SetTimerRunning(kTimerLink, false);
    controller_.WindowShown(false);
  }
}

void MainWindow::QueueShown() { shownQueued_ = ::PostMessageW(Handle(), kMsgShown, 0, 0) != FALSE; }

void MainWindow::OnCommand(int id, int code) {
  if (id == kIdFolderEdit || id == kIdMinutesEdit) {
    if (code == EN_CHANGE) {
      RunHandler(dialogs_, Handle(), [&] {
        if (id == kIdFolderEdit) controller_.DirectoryEdited(Text(kIdFolderEdit));
        if (id == kIdMinutesEdit) controller_.MinutesEdited(Text(kIdMinutesEdit));
      });
    }
    return;
  }
  if (id == kIdCloseClientCheck) {
    if (code == BN_CLICKED) OnCloseClientClicked();
    return;
  }
  if (id == kIdAllTempDirsCheck) {
    if (code == BN_CLICKED) OnAllTempDirsClicked();
    return;
  }
  if (id == kIdActionChoice) {
    if (code == CBN_SELCHANGE) OnActionChanged();
    // A list closed without a choice (Esc, a click elsewhere) may leave the item last under the
    // mouse in the box: the box shows the choice as it stands again.
    if (code == CBN_SELENDCANCEL) ShowAction(shown_.action);
    return;
  }
  if (code != BN_CLICKED) return;  // also the code of a menu command
  switch (id) {
    case kIdBrowseButton:
      OnBrowseClicked();
      break;
    case kIdRefreshButton:
      OnRefreshClicked();
      break;
    case kIdStartStopButton:
      OnStartStopClicked();
      break;
    case kIdExitButton:
      OnExitClicked();
      break;
    case kIdHideButton:
      OnHideClicked();
      break;
    case kIdMenuTickAll:
      OnTickAllChosen();
      break;
    case kIdMenuUntickAll:
      OnUntickAllChosen();
      break;
    case kIdMenuShow:
      OnTrayShowChosen();
      break;
    case kIdMenuExit:
      OnExitClicked();
      break;
    default: break;  // IDOK / IDCANCEL from Enter and Esc: the main window has no such buttons
  }
}

LRESULT MainWindow::OnNotify(const NMHDR& header) {
  if (header.hwndFrom == Control(kIdLatestPicker)) {
    if (header.code == DTN_DATETIMECHANGE) OnLatestChanged(reinterpret_cast<const NMDATETIMECHANGE&>(header));
    return 0;
  }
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
    case NM_CUSTOMDRAW:
      return OnListCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(notification));
    case LVN_ODFINDITEMW: {
      // Typing a name's first letters moves to it.
      const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(notification);
      if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || find.lvfi.psz == nullptr) return -1;
      const auto row = FindRowByPrefix(controller_.Tasks(), find.lvfi.psz, find.iStart >= 0 ? static_cast<std::size_t>(find.iStart) : 0);
      return row ? static_cast<LRESULT>(*row) : -1;
    }
    default:
      return 0;
  }
}

void MainWindow::OnContextMenu(HWND target, int x, int y) {
  if (target != List() || !shown_.ticksMayChange) return;
  POINT at{x, y};
  if (x == -1 && y == -1) {  // from the keyboard: at the list's top-left corner
    at = POINT{0, 0};
    ::ClientToScreen(List(), &at);
  }
  ::TrackPopupMenuEx(listMenu_.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, Handle(), nullptr);
}

void MainWindow::OnTrayCallback(UINT event) {
  // The right button's release: WM_RBUTTONUP, or WM_CONTEXTMENU with version 4 (a shell may send
  // both for one click). The menu opens once, from a posted message.
  if (event != WM_RBUTTONUP && event != WM_CONTEXTMENU) return;  // left clicks do nothing
  if (trayMenuPending_ || ModalDialogs::AnyOpen()) return;
  trayMenuPending_ = trayOwner_->PostMenuRequest();
}

void MainWindow::OnTrayMenu() {
  trayOwner_->ShowMenu(trayMenu_.get());
  trayMenuPending_ = false;
}

void MainWindow::LoadTrayIcon() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const int width = ::GetSystemMetrics(SM_CXSMICON);
  const int height = ::GetSystemMetrics(SM_CYSMICON);
  for (const wchar_t* name : {L"TRAYICON", L"MAINICON"}) {
    if (HANDLE icon = ::LoadImageW(instance, name, IMAGE_ICON, width, height, 0)) {
      trayIconImage_ = win::OwnedIcon(static_cast<HICON>(icon));
      return;
    }
  }
  trayIconImage_ = win::SharedIcon(::LoadIconW(nullptr, IDI_APPLICATION));
}

// ---- the task list view ----

HWND MainWindow::List() const noexcept { return Control(kIdTaskList); }

void MainWindow::SetUpList() {
  HWND list = List();
  constexpr DWORD kExStyle =
      LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP;
  ListView_SetExtendedListViewStyleEx(list, kExStyle, kExStyle);
  // The rows live in the task list; the list view asks for the check boxes as for the texts.
  ListView_SetCallbackMask(list, LVIS_STATEIMAGEMASK);

  const std::pair<int, const wchar_t*> columns[] = {
      {kColTask, text::kColumnTask}, {kColFile, text::kColumnFile}, {kColName, text::kColumnName},
      {kColSize, text::kColumnSize}, {kColProgress, text::kColumnProgress}, {kColState, text::kColumnState},
  };
  for (const auto& [subItem, heading] : columns) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    column.fmt = subItem == kColSize || subItem == kColProgress ? LVCFMT_RIGHT : LVCFMT_LEFT;
    column.cx = Scale(kTaskColumnWidth96);
    column.pszText = const_cast<wchar_t*>(words_(heading));
    column.iSubItem = subItem;
    if (ListView_InsertColumn(list, subItem, &column) == -1) ThrowLastError("LVM_INSERTCOLUMNW");
  }
  if (!ListView_SetColumnOrderArray(list, static_cast<int>(std::size(kColumnOrder)), const_cast<int*>(kColumnOrder))) {
    ThrowLastError("LVM_SETCOLUMNORDERARRAY");
  }
  SizeColumns();
}

void MainWindow::SizeColumns() {
  HWND list = List();
  const std::pair<int, int> fixed[] = {
      {kColTask, kTaskColumnWidth96}, {kColName, kNameColumnWidth96},
      {kColSize, kSizeColumnWidth96}, {kColProgress, kProgressColumnWidth96}, {kColState, kStateColumnWidth96},
  };
  for (const auto& [subItem, width96] : fixed) {
    // A heading wider than its column widens it (the headings' own words may be longer).
    wchar_t heading[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = heading;
    column.cchTextMax = static_cast<int>(std::size(heading));
    const int headingWidth =
        ListView_GetColumn(list, subItem, &column) ? ListView_GetStringWidth(list, heading) + Scale(kHeadingMargin96) : 0;
    int width = std::max(Scale(width96), headingWidth);
    if (subItem == kColState) {
      // Every state's word shows whole in this language.
      for (const TaskState state : {TaskState::Downloading, TaskState::Paused, TaskState::Stopped, TaskState::Checking,
                                    TaskState::Finished, TaskState::Cancelled, TaskState::Vanished}) {
        width = std::max(width, ListView_GetStringWidth(list, words_(StateText(state))) + Scale(kHeadingMargin96));
      }
    }
    ListView_SetColumnWidth(list, subItem, width);
  }
  FitFileColumn();
  PlaceStateHeadingTip();
}

void MainWindow::FitFileColumn(std::optional<bool> scrollBar) {
  // "文件名" fills what the other columns leave of the list's width (less when a vertical scroll bar
  // shows). Left alone when it already does, since a new width costs a redraw.
  HWND list = List();
  int used = 0;
  for (const int subItem : {kColTask, kColName, kColSize, kColProgress, kColState}) used += ListView_GetColumnWidth(list, subItem);
  RECT client{};
  ::GetClientRect(list, &client);
  if (scrollBar) {
    const bool shown = (::GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) != 0;
    if (*scrollBar != shown) client.right += (shown ? 1 : -1) * ::GetSystemMetrics(SM_CXVSCROLL);
  }
  const int width = std::max<int>(client.right - used, Scale(kFileColumnMinWidth96));
  if (ListView_GetColumnWidth(list, kColFile) != width) ListView_SetColumnWidth(list, kColFile, width);
}

void MainWindow::OnListGetDispInfo(NMLVDISPINFOW& info) const {
  LVITEMW& item = info.item;
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= controller_.Tasks().Size()) return;
  const TaskRow& row = controller_.Tasks()[static_cast<std::size_t>(item.iItem)];
  if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
    std::wstring shown;  // name, size and progress stay empty when unknown
    switch (item.iSubItem) {
      case kColTask: shown = row.Caption; break;
      case kColFile: shown = row.FullPath; break;
      case kColName: shown = row.Details.Name; break;
      case kColSize: if (row.Details.Size) shown = SizeText(*row.Details.Size); break;
      case kColProgress: if (row.Details.Percent) shown = PercentText(*row.Details.Percent); break;
      case kColState: shown = words_(StateText(ShownState(row))); break;
      default: break;
    }
    wcsncpy_s(item.pszText, static_cast<std::size_t>(item.cchTextMax), shown.c_str(), _TRUNCATE);
  }
  if ((item.mask & LVIF_STATE) != 0) {
    item.state = (item.state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(row.Checked ? 2 : 1);
    item.stateMask |= LVIS_STATEIMAGEMASK;
  }
}

void MainWindow::OnListGetInfoTip(NMLVGETINFOTIPW& tip) const {
  if (tip.iItem < 0 || static_cast<std::size_t>(tip.iItem) >= controller_.Tasks().Size() || tip.pszText == nullptr ||
      tip.cchTextMax <= 0) {
    return;
  }
  const TaskRow& row = controller_.Tasks()[static_cast<std::size_t>(tip.iItem)];
  std::wstring text = RowTip(row);
  if (const std::wstring live = row.Live ? LiveTipWords(*row.Live, words_) : std::wstring(); !live.empty()) {
    text += L"\n" + live;
  }
  wcsncpy_s(tip.pszText, static_cast<std::size_t>(tip.cchTextMax), text.c_str(), _TRUNCATE);
}

LRESULT MainWindow::OnListCustomDraw(NMLVCUSTOMDRAW& draw) {
  // Only the rows in sight are drawn; of those, only the rows with a progress ask for their cells,
  // and of their cells only 进度 is drawn here.
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // The theme is looked at once a drawing, so that a change of theme shows at the next one.
      progressTheme_.reset(::IsThemeActive() ? ::OpenThemeData(List(), VSCLASS_PROGRESS) : nullptr);
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const TaskList& tasks = controller_.Tasks();
      const std::size_t row = draw.nmcd.dwItemSpec;
      return row < tasks.Size() && tasks[row].Details.Percent ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
    }
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const TaskList& tasks = controller_.Tasks();
      const std::size_t row = draw.nmcd.dwItemSpec;
      if (draw.iSubItem != kColProgress || row >= tasks.Size() || !tasks[row].Details.Percent) return CDRF_DODEFAULT;
      DrawProgressCell(draw, *tasks[row].Details.Percent);
      return CDRF_SKIPDEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

namespace {

// Black or white, whichever reads better on `background`.
COLORREF TextColourOn(COLORREF background) {
  const int luminance = (299 * GetRValue(background) + 587 * GetGValue(background) + 114 * GetBValue(background)) / 1000;
  return luminance < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

// Draws `text` centred on `bar`, only where it falls within `part`, in `colour`; none: in the colour
// that reads on the bar's middle there (a themed bar may be any colour).
void DrawTextOnPart(HDC dc, const std::wstring& text, RECT bar, const RECT& part, std::optional<COLORREF> colour) {
  if (part.right <= part.left) return;
  if (!colour) {
    const COLORREF under = ::GetPixel(dc, (part.left + part.right) / 2, (bar.top + bar.bottom) / 2);
    colour = under == CLR_INVALID ? ::GetSysColor(COLOR_WINDOWTEXT) : TextColourOn(under);
  }
  const int saved = ::SaveDC(dc);
  if (saved == 0) return;
  ::IntersectClipRect(dc, part.left, part.top, part.right, part.bottom);
  ::SetTextColor(dc, *colour);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::RestoreDC(dc, saved);
}

}  // namespace

void MainWindow::DrawProgressCell(const NMLVCUSTOMDRAW& draw, int percent) const {
  // The cell as the list draws a row's others, then a bar on it, as the client itself shows a
  // download's progress, with the percentage on the bar.
  HWND list = List();
  const auto row = static_cast<int>(draw.nmcd.dwItemSpec);
  HDC dc = draw.nmcd.hdc;
  RECT cell{};
  if (!ListView_GetSubItemRect(list, row, kColProgress, LVIR_BOUNDS, &cell)) return;
  const bool selected = ListView_GetItemState(list, row, LVIS_SELECTED) != 0 && ::GetFocus() == list;
  ::FillRect(dc, &cell, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  RECT bar = cell;
  const int margin = Scale(kBarMargin96);
  ::InflateRect(&bar, -margin, -margin);
  bar.bottom -= 1;  // the grid line under the row
  if (bar.right <= bar.left || bar.bottom <= bar.top) return;

  RECT track = bar;  // where the fill runs
  if (progressTheme_) {
    ::DrawThemeBackground(progressTheme_.get(), dc, PP_BAR, 0, &bar, nullptr);
    RECT content{};
    if (SUCCEEDED(::GetThemeBackgroundContentRect(progressTheme_.get(), dc, PP_BAR, 0, &bar, &content))) track = content;
  } else {
    // The classic bar: a frame in the shadow's colour around the face, filled in the selection's.
    ::FillRect(dc, &bar, ::GetSysColorBrush(COLOR_BTNFACE));
    ::FrameRect(dc, &bar, ::GetSysColorBrush(COLOR_BTNSHADOW));
    ::InflateRect(&track, -1, -1);
  }
  const int clamped = std::clamp(percent, 0, 100);
  RECT filled = track;
  filled.right = track.left + MulDiv(track.right - track.left, clamped, 100);
  if (filled.right > filled.left) {
    if (progressTheme_) {
      ::DrawThemeBackground(progressTheme_.get(), dc, PP_FILL, PBFS_NORMAL, &filled, nullptr);
    } else {
      ::FillRect(dc, &filled, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    }
  }
  RECT rest = track;
  rest.left = filled.right;
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
  const win::Selection selection = win::SelectInto(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  const std::wstring text = PercentText(percent);
  // The classic bar's colours come in pairs with their texts'.
  const bool themed = progressTheme_ != nullptr;
  DrawTextOnPart(dc, text, bar, filled, themed ? std::nullopt : std::optional(::GetSysColor(COLOR_HIGHLIGHTTEXT)));
  DrawTextOnPart(dc, text, bar, rest, themed ? std::nullopt : std::optional(::GetSysColor(COLOR_BTNTEXT)));
}

void MainWindow::OnListClick(const NMITEMACTIVATE& click) {
  LVHITTESTINFO hit{};
  hit.pt = click.ptAction;
  const int index = ListView_HitTest(List(), &hit);
  const TaskList& tasks = controller_.Tasks();
  if (index < 0 || static_cast<std::size_t>(index) >= tasks.Size() || (hit.flags & LVHT_ONITEMSTATEICON) == 0) return;
  const auto row = static_cast<std::size_t>(index);
  RunHandler(dialogs_, Handle(), [&] { controller_.RowTicked(row, !tasks[row].Checked); });
}

void MainWindow::OnListKeyDown(const NMLVKEYDOWN& key) {
  if (key.wVKey != VK_SPACE) return;
  HWND list = List();
  std::vector<std::size_t> selected;
  for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(list, i, LVNI_SELECTED)) {
    selected.push_back(static_cast<std::size_t>(i));
  }
  const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
  RunHandler(dialogs_, Handle(), [&] {
    controller_.SpacePressed(selected, focused >= 0 ? std::optional<std::size_t>(focused) : std::nullopt);
  });
}

}  // namespace hx::ui

// ---- the tooltips ----

namespace hx::ui {

void MainWindow::SetUpTips() {
  tips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                            ::GetModuleHandleW(nullptr), nullptr);
  if (tips_ == nullptr) return;  // the window works without them
  ::SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, Scale(300));  // lines break at "\n"
  // The live link's tools start without a text (no link: no tooltip); ShowLink fills them in.
  wchar_t none[] = L"";
  TTTOOLINFOW status{};
  status.cbSize = sizeof status;
  status.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  status.hwnd = Handle();
  status.uId = reinterpret_cast<UINT_PTR>(Control(kIdStatusLabel));
  status.lpszText = none;
  ::SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&status));
  TTTOOLINFOW heading{};
  heading.cbSize = sizeof heading;
  heading.uFlags = TTF_SUBCLASS;
  heading.hwnd = ListView_GetHeader(List());
  heading.uId = kColState;
  heading.lpszText = none;
  ::SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&heading));
  PlaceStateHeadingTip();
  // Installed after the tooltip's own: the heading's tool is placed before each mouse move reaches
  // the tooltip, so it follows a column widened by hand.
  ::SetWindowSubclass(heading.hwnd, FollowHeader, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK MainWindow::FollowHeader(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self) {
  if (message == WM_MOUSEMOVE) reinterpret_cast<MainWindow*>(self)->PlaceStateHeadingTip();
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

void MainWindow::PlaceStateHeadingTip() {
  if (tips_ == nullptr) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = ListView_GetHeader(List());
  tool.uId = kColState;
  if (!Header_GetItemRect(tool.hwnd, kColState, &tool.rect)) return;
  ::SendMessageW(tips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring MainWindow::ToolText(HWND owner, UINT_PTR id) const {
  if (tips_ == nullptr) return {};
  wchar_t buffer[512] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner;
  tool.uId = id;
  tool.lpszText = buffer;
  ::SendMessageW(tips_, TTM_GETTEXTW, std::size(buffer), reinterpret_cast<LPARAM>(&tool));
  return buffer;
}

std::wstring MainWindow::StatusTooltipText() const {
  return ToolText(Handle(), reinterpret_cast<UINT_PTR>(Control(kIdStatusLabel)));
}

std::wstring MainWindow::StateHeadingTooltipText() const { return ToolText(ListView_GetHeader(List()), kColState); }

RECT MainWindow::StateHeadingTooltipRect() const {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = ListView_GetHeader(List());
  tool.uId = kColState;
  if (tips_ == nullptr || !::SendMessageW(tips_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) return {};
  return tool.rect;
}

}  // namespace hx::ui

// ---- the choice of action ----

namespace hx::ui {

void MainWindow::SetUpChoice() {
  HWND choice = Control(kIdActionChoice);
  for (const PowerAction action : kPowerActions) {
    if (::SendMessageW(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(words_(TextsFor(action).name))) < 0) {
      ThrowLastError("CB_ADDSTRING");
    }
  }
  ShowAction(controller_.Action());
  WidenChoice();

  const std::wstring tip = ChoiceTooltipWords(controller_.Availability(), words_);
  // Everything offered: nothing to explain. Without a tooltip the greyed items still show what
  // cannot be done.
  if (tip.empty() || tips_ == nullptr) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(choice);
  tool.lpszText = const_cast<wchar_t*>(tip.c_str());  // the tooltip keeps its own copy
  ::SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring MainWindow::ChoiceTooltipText() const {
  return ToolText(Handle(), reinterpret_cast<UINT_PTR>(Control(kIdActionChoice)));
}

void MainWindow::ShowAction(PowerAction action) {
  const auto index = static_cast<WPARAM>(action);
  HWND choice = Control(kIdActionChoice);
  if (static_cast<WPARAM>(::SendMessageW(choice, CB_GETCURSEL, 0, 0)) != index) {
    ::SendMessageW(choice, CB_SETCURSEL, index, 0);
  }
  SetText(kIdShareAfterLabel, words_(TextsFor(action).shareLabel));  // "分钟后关机", "分钟后睡眠", ...
  SetText(kIdLatestAfterLabel, words_.Fill(text::kLatestAfter, {words_(TextsFor(action).inSentence)}));
  WidenChoice();  // the share label's new words may have laid the controls out again
}

void MainWindow::OnMeasureChoiceItem(MEASUREITEMSTRUCT& measure) const {
  measure.itemHeight = static_cast<UINT>(Scale(kChoiceItemHeight96));
}

void MainWindow::OnDrawChoiceItem(const DRAWITEMSTRUCT& draw) const {
  if (draw.itemID == static_cast<UINT>(-1) || draw.itemID >= kPowerActions.size()) {
    ::FillRect(draw.hDC, &draw.rcItem, ::GetSysColorBrush(COLOR_WINDOW));
    return;
  }
  const PowerAction action = kPowerActions[draw.itemID];
  const bool offered = controller_.Availability().Offers(action);
  const bool highlighted = (draw.itemState & ODS_SELECTED) != 0 && offered;
  const bool grey = !offered || (draw.itemState & ODS_DISABLED) != 0;
  ::FillRect(draw.hDC, &draw.rcItem, ::GetSysColorBrush(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  ::SetBkMode(draw.hDC, TRANSPARENT);
  ::SetTextColor(draw.hDC, ::GetSysColor(grey ? COLOR_GRAYTEXT : highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const win::Selection font = win::SelectInto(draw.hDC, Font(FontKind::Normal));
  RECT text = draw.rcItem;
  text.left += Scale(2);
  ::DrawTextW(draw.hDC, words_(TextsFor(action).name), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if ((draw.itemState & ODS_FOCUS) != 0 && (draw.itemState & ODS_NOFOCUSRECT) == 0) {
    ::DrawFocusRect(draw.hDC, &draw.rcItem);
  }
}

}  // namespace hx::ui
