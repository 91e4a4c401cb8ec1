#include "ui/warning_window_win.h"

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <string>

#include "core/power_action.h"
#include "core/texts.h"
#include "core/wording.h"
#include "ui/control_ids.h"

namespace hx::ui {
namespace {

constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX;

// A label as wide as its text; Label3, the seconds, keeps its fixed size.
constexpr ControlDesign Label(int id, const wchar_t* text, Rect96 rect) {
  return {id, WC_STATICW, text, kLabel, 0, rect, FontKind::Normal, TextColour::Default, true};
}

// The lines under the countdown's row, in the order they stand when shown: why the warning came
// early, what became of the downloads, the client's close. Without any the window keeps its
// original height; each one shown adds a line.
constexpr int kLineIds[] = {kIdWarningDeadline, kIdWarningOutcome, kIdWarningClientClose};
constexpr int kFirstLineTop96 = 76;
constexpr int kLineStep96 = 18;
constexpr int kLineHeight96 = 13;
constexpr int kClientWidth96 = 358;
constexpr int kClientHeight96 = 88;  // no line
constexpr int kBottomMargin96 = 11;  // under the last line

const std::array<ControlDesign, 8> kControls{{
    // A text wider than the window breaks into lines, above the countdown's row.
    {kIdWarningText, WC_STATICW, text::kWarningText, kLabel, 0, {8, 16, 324, 13}, FontKind::Normal,
     TextColour::Default, true, Overflow::WrapDown, {8, 342}},
    Label(kIdWarningTimeLeftLabel, text::kWarningTimeLeft, {8, 48, 96, 13}),
    {kIdWarningSeconds, WC_STATICW, L"30", kLabel, 0, {113, 48, 12, 13}},
    Label(kIdWarningSecondsUnit, text::kWarningSeconds, {131, 48, 12, 13}),
    // The cancel-kind button: IDCANCEL, so that Esc presses it.
    {IDCANCEL, WC_BUTTONW, text::kWarningCancel, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, {248, 43, 81, 25}},
    // Under the countdown's row: the text above may break into lines down to that row. Placed as
    // they are shown (ShowLine).
    Label(kIdWarningOutcome, L"", {8, kFirstLineTop96, 324, kLineHeight96}),
    Label(kIdWarningDeadline, L"", {8, kFirstLineTop96, 324, kLineHeight96}),
    Label(kIdWarningClientClose, L"", {8, kFirstLineTop96, 324, kLineHeight96}),
}};

const FormDesign kForm{
    kWarningWindowClass, text::kWarningCaption, kClientWidth96, kClientHeight96, WS_CAPTION | WS_SYSMENU,
    WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, L"MAINICON",  // the icon of its own taskbar button
};

}  // namespace

WarningWindow::WarningWindow(Services services, Words words)
    : words_(words), dialogs_(services.dialogs), controller_(services.controller) {
  Create(Translated(kForm, words_), Translated(kControls, words_));
  SetText(kIdWarningSeconds, std::to_wstring(WarningCountdown::kStartSeconds));
  for (const int id : kLineIds) ShowLine(id, L"");
  controller_.AttachWarning(this);
}

WarningWindow::~WarningWindow() {
  controller_.AttachWarning(nullptr);
  Destroy();
}

void WarningWindow::ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome,
                            std::optional<std::size_t> unfinished) {
  if (!::IsWindowVisible(Handle())) ApplyActionTexts(action);
  ShowLine(kIdWarningDeadline, DeadlineWarningWords(unfinished, words_));
  ShowOutcome(outcome);
  SetText(kIdWarningSeconds, std::to_wstring(secondsLeft));
  SetTimerRunning(kTimerWarning, true);
  ::ShowWindow(Handle(), SW_SHOWNORMAL);
  ::SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(Handle());
}

void WarningWindow::ShowOutcome(const std::optional<CompletionOutcome>& outcome) {
  ShowLine(kIdWarningOutcome, outcome ? OutcomeWords(*outcome, words_) : std::wstring());
}

void WarningWindow::ShowClientClose(ClientClose close) { ShowLine(kIdWarningClientClose, ClientCloseWords(close, words_)); }

void WarningWindow::ShowLine(int id, const std::wstring& words) {
  SetText(id, words);
  ::ShowWindow(Control(id), words.empty() ? SW_HIDE : SW_SHOWNA);
  int top = kFirstLineTop96;
  int bottom = kClientHeight96;
  for (const int line : kLineIds) {
    // (The window itself may be hidden: the line's own style says whether it is shown.)
    if ((::GetWindowLongPtrW(Control(line), GWL_STYLE) & WS_VISIBLE) == 0) continue;
    MoveControl(line, {8, top, 324, kLineHeight96});
    bottom = top + kLineHeight96 + kBottomMargin96;
    top += kLineStep96;
  }
  ResizeClient(kClientWidth96, bottom);
}

void WarningWindow::ShowWarningSeconds(int secondsLeft) { SetText(kIdWarningSeconds, std::to_wstring(secondsLeft)); }

void WarningWindow::CloseWarning(int secondsLeft) {
  SetTimerRunning(kTimerWarning, false);
  SetText(kIdWarningSeconds, std::to_wstring(secondsLeft));
  ::ShowWindow(Handle(), SW_HIDE);
  // This warning's lines go with it: the next one says its own.
  for (const int id : kLineIds) ShowLine(id, L"");
}

void WarningWindow::OnTimer() {
  RunHandler(dialogs_, Handle(), [&] { controller_.WarningTimer(); });
}

void WarningWindow::OnCancelClicked() {
  RunHandler(dialogs_, Handle(), [&] { controller_.WarningCancelled(); });
}

void WarningWindow::ApplyActionTexts(PowerAction action) {
  const ActionTexts& texts = TextsFor(action);
  if (!::SetWindowTextW(Handle(), words_(texts.warningCaption))) ThrowLastError("SetWindowTextW");
  SetText(kIdWarningText, words_(texts.warningText));
  SetText(kIdWarningTimeLeftLabel, words_(texts.warningTimeLeft));
}

LRESULT WarningWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == Handle()) {
    switch (message) {
      case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) OnCancelClicked();  // also Esc
        return 0;
      case WM_TIMER:
        if (wParam == kTimerWarning) OnTimer();
        return 0;
      case WM_CLOSE:
        OnCancelClicked();  // the close box cancels; the window is only hidden
        return 0;
      default:
        break;
    }
  }
  return Form::HandleMessage(hwnd, message, wParam, lParam);
}

}  // namespace hx::ui
