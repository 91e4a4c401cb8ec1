// The always-on-top shutdown warning. It shows the countdown the controller keeps, with the texts
// that name the action (power-off, restart, sleep or hibernation); its timer, "取消", Esc and the
// close box each go to the controller. Created hidden at start-up, alive until the program ends.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "core/language.h"
#include "core/power.h"
#include "core/watch_controller.h"
#include "core/watch_view.h"
#include "platform/dialogs_win.h"
#include "ui/form_win.h"
#include "ui/modal_dialogs_win.h"

namespace hx::ui {

class WarningWindow final : public Form, public WarningView {
 public:
  struct Services {
    win::Dialogs& dialogs;
    WatchController& controller;
  };

  // `words`: the language of everything the window shows (by default the program's own).
  explicit WarningWindow(Services services, Words words = Words());
  ~WarningWindow() override;

  // ---- WarningView ----
  // Shown (or brought to the front) with the action's texts, counting from `secondsLeft`, with what
  // became of the downloads under the countdown when that is known, and the deadline's line when
  // 最晚 started it with `unfinished` downloads not finished.
  void ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome,
                   std::optional<std::size_t> unfinished) override;
  void ShowWarningOutcome(const CompletionOutcome& outcome) override { ShowOutcome(outcome); }
  void ShowWarningSeconds(int secondsLeft) override;
  // Hidden, the timer off, the label back at `secondsLeft`.
  void CloseWarning(int secondsLeft) override;

  // The client's close, as the last line ("正在关闭电驴…"); hidden for ClientClose::None.
  void ShowClientClose(ClientClose close);

  // ---- events ----
  void OnTimer();
  void OnCancelClicked();

 private:
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void ApplyActionTexts(PowerAction action);
  // What became of the downloads; nothing (the line hidden) when that is not known.
  void ShowOutcome(const std::optional<CompletionOutcome>& outcome);
  // One of the lines under the countdown: shown with `words`, hidden when they are empty; the lines
  // shown then stand one under the other and the window is as high as they need.
  void ShowLine(int id, const std::wstring& words);

  Words words_;
  ModalDialogs dialogs_;
  WatchController& controller_;
};

}  // namespace hx::ui
