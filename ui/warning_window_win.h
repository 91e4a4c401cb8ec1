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
  // became of the downloads under the countdown when that is known, and the deadline's line when
  // 最晚 started it with `unfinished` downloads not finished.
  void Present(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome = std::nullopt,
               std::optional<std::size_t> unfinished = std::nullopt);
  // What became of the downloads; nothing (the line hidden) when that is not known.
  void ShowOutcome(const std::optional<CompletionOutcome>& outcome);
  // The client's close, as the last line ("正在关闭电驴…"); hidden for ClientClose::None.
  void ShowClientClose(ClientClose close);
  void ShowSeconds(int secondsLeft);
  // Hidden, the timer off, the label back at `secondsLeft`.
  void Dismiss(int secondsLeft);

  // ---- events ----
  void OnTimer();
  void OnCancelClicked();

 private:
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void ApplyActionTexts(PowerAction action);
  // One of the lines under the countdown: shown with `words`, hidden when they are empty; the lines
  // shown then stand one under the other and the window is as high as they need.
  void ShowLine(int id, const std::wstring& words);

  Words words_;
  ModalDialogs dialogs_;
  WatchController& controller_;
};

}  // namespace hx::ui
