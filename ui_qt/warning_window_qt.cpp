/*
 * Builds the countdown dialog and links it both ways with the controller, which holds the count.
 * The constructor attaches the window; from then on the controller calls ShowWarning,
 * ShowWarningSeconds and CloseWarning to draw its state. Back go the timer's ticks and the user's
 * cancel, each through RunHandler. No number is counted down here: a tick changes the label only
 * if the controller answers with new seconds. The destructor detaches, so the controller is not
 * left with a pointer to a dead window.
 */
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

// A line under the warning's text, shown only while it has words.
QLabel* NewLine(const char* name, QWidget* parent) {
  auto* line = new QLabel(parent);
  line->setObjectName(QString::fromLatin1(name));
  // Keeps QLabel from guessing at rich text, so a "<" in the words is shown as it stands.
  line->setTextFormat(Qt::PlainText);
  line->hide();
  return line;
}

// A hidden label takes no room in the layout, so empty words also close the gap the line would
// leave.
void ShowLine(QLabel& line, const QString& words) {
  line.setText(words);
  line.setVisible(!words.isEmpty());
}

}  // namespace

WarningWindow::WarningWindow(Services services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dialogs_(services.dialogs),
      controller_(services.controller) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(T(text::kWarningCaption));
  setModal(false);

  textLabel_ = new QLabel(T(text::kWarningText), this);
  textLabel_->setObjectName(QStringLiteral("Label1"));
  outcomeLabel_ = NewLine("Label5", this);
  deadlineLabel_ = NewLine("Label6", this);
  closeLabel_ = NewLine("Label7", this);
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
  layout->addWidget(deadlineLabel_);
  layout->addLayout(row);
  layout->addWidget(closeLabel_);  // the last line: it comes at "0", under the countdown
  // Ties the window to its layout's size hint: it grows and shrinks as the optional lines come and
  // go, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  timer_.setParent(this);  // a child by name for findChild; as a member it leaves before the window
  timer_.setObjectName(QStringLiteral("Timer1"));
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &WarningWindow::OnTimer);
  connect(cancelButton_, &QPushButton::clicked, this, &WarningWindow::OnCancelClicked);
  // Comes last, so that the labels and the timer exist before the controller can call back.
  controller_.AttachWarning(this);
}

WarningWindow::~WarningWindow() { controller_.AttachWarning(nullptr); }

void WarningWindow::ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome,
                            std::optional<std::size_t> unfinished) {
  // A call while the warning is already visible keeps the action's texts it opened with; the
  // outcome, the deadline line and the seconds are renewed each time.
  if (!isVisible()) ApplyActionTexts(action);
  ShowOutcome(outcome);
  ShowLine(*deadlineLabel_, DeadlineWarningWords(unfinished));
  secondsLabel_->setText(QString::number(secondsLeft));
  // Starting a running timer restarts its interval, so after a repeated call the next tick is
  // again a full second away.
  timer_.start();
  show();
  raise();
  activateWindow();
  cancelButton_->setFocus();
}

void WarningWindow::ShowOutcome(const std::optional<CompletionOutcome>& outcome) {
  ShowLine(*outcomeLabel_, outcome ? OutcomeWords(*outcome) : QString());
}

void WarningWindow::ShowWarningSeconds(int secondsLeft) { secondsLabel_->setText(QString::number(secondsLeft)); }

// ShowWarning and CloseWarning leave this line as it is; it changes only here.
void WarningWindow::ShowClientClose(const QString& words) { ShowLine(*closeLabel_, words); }

void WarningWindow::CloseWarning(int secondsLeft) {
  timer_.stop();
  secondsLabel_->setText(QString::number(secondsLeft));
  // Set around hide() so that a close event arriving meanwhile is not reported as the user's
  // cancel.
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

// QDialog::reject is not called, so Esc alone does not hide the window; that is left to the
// controller's CloseWarning.
void WarningWindow::reject() { OnCancelClicked(); }

void WarningWindow::ApplyActionTexts(PowerAction action) {
  const ActionTexts& texts = TextsFor(action);
  setWindowTitle(T(texts.warningCaption));
  textLabel_->setText(T(texts.warningText));
  timeLeftLabel_->setText(T(texts.warningTimeLeft));
}

}  // namespace hx::ui_qt
