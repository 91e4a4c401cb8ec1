// The always-on-top warning on Linux. It shows the countdown the controller keeps, with the texts
// that name the action (power-off, restart, sleep or hibernation); its timer, "取消", Esc and the
// close box each go to the controller. Under its text it shows, each on a line of its own and only
// while there is something to say, what became of the downloads, that 最晚 came before them, and
// the download client's close; without them it keeps its first size.
#pragma once

#include <QDialog>
#include <QTimer>

#include <cstddef>
#include <optional>

#include "core/power.h"
#include "core/watch_controller.h"
#include "ui_qt/dialogs_qt.h"

class QLabel;
class QPushButton;

namespace hx::ui_qt {

class WarningWindow final : public QDialog, public WarningView {
  Q_OBJECT

 public:
  struct Services {
    Dialogs& dialogs;
    WatchController& controller;
  };

  explicit WarningWindow(Services services, QWidget* parent = nullptr);
  ~WarningWindow() override;

  // ---- WarningView ----
  // Shown without blocking (or brought forward) with the action's texts, counting from `secondsLeft`,
  // with what became of the downloads under its text when that is known, and, when 最晚 started it,
  // how many downloads are not finished.
  void ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome,
                   std::optional<std::size_t> unfinished) override;
  void ShowWarningOutcome(const CompletionOutcome& outcome) override { ShowOutcome(outcome); }
  void ShowWarningSeconds(int secondsLeft) override;
  // Hidden, the timer off, the label back at `secondsLeft`.
  void CloseWarning(int secondsLeft) override;

  // The last line: the download client's close ("正在关闭电驴…" and what it came to); empty hides it.
  void ShowClientClose(const QString& words);

  // ---- events ----
  void OnTimer();
  void OnCancelClicked();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc

 private:
  void ApplyActionTexts(PowerAction action);
  // What became of the downloads; nothing (the line hidden) when that is not known.
  void ShowOutcome(const std::optional<CompletionOutcome>& outcome);

  Dialogs& dialogs_;
  WatchController& controller_;
  bool dismissing_ = false;  // hidden on the controller's word: no cancel to report

  QTimer timer_;
  QLabel* textLabel_ = nullptr;
  QLabel* outcomeLabel_ = nullptr;
  QLabel* deadlineLabel_ = nullptr;
  QLabel* closeLabel_ = nullptr;
  QLabel* timeLeftLabel_ = nullptr;
  QLabel* secondsLabel_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace hx::ui_qt
