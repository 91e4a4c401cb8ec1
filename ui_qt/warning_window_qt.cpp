#include "ui_qt/warning_window_qt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/power_action.h"
#include "core/texts.h"
#include "ui_qt/wording_qt.h"

namespace hx::ui_qt {

namespace {
constexpr int kTickMs = 1000;
}

WarningWindow::WarningWindow(Services services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dialogs_(services.dialogs),
      controller_(services.controller) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(T(text::kWarningCaption));
  setModal(false);

  textLabel_ = new QLabel(T(text::kWarningText), this);
  textLabel_->setObjectName(QStringLiteral("Label1"));
  outcomeLabel_ = new QLabel(this);
  outcomeLabel_->setObjectName(QStringLiteral("Label5"));
  outcomeLabel_->setTextFormat(Qt::PlainText);
  outcomeLabel_->hide();
  timeLeftLabel_ = new QLabel(T(text::kWarningTimeLeft), this);
  timeLeftLabel_->setObjectName(QStringLiteral("Label2"));
  secondsLabel_ = new QLabel(QString::number(WarningCountdown::kStartSeconds), this);
  secondsLabel_->setObjectName(QStringLiteral("Label3"));
  auto* unitLabel = new QLabel(T(text::kWarningSeconds), this);
  unitLabel->setObjectName(QStringLiteral("Label4"));
  cancelButton_ = new QPushButton(T(text::kWarningCancel), this);
  cancelButton_->setObjectName(QStringLiteral("BitBtn1"));
  cancelButton_->setDefault(true);  // Enter presses it as well as Esc: cancelling is never the risky choice
  cancelButton_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  auto* row = new QHBoxLayout;
  row->addWidget(timeLeftLabel_);
  row->addWidget(secondsLabel_);
  row->addWidget(unitLabel);
  row->addStretch(1);
  row->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(textLabel_);
  layout->addWidget(outcomeLabel_);
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  timer_.setParent(this);  // a child by name for findChild; as a member it leaves before the window
  timer_.setObjectName(QStringLiteral("Timer1"));
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &WarningWindow::OnTimer);
  connect(cancelButton_, &QPushButton::clicked, this, &WarningWindow::OnCancelClicked);
}

void WarningWindow::Present(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome) {
  if (!isVisible()) ApplyActionTexts(action);
  ShowOutcome(outcome);
  secondsLabel_->setText(QString::number(secondsLeft));
  timer_.start();
  show();
  raise();
  activateWindow();
  cancelButton_->setFocus();
}

void WarningWindow::ShowOutcome(const std::optional<CompletionOutcome>& outcome) {
  const QString words = outcome ? OutcomeWords(*outcome) : QString();
  outcomeLabel_->setText(words);
  outcomeLabel_->setVisible(!words.isEmpty());
}

void WarningWindow::ShowSeconds(int secondsLeft) { secondsLabel_->setText(QString::number(secondsLeft)); }

void WarningWindow::Dismiss(int secondsLeft) {
  timer_.stop();
  secondsLabel_->setText(QString::number(secondsLeft));
  dismissing_ = true;
  hide();
  dismissing_ = false;
}

void WarningWindow::OnTimer() {
  RunHandler(dialogs_, this, [&] { controller_.WarningTimer(); });
}

void WarningWindow::OnCancelClicked() {
  RunHandler(dialogs_, this, [&] { controller_.WarningCancelled(); });
}

void WarningWindow::closeEvent(QCloseEvent* event) {
  if (!dismissing_) OnCancelClicked();  // the close box cancels; the window is only hidden
  event->accept();
}

void WarningWindow::reject() { OnCancelClicked(); }

void WarningWindow::ApplyActionTexts(PowerAction action) {
  const ActionTexts& texts = TextsFor(action);
  setWindowTitle(T(texts.warningCaption));
  textLabel_->setText(T(texts.warningText));
  timeLeftLabel_->setText(T(texts.warningTimeLeft));
}

}  // namespace hx::ui_qt
