/*
 * Builds the warning window and drives its countdown. ShowWarning stores the action and shows the
 * window, FormShow starts the countdown and its timer, and each timer message goes through
 * Timer1Timer, which hands the countdown a callback that requests the power action. Cancelling, a
 * failed request and waking up again all end in FormClose, which resets and hides the window for
 * its next use. The countdown object holds the state; the label, the timer and the counting
 * notification have to be brought in line after it changes.
 */
#include "ui/unit2_win.h"

#include <windows.h>
#include <commctrl.h>

#include <array>

#include "core/power_action.h"
#include "core/texts.h"
#include "platform/power_win.h"
#include "ui/control_ids.h"

namespace hx::ui {
namespace {

// SS_NOPREFIX keeps an ampersand in a text as it is instead of underlining the next letter.
constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX;

// A label as wide as its text; Label3, the seconds, keeps its fixed size.
constexpr ControlDesign Label(int id, const wchar_t* text, Rect96 rect) {
  return {id, WC_STATICW, text, kLabel, 0, rect, FontKind::Normal, TextColour::Default, true};
}

const std::array<ControlDesign, 5> kControls{{
    Label(kIdWarnLabel1, text::kWarningText, {8, 16, 324, 13}),
    Label(kIdWarnLabel2, text::kWarningTimeLeft, {8, 48, 96, 13}),
    {kIdWarnLabel3, WC_STATICW, L"30", kLabel, 0, {113, 48, 12, 13}},
    Label(kIdWarnLabel4, text::kWarningSeconds, {131, 48, 12, 13}),
    // The cancel-kind button: IDCANCEL, so that Esc presses it.
    {IDCANCEL, WC_BUTTONW, text::kWarningCancel, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, {248, 43, 81, 25}},
}};

const FormDesign kForm{
    kWarningWindowClass, text::kWarningCaption, 358, 88, WS_CAPTION | WS_SYSMENU,
    WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, L"MAINICON",  // the icon of its own taskbar button
};

}  // namespace

TForm2::TForm2(Services services) : dialogs_(services.dialogs), power_(services.power) {
  Create(kForm, kControls);
  SetText(kIdWarnLabel3, countdown_.Label());
}

// The callbacks are emptied first, so that nothing running during Destroy can call into their
// owner.
TForm2::~TForm2() {
  countingChanged_ = nullptr;
  resumed_ = nullptr;
  Destroy();
}

// showing_ has to be set before ShowWindow, which sends WM_SHOWWINDOW synchronously and so runs
// FormShow. A window that is already visible gets no such message; the direct call covers that
// case.
void TForm2::ShowWarning(PowerAction action) {
  RunHandler(dialogs_, Handle(), [&] {
    if (!countdown_.Counting()) {
      showing_ = action;
      ApplyActionTexts(action);
      ::ShowWindow(Handle(), SW_SHOWNORMAL);  // FormShow runs from WM_SHOWWINDOW
      FormShow();                             // no-op when WM_SHOWWINDOW already started it
    }
    ::SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(Handle());
  });
}

void TForm2::FormShow() {
  RunHandler(dialogs_, Handle(), [&] {
    if (countdown_.Counting()) return;
    countdown_.Show(showing_);
    SetText(kIdWarnLabel3, countdown_.Label());
    try {
      SetTimerRunning(kTimerWarning, true);
    } catch (...) {
      countdown_.Close();  // no timer, no countdown: the window must not claim to count
      throw;
    }
    NotifyCountingChanged();
  });
}

void TForm2::Timer1Timer() {
  RunTick(dialogs_, Handle(), [&] {
    const PowerAction action = countdown_.Action();
    const WarningCountdown::TickResult result = countdown_.Tick([&] { return power_.Request(action); });
    switch (result) {
      case WarningCountdown::TickResult::PowerFailed:
        // Stopped before the message box, whose own message loop would otherwise go on delivering
        // ticks.
        SetTimerRunning(kTimerWarning, false);
        NotifyCountingChanged();
        dialogs_.Information(Handle(), TextsFor(action).failed);
        BitBtn1Click();
        return;
      case WarningCountdown::TickResult::Resumed:
        // Awake again after a sleep or hibernation: ready for the next night.
        BitBtn1Click();
        // Runs last, when the countdown is closed and the window hidden.
        if (resumed_) resumed_();
        return;
      case WarningCountdown::TickResult::Counted:
      case WarningCountdown::TickResult::PowerRequested:
        break;
    }
    // The cases that return have had the label rewritten by FormClose.
    SetText(kIdWarnLabel3, countdown_.Label());
  });
}

void TForm2::BitBtn1Click() { FormClose(); }

void TForm2::FormClose() {
  RunHandler(dialogs_, Handle(), [&] {
    // Closed first, because the label and the notification below both read the countdown.
    countdown_.Close();
    SetTimerRunning(kTimerWarning, false);
    SetText(kIdWarnLabel3, countdown_.Label());
    ::ShowWindow(Handle(), SW_HIDE);
    NotifyCountingChanged();
  });
}

void TForm2::ApplyActionTexts(PowerAction action) {
  const ActionTexts& texts = TextsFor(action);
  if (!::SetWindowTextW(Handle(), texts.warningCaption)) ThrowLastError("SetWindowTextW");
  SetText(kIdWarnLabel1, texts.warningText);
  SetText(kIdWarnLabel2, texts.warningTimeLeft);
}

// The callback gets no value, so call this only after countdown_ has changed.
void TForm2::NotifyCountingChanged() {
  if (countingChanged_) {
    countingChanged_();
  } else {
    win::SetSystemRequired(countdown_.Counting());
  }
}

LRESULT TForm2::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == Handle()) {
    switch (message) {
      case WM_SHOWWINDOW:
        OnShowWindow(wParam != FALSE, lParam);
        return 0;
      case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
        return 0;
      case WM_TIMER:
        if (wParam == kTimerWarning) Timer1Timer();
        return 0;
      case WM_CLOSE:
        // Returning without the default handling matters: that would destroy the window.
        FormClose();  // the close box cancels; the window is only hidden
        return 0;
      default:
        break;
    }
  }
  return Form::HandleMessage(hwnd, message, wParam, lParam);
}

void TForm2::OnShowWindow(bool shown, LPARAM status) {
  // A status of 0 means a ShowWindow call; showing caused by an owner window being restored, for
  // example, must not start a countdown.
  if (shown && status == 0) FormShow();
}

void TForm2::OnCommand(int id) {
  if (id == IDCANCEL) BitBtn1Click();
}

}  // namespace hx::ui
