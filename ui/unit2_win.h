// Form2: the always-on-top shutdown warning. It counts 30 seconds down, then asks for the chosen
// action (power-off, restart, sleep or hibernation), its caption and texts naming it; "取消", Esc and
// the close box cancel. Created hidden at start-up, alive until the program ends.
#pragma once

#include <windows.h>

#include <functional>

#include "core/power.h"
#include "core/warning_countdown.h"
#include "platform/dialogs_win.h"
#include "ui/form_win.h"
#include "ui/modal_dialogs_win.h"

namespace hx::ui {

class TForm2 final : public Form {
 public:
  struct Services {
    win::Dialogs& dialogs;
    PowerControl& power;
  };

  explicit TForm2(Services services);
  ~TForm2() override;

  // ShutDown's way in: shows the window with the action's texts and starts the countdown towards it;
  // while it already counts, only brings it to the front (no second countdown, same action).
  void ShowWarning(PowerAction action = PowerAction::PowerOff);
  bool Counting() const noexcept { return countdown_.Counting(); }
  PowerAction Action() const noexcept { return countdown_.Action(); }
  // Called after a sleep or hibernation, once the computer is awake again and the window has closed
  // (the main window shows itself, idle).
  void SetResumed(std::function<void()> resumed) { resumed_ = std::move(resumed); }
  // Called whenever counting starts or stops (the main window keeps the system awake meanwhile).
  // Without one, the window sets the system-required flag from its own countdown alone.
  void SetCountingChanged(std::function<void()> changed) { countingChanged_ = std::move(changed); }

  // Event handlers.
  void Timer1Timer();
  void FormClose();
  void FormShow();
  void BitBtn1Click();

 private:
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShowWindow(bool shown, LPARAM status);
  void OnCommand(int id);

  void NotifyCountingChanged();
  void ApplyActionTexts(PowerAction action);

  ModalDialogs dialogs_;
  PowerControl& power_;
  WarningCountdown countdown_;
  std::function<void()> countingChanged_;
  std::function<void()> resumed_;
  PowerAction showing_ = PowerAction::PowerOff;  // the action the next FormShow counts towards
};

}  // namespace hx::ui
