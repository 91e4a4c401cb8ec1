// Form2 on Linux: the always-on-top warning that counts 30 seconds down before the request for the
// chosen action (power-off, restart, sleep or hibernation), with the texts that name it. The
// countdown's decisions are the core's (WarningCountdown); this window shows them.
#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

#include "core/power.h"
#include "core/warning_countdown.h"
#include "ui_qt/dialogs_qt.h"

class QLabel;
class QPushButton;

namespace hx::ui_qt {

class TForm2 final : public QDialog {
  Q_OBJECT

 public:
  struct Services {
    Dialogs& dialogs;
    PowerControl& power;
  };

  explicit TForm2(Services services, QWidget* parent = nullptr);

  // ShutDown's call: show without blocking, with the action's texts, and start counting towards it
  // (a second call while counting only brings the window forward: no second countdown, same action).
  void ShowWarning(PowerAction action = PowerAction::PowerOff);
  bool Counting() const noexcept { return countdown_.Counting(); }
  PowerAction Action() const noexcept { return countdown_.Action(); }
  // Whether the computer must be kept awake for the warning: while it counts, except from the
  // moment a sleep or hibernation is requested (the inhibitor would stand in its way).
  bool WantsKeepAwake() const noexcept { return countdown_.Counting() && !keepAwakeReleased_; }
  // Called whenever WantsKeepAwake() may have changed; the keep-awake lock follows it at once.
  void SetCountingChanged(std::function<void()> changed) { countingChanged_ = std::move(changed); }

  void Timer1Timer();
  void FormClose();
  void FormShow();
  void BitBtn1Click();

 signals:
  // The computer slept (or hibernated) and is awake again: the warning has closed, and the main
  // window shows itself, idle, ready for the next night.
  void resumed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc

 private:
  void NotifyCountingChanged();
  void ApplyActionTexts(PowerAction action);

  Dialogs& dialogs_;
  PowerControl& power_;
  WarningCountdown countdown_;
  std::function<void()> countingChanged_;
  PowerAction showing_ = PowerAction::PowerOff;  // the action the next FormShow counts towards
  bool keepAwakeReleased_ = false;               // a sleep was requested: the lock was let go

  QTimer Timer1;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* BitBtn1 = nullptr;
};

}  // namespace hx::ui_qt
