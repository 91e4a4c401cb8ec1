// Form2 on Linux: the always-on-top warning that counts 30 seconds down before the power request.
// The countdown's decisions are the core's (WarningCountdown); this window shows them.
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

  // ShutDown's call: show without blocking and start counting (a second call while counting only
  // brings the window forward).
  void ShowWarning();
  bool Counting() const noexcept { return countdown_.Counting(); }
  void SetCountingChanged(std::function<void()> changed) { countingChanged_ = std::move(changed); }

  void Timer1Timer();
  void FormClose();
  void FormShow();
  void BitBtn1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc

 private:
  void NotifyCountingChanged();

  Dialogs& dialogs_;
  PowerControl& power_;
  WarningCountdown countdown_;
  std::function<void()> countingChanged_;

  QTimer Timer1;
  QLabel* Label3 = nullptr;
  QPushButton* BitBtn1 = nullptr;
};

}  // namespace hx::ui_qt
