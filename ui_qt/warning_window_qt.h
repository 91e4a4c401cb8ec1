// The always-on-top warning on Linux. It shows the countdown the controller keeps, with the texts
// that name the action (power-off, restart, sleep or hibernation); its timer, "取消", Esc and the
// close box each go to the controller.
#pragma once

#include <QDialog>
#include <QTimer>

#include <optional>

#include "core/power.h"
#include "core/watch_controller.h"
#include "ui_qt/dialogs_qt.h"

class QLabel;
class QPushButton;

namespace hx::ui_qt {

class WarningWindow final : public QDialog {
  Q_OBJECT

 public:
  struct Services {
    Dialogs& dialogs;
    WatchController& controller;
  };

  explicit WarningWindow(Services services, QWidget* parent = nullptr);

  // Shown without blocking (or brought forward) with the action's texts, counting from `secondsLeft`,
  // with what became of the downloads under its text when that is known.
  void Present(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome = std::nullopt);
  // What became of the downloads; nothing (the line hidden) when that is not known.
  void ShowOutcome(const std::optional<CompletionOutcome>& outcome);
  void ShowSeconds(int secondsLeft);
  // Hidden, the timer off, the label back at `secondsLeft`.
  void Dismiss(int secondsLeft);

  // ---- events ----
  void OnTimer();
  void OnCancelClicked();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc

 private:
  void ApplyActionTexts(PowerAction action);

  Dialogs& dialogs_;
  WatchController& controller_;
  bool dismissing_ = false;  // hidden on the controller's word: no cancel to report

  QTimer timer_;
  QLabel* textLabel_ = nullptr;
  QLabel* outcomeLabel_ = nullptr;
  QLabel* timeLeftLabel_ = nullptr;
  QLabel* secondsLabel_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace hx::ui_qt
