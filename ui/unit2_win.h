// Form2: the always-on-top shutdown warning. It counts 30 seconds down, then asks for the power-off;
// "取消", Esc and the close box cancel. Created hidden at start-up, alive until the program ends.
#pragma once

#include <windows.h>

#include <functional>

#include "core/power.h"
#include "core/warning_countdown.h"
#include "platform/win_services.h"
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

  // ShutDown's way in: shows the window and starts the countdown; while it already counts, only
  // brings it to the front (no second countdown).
  void ShowWarning();
  bool Counting() const noexcept { return countdown_.Counting(); }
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

  ModalDialogs dialogs_;
  PowerControl& power_;
  WarningCountdown countdown_;
  std::function<void()> countingChanged_;
};

}  // namespace hx::ui
