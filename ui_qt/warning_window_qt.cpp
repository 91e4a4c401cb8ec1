#include "ui_qt/unit2_qt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "core/power_action.h"
#include "core/texts.h"

namespace hx::ui_qt {

namespace {
constexpr int kTickMs = 1000;
}

TForm2::TForm2(Services services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dialogs_(services.dialogs),
      power_(services.power) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(T(text::kWarningCaption));
  setModal(false);

  Label1 = new QLabel(T(text::kWarningText), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(T(text::kWarningTimeLeft), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label3 = new QLabel(QString::fromStdWString(countdown_.Label()), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  auto* Label4 = new QLabel(T(text::kWarningSeconds), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  BitBtn1 = new QPushButton(T(text::kWarningCancel), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);  // Enter presses it as well as Esc: cancelling is never the risky choice
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  auto* row = new QHBoxLayout;
  row->addWidget(Label2);
  row->addWidget(Label3);
  row->addWidget(Label4);
  row->addStretch(1);
  row->addWidget(BitBtn1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  Timer1.setParent(this);  // a child by name for findChild; as a member it leaves before the window
  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setInterval(kTickMs);
  connect(&Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
}

void TForm2::ShowWarning(PowerAction action) {
  RunHandler(dialogs_, this, [&] {
    if (!countdown_.Counting()) {
      showing_ = action;
      ApplyActionTexts(action);
      show();  // FormShow runs from the show event
    }
    FormShow();  // no-op when it already started
    raise();
    activateWindow();
    BitBtn1->setFocus();
  });
}

void TForm2::FormShow() {
  RunHandler(dialogs_, this, [&] {
    if (countdown_.Counting()) return;
    countdown_.Show(showing_);
    keepAwakeReleased_ = false;
    Label3->setText(QString::fromStdWString(countdown_.Label()));
    Timer1.start();
    NotifyCountingChanged();
  });
}

void TForm2::Timer1Timer() {
  RunTick(dialogs_, this, [&] {
    const PowerAction action = countdown_.Action();
    const WarningCountdown::TickResult result = countdown_.Tick([&] {
      if (PlanPowerRequest(action).releaseKeepAwakeFirst && !keepAwakeReleased_) {
        keepAwakeReleased_ = true;
        NotifyCountingChanged();  // the inhibitor goes before the request does
      }
      return power_.Request(action);
    });
    switch (result) {
      case WarningCountdown::TickResult::PowerFailed:
        Timer1.stop();
        NotifyCountingChanged();
        dialogs_.Information(this, T(TextsFor(action).failed));
        BitBtn1Click();
        return;
      case WarningCountdown::TickResult::Resumed:
        // Awake again after a sleep or hibernation: ready for the next night.
        Timer1.stop();
        NotifyCountingChanged();
        BitBtn1Click();
        emit resumed();
        return;
      case WarningCountdown::TickResult::Counted:
      case WarningCountdown::TickResult::PowerRequested:
        break;
    }
    Label3->setText(QString::fromStdWString(countdown_.Label()));
  });
}

void TForm2::BitBtn1Click() { FormClose(); }

void TForm2::FormClose() {
  RunHandler(dialogs_, this, [&] {
    const bool wasCounting = countdown_.Counting();
    countdown_.Close();
    keepAwakeReleased_ = false;
    Timer1.stop();
    Label3->setText(QString::fromStdWString(countdown_.Label()));
    hide();
    if (wasCounting) NotifyCountingChanged();
  });
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm2::closeEvent(QCloseEvent* event) {
  FormClose();  // the close box cancels; the window is only hidden
  event->accept();
}

void TForm2::reject() { BitBtn1Click(); }

void TForm2::ApplyActionTexts(PowerAction action) {
  const ActionTexts& texts = TextsFor(action);
  setWindowTitle(T(texts.warningCaption));
  Label1->setText(T(texts.warningText));
  Label2->setText(T(texts.warningTimeLeft));
}

void TForm2::NotifyCountingChanged() {
  if (countingChanged_) countingChanged_();
}

}  // namespace hx::ui_qt
