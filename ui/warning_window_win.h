// The always-on-top shutdown warning. It shows the countdown the controller keeps, with the texts
// that name the action (power-off, restart, sleep or hibernation); its timer, "取消", Esc and the
// close box each go to the controller. Created hidden at start-up, alive until the program ends.
#pragma once

#include <windows.h>

#include <optional>

#include "core/language.h"
#include "core/power.h"
#include "core/watch_controller.h"
#include "platform/dialogs_win.h"
#include "ui/form_win.h"
#include "ui/modal_dialogs_win.h"

namespace hx::ui {

class WarningWindow final : public Form {
 public:
  struct Services {
    win::Dialogs& dialogs;
    WatchController& controller;
  };

  // `words`: the language of everything the window shows (by default the program's own).
  explicit WarningWindow(Services services, Words words = Words());
  ~WarningWindow() override;

  // Shown (or brought to the front) with the action's texts, counting from `secondsLeft`, with what
  // became of the downloads under the countdown when that is known.
  void Present(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome = std::nullopt);
  // What became of the downloads; nothing (the line hidden) when that is not known.
  void ShowOutcome(const std::optional<CompletionOutcome>& outcome);
  void ShowSeconds(int secondsLeft);
  // Hidden, the timer off, the label back at `secondsLeft`.
  void Dismiss(int secondsLeft);

  // ---- events ----
  void OnTimer();
  void OnCancelClicked();

 private:
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void ApplyActionTexts(PowerAction action);

  Words words_;
  ModalDialogs dialogs_;
  WatchController& controller_;
};

}  // namespace hx::ui
