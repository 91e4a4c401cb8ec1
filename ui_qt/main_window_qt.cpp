#include "ui_qt/unit1_qt.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "core/error.h"
#include "core/folder_text.h"
#include "core/shell.h"
#include "core/texts.h"

namespace hx::ui_qt {

namespace {

constexpr int kTickMs = 1000;
// The list's columns, left to right: the file name the client gave the download, what it is, and
// the path last, stretched over what is left.
enum ListColumn : int { kColTask = 0, kColName, kColSize, kColProgress, kColFile, kColumnCount };
constexpr int kNameColumnEms = 12;  // the name column, in widths of "M"
constexpr int kWindowWidthEms = 50;  // the window's first width: the list shows each column
constexpr int kBalloonMs = 3000;
constexpr int kDeliverRetryMs = 200;  // a finished job's result waits this long behind an open box
constexpr wchar_t kSeparator = L'/';

std::wstring WText(const QLineEdit* edit) { return edit->text().toStdWString(); }

// The choice's row of an action: the items stand in kPowerActions order.
int ChoiceIndex(PowerAction action) {
  for (std::size_t i = 0; i < kPowerActions.size(); ++i) {
    if (kPowerActions[i] == action) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

TForm1::TForm1(Services services, QWidget* parent)
    : QWidget(parent),
      dialogs_(services.dialogs),
      searcher_(services.searcher),
      probe_(services.probe),
      profile_(services.profile),
      settingsFile_(std::move(services.settingsFile)),
      keepAwake_(services.keepAwake),
      warning_(services.warning),
      proposeDirectory_(std::move(services.proposeDirectory)),
      trayAvailable_(std::move(services.trayAvailable)),
      availability_(services.availability),
      partMets_(services.partMets),
      progress_(services.progressInterval) {
  BuildControls();
  // Told on a job's thread; the answers are taken on this one. aMule writes the names in UTF-8.
  work_.emplace(WindowWork::Sources{searcher_, probe_, partMets_, {}},
                WindowWork::Answers{[this](std::vector<TaskRow> rows) { OnListingDone(std::move(rows)); },
                                    [this](std::uint64_t generation, const RoundVerdict& verdict) {
                                      OnStartVerdict(generation, verdict);
                                    },
                                    [this](std::uint64_t generation, const RoundVerdict& verdict) {
                                      OnTickVerdict(generation, verdict);
                                    },
                                    [this](const DetailsRound& round) { OnDetailsRead(round); }},
                [this] { QMetaObject::invokeMethod(this, &TForm1::DeliverJobs, Qt::QueuedConnection); });
  deliverRetry_.setParent(this);
  deliverRetry_.setSingleShot(true);
  deliverRetry_.setInterval(kDeliverRetryMs);
  connect(&deliverRetry_, &QTimer::timeout, this, &TForm1::DeliverJobs);
  warning_.SetCountingChanged([this] { UpdateKeepAwake(); });
  connect(&warning_, &TForm2::resumed, this, &TForm1::OnWarningResumed);
  // Without a notification area the program works the same; 最小化 then minimises.
  if (trayAvailable_ && trayAvailable_()) trycn1.show();
}

TForm1::~TForm1() {
  // Nothing waits for a job still out (it may be stuck on a lost share): its result is dropped.
  work_.reset();
  warning_.SetCountingChanged(nullptr);
  keepAwake_.SetHeld(false);
  trycn1.hide();
}

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(T(text::kMainCaption));
  setWindowIcon(QIcon(QStringLiteral(":/harlomyx/harlomyx.ico")));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Label1 = new QLabel(T(text::kDirPrompt), GroupBox1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Edit1 = new QLineEdit(GroupBox1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setAccessibleName(T(text::kAccessibleDirectory));
  Label1->setBuddy(Edit1);
  BitBtn1 = new QPushButton(T(text::kBrowse), GroupBox1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  Label2 = new QLabel(T(text::kTasksPrompt), GroupBox1);
  Label2->setObjectName(QStringLiteral("Label2"));
  lbl5 = new QLabel(T(text::kActionChoice), GroupBox1);
  lbl5->setObjectName(QStringLiteral("lbl5"));
  cbb1 = new QComboBox(GroupBox1);
  cbb1->setObjectName(QStringLiteral("cbb1"));
  // Qt on Linux reads a combo box by its current item and its buddy's text; elsewhere by this name.
  cbb1->setAccessibleName(T(text::kActionChoice));
  lbl5->setBuddy(cbb1);

  lv1 = new QTreeWidget(GroupBox1);
  lv1->setObjectName(QStringLiteral("lv1"));
  lv1->setAccessibleName(T(text::kAccessibleTasks));
  Label2->setBuddy(lv1);
  lv1->setColumnCount(kColumnCount);
  lv1->setHeaderLabels({T(text::kColumnTask), T(text::kColumnName), T(text::kColumnSize), T(text::kColumnProgress),
                        T(text::kColumnFile)});
  for (const int column : {kColSize, kColProgress}) lv1->headerItem()->setTextAlignment(column, Qt::AlignRight);
  lv1->setRootIsDecorated(false);
  lv1->setUniformRowHeights(true);
  lv1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
  lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lv1->setAllColumnsShowFocus(true);
  // Widths by the font in use: the check box and "001.part", a size such as "999.9 MB", "100%".
  const QFontMetrics metrics = lv1->fontMetrics();
  const int padding = metrics.horizontalAdvance(QLatin1Char('M'));
  const int checkBox = style()->pixelMetric(QStyle::PM_IndicatorWidth) + padding;
  lv1->setColumnWidth(kColTask, checkBox + metrics.horizontalAdvance(QStringLiteral("000.part")) + padding);
  lv1->setColumnWidth(kColName, kNameColumnEms * metrics.horizontalAdvance(QLatin1Char('M')));
  lv1->setColumnWidth(kColSize, metrics.horizontalAdvance(QStringLiteral("999.9 MB")) + padding);
  lv1->setColumnWidth(kColProgress, metrics.horizontalAdvance(QStringLiteral("100%")) + padding);
  lv1->header()->setStretchLastSection(true);
  lv1->setContextMenuPolicy(Qt::CustomContextMenu);
  lv1->setMinimumHeight(151);

  lbl1 = new QLabel(T(text::kShareBefore), GroupBox1);
  lbl1->setObjectName(QStringLiteral("lbl1"));
  edt1 = new QLineEdit(T(text::kDefaultShareMinutes), GroupBox1);
  edt1->setObjectName(QStringLiteral("edt1"));
  edt1->setAccessibleName(T(text::kAccessibleShareMinutes));
  edt1->setMaximumWidth(edt1->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  lbl1->setBuddy(edt1);
  lbl2 = new QLabel(T(text::kShareAfter), GroupBox1);
  lbl2->setObjectName(QStringLiteral("lbl2"));
  BitBtn2 = new QPushButton(T(text::kRefresh), GroupBox1);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn3 = new QPushButton(T(text::kStartWatching), GroupBox1);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));

  btn1 = new QPushButton(T(text::kHide), this);
  btn1->setObjectName(QStringLiteral("btn1"));
  BitBtn4 = new QPushButton(T(text::kExit), this);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  lbl3 = new QLabel(this);
  lbl3->setObjectName(QStringLiteral("lbl3"));
  QFont bold = lbl3->font();
  bold.setBold(true);
  lbl3->setFont(bold);
  lbl3->setMinimumWidth(155);
  lbl4 = new QLabel(T(text::kContact), this);
  lbl4->setObjectName(QStringLiteral("lbl4"));
  lbl4->setStyleSheet(QStringLiteral("color: gray"));
  lbl4->setAlignment(Qt::AlignHCenter);

  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(Edit1, 1);
  dirRow->addWidget(BitBtn1);
  // The choice of action stands at the right end of Label2's row, above the list's end: the sharing
  // row keeps its controls, and lbl2 names the chosen action there.
  auto* tasksRow = new QHBoxLayout;
  tasksRow->addWidget(Label2);
  tasksRow->addStretch(1);
  tasksRow->addWidget(lbl5);
  tasksRow->addWidget(cbb1);
  auto* shareRow = new QHBoxLayout;
  shareRow->addWidget(lbl1);
  shareRow->addWidget(edt1);
  shareRow->addWidget(lbl2);
  shareRow->addStretch(1);
  shareRow->addWidget(BitBtn2);
  shareRow->addWidget(BitBtn3);
  auto* group = new QVBoxLayout(GroupBox1);
  group->addWidget(Label1);
  group->addLayout(dirRow);
  group->addLayout(tasksRow);
  group->addWidget(lv1, 1);
  group->addLayout(shareRow);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lbl3, 1);
  bottom->addWidget(btn1);
  bottom->addWidget(BitBtn4);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1, 1);
  layout->addLayout(bottom);
  layout->addWidget(lbl4);

  resize(kWindowWidthEms * fontMetrics().horizontalAdvance(QLatin1Char('M')), sizeHint().height());

  // The tab order of the Windows window.
  setTabOrder(Edit1, BitBtn1);
  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, BitBtn3);
  setTabOrder(BitBtn3, lv1);
  setTabOrder(lv1, edt1);
  setTabOrder(edt1, cbb1);
  setTabOrder(cbb1, BitBtn4);
  setTabOrder(BitBtn4, btn1);

  pm1.setParent(this, Qt::Popup);  // children by name; as members they leave before the window
  pm2.setParent(this, Qt::Popup);
  pm1.setObjectName(QStringLiteral("pm1"));
  QAction* N1 = pm1.addAction(T(text::kTickAll));
  N1->setObjectName(QStringLiteral("N1"));
  QAction* N2 = pm1.addAction(T(text::kUntickAll));
  N2->setObjectName(QStringLiteral("N2"));
  pm2.setObjectName(QStringLiteral("pm2"));
  QAction* N3 = pm2.addAction(T(text::kTrayShow));
  N3->setObjectName(QStringLiteral("N3"));
  QAction* N4 = pm2.addAction(T(text::kTrayExit));
  N4->setObjectName(QStringLiteral("N4"));
  trycn1.setObjectName(QStringLiteral("trycn1"));
  trycn1.setIcon(QIcon(QStringLiteral(":/harlomyx/tray.ico")));
  trycn1.setToolTip(T(text::kAppTitle));
  trycn1.setContextMenu(&pm2);

  // Children by name, so that findChild sees them; as members they leave before the window does.
  Timer1.setParent(this);
  tmr1.setParent(this);
  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setInterval(kTickMs);
  tmr1.setObjectName(QStringLiteral("tmr1"));
  tmr1.setInterval(kTickMs);

  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
  connect(btn1, &QPushButton::clicked, this, &TForm1::btn1Click);
  connect(N1, &QAction::triggered, this, &TForm1::N1Click);
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
  connect(N3, &QAction::triggered, this, &TForm1::N3Click);
  connect(N4, &QAction::triggered, this, &TForm1::N4Click);
  connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(&tmr1, &QTimer::timeout, this, &TForm1::tmr1Timer);
  connect(lv1, &QTreeWidget::itemChanged, this, &TForm1::OnItemChanged);
  connect(lv1, &QWidget::customContextMenuRequested, this, &TForm1::ShowListMenu);
  SetUpChoice();
  connect(cbb1, &QComboBox::currentIndexChanged, this, &TForm1::cbb1Change);
}

// ---- handlers ----

void TForm1::FormShow() {
  RunHandler(dialogs_, this, [&] {
    if (work_->Listing()) return;
    const FirstShowPlan plan = PlanFirstShow(WText(Edit1), [&] { return ReadSettings(profile_, settingsFile_); });
    if (plan.setShareTime) {
      edt1->setText(QString::fromStdWString(plan.shareTime));
      const ResolvedAction resolved = ResolveStoredAction(plan.storedAction, availability_);
      if (monitor_.SetAction(resolved.action)) ShowAction(resolved.action);
      if (!resolved.notice.empty() && !fallbackTold_) {
        fallbackTold_ = true;
        dialogs_.Information(this, TranslatedChoiceText(resolved.notice));
      }
    }
    switch (plan.action) {
      case FirstShowPlan::Action::Nothing:
        break;
      case FirstShowPlan::Action::Refresh:
        Edit1->setText(QString::fromStdWString(plan.directory));
        BitBtn2Click();
        break;
      case FirstShowPlan::Action::AskForDirectory:
        // aMule's own temporary directory, when it has one, needs no question.
        if (const std::wstring proposed = proposeDirectory_ ? proposeDirectory_() : std::wstring();
            !proposed.empty()) {
          Edit1->setText(QString::fromStdWString(proposed));
          BitBtn2Click();
          break;
        }
        dialogs_.Information(this, T(text::kFirstUse));
        BitBtn1Click();
        break;
    }
  });
}

void TForm1::tmr1Timer() {
  RunTick(dialogs_, this, [&] {
    const Monitor::ShareTickResult result = monitor_.ShareTick(WText(edt1), tasks_);
    if (!result.error.empty()) return ShowError(result.error);
    ApplyMonitorView();
    if (result.showWarning) ShutDown();
    ShowNotice(result.notice);
  });
}

void TForm1::N2Click() {
  RunHandler(dialogs_, this, [&] {
    if (!TicksMayChange()) return;
    tasks_.UntickAll();
    FillList();
  });
}

void TForm1::N4Click() { BitBtn4Click(); }

void TForm1::N3Click() {
  RunHandler(dialogs_, this, [&] {
    showNormal();  // FormShow follows
    raise();
    activateWindow();
  });
}

void TForm1::btn1Click() {
  RunHandler(dialogs_, this, [&] {
    if (trycn1.isVisible()) {
      ShowBalloon(T(text::kBalloonTitle), T(text::kHiddenBalloon));
      hide();  // the timers go on
    } else {
      showMinimized();  // no notification area to come back from
    }
  });
}

void TForm1::N1Click() {
  RunHandler(dialogs_, this, [&] {
    if (!TicksMayChange()) return;
    tasks_.TickAll();
    FillList();
  });
}

void TForm1::Timer1Timer() {
  RunTick(dialogs_, this, [&] {
    // The probes run off the window's thread; OnTickVerdict completes the tick. While the previous
    // tick's probes are still out, this one waits for them.
    Monitor::WatchTickStep step = monitor_.BeginWatchTick(WText(edt1), tasks_);
    ApplyMonitorView();  // the activity indicator moved, also when the tick ends with an error
    if (!step.error.empty()) return ShowError(step.error);
    if (step.round) work_->Tick(std::move(*step.round));
    ShowNotice(step.notice);
  });
  RefreshDetailsIfDue();
}

void TForm1::BitBtn3Click() {
  RunHandler(dialogs_, this, [&] {
    if (work_->Listing()) return;
    // A new watch while the warning still counts from the last one: the warning is cancelled first,
    // or it would ask for the action while the new downloads run.
    if (monitor_.State() == MonitorState::Idle && warning_.Counting()) warning_.BitBtn1Click();
    // Stopping takes effect at once, whatever probe may still be out; starting looks at the ticked
    // files first, off the window's thread (OnStartVerdict).
    Monitor::StartStopStep step = monitor_.BeginStartStop(WText(edt1), tasks_);
    if (!step.error.empty()) return ShowError(step.error);  // nothing changed
    work_->AbandonRound();
    ApplyMonitorView();
    if (step.startCheck) work_->CheckStart(std::move(*step.startCheck));
    ShowNotice(step.notice);
  });
}

void TForm1::BitBtn2Click() {
  RunHandler(dialogs_, this, [&] {
    if (!monitor_.RowsMayChange()) return;
    // "~/Temp" and "~/Temp/" name the same directory here: "/" is never part of a file name.
    StartListing(PartMask(WithTrailingSeparator(WText(Edit1), kSeparator)));
  });
}

void TForm1::BitBtn1Click() {
  RunHandler(dialogs_, this, [&] {
    // Browse is disabled while watching or sharing; it may replace a listing stuck on a lost share.
    if (!monitor_.RowsMayChange()) return;
    if (const auto folder = dialogs_.ChooseFolder(this, T(text::kChooseFolderTitle))) {
      Edit1->setText(QString::fromStdWString(WithTrailingSeparator(folder->toStdWString(), kSeparator)));
    }
    BitBtn2Click();
  });
}

void TForm1::FormCloseQuery() { BitBtn4Click(); }

void TForm1::BitBtn4Click() {
  RunHandler(dialogs_, this, [&] {
    if (quitRequested_) return;
    switch (PlanExit(monitor_.State() == MonitorState::Watching)) {
      case ExitPlan::SaveAndQuit:
        try {
          WriteSettings(profile_, settingsFile_, Settings{WText(Edit1), WText(edt1), monitor_.Action()});
        } catch (const AppError& error) {
          // Said first, then one question: a settings file that cannot be written must not keep
          // the program from ending.
          dialogs_.Error(this, QString::fromStdWString(ErrorDisplayText(error.Text())));
          if (!dialogs_.AskYesNo(this, T(text::kExitWithoutSaving), T(text::kExitQuestionCaption))) return;
        }
        Quit();
        break;
      case ExitPlan::AskThenQuitWithoutSaving:
        if (dialogs_.AskYesNo(this, T(text::kExitQuestion), T(text::kExitQuestionCaption))) Quit();
        break;
    }
  });
}

void TForm1::SessionEnding() {
  if (quitRequested_ || sessionEnded_) return;  // 退出 has saved already
  sessionEnded_ = true;
  if (PlanExit(monitor_.State() == MonitorState::Watching) != ExitPlan::SaveAndQuit) return;
  try {
    WriteSettings(profile_, settingsFile_, Settings{WText(Edit1), WText(edt1), monitor_.Action()});
  } catch (...) {
    // Unwritable: the session ends all the same, and nothing is asked or shown.
  }
}

void TForm1::ShutDown() {
  // The sharing tick has already emptied the status line and stopped the monitor.
  RunHandler(dialogs_, this, [&] {
    warning_.ShowWarning(monitor_.Action());
    ApplyMonitorView();
  });
}

void TForm1::cbb1Change() {
  RunHandler(dialogs_, this, [&] {
    if (showingAction_) return;
    const int index = cbb1->currentIndex();
    // A greyed-out item cannot be chosen (the list skips it; a choice made otherwise is put back).
    if (index >= 0 && index < static_cast<int>(kPowerActions.size())) {
      const PowerAction picked = kPowerActions[static_cast<std::size_t>(index)];
      if (availability_.Offers(picked)) monitor_.SetAction(picked);  // refused unless idle
    }
    ShowAction(monitor_.Action());
  });
}

// ---- window events ----

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // FormShow runs once the window is really on the screen.
  if (!event->spontaneous()) QMetaObject::invokeMethod(this, &TForm1::FormShow, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (quitRequested_) {
    event->accept();
    return;
  }
  // Closing is Exit: one question while watching, otherwise save and end.
  event->ignore();
  FormCloseQuery();
}

// ---- the task list ----

void TForm1::FillList() {
  filling_ = true;
  lv1->setUpdatesEnabled(false);
  lv1->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(tasks_.Size()));
  for (std::size_t i = 0; i < tasks_.Size(); ++i) {
    const TaskRow& row = tasks_[i];
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(kColTask, row.Checked ? Qt::Checked : Qt::Unchecked);
    item->setData(kColTask, Qt::UserRole, static_cast<qulonglong>(i));
    for (const int column : {kColSize, kColProgress}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    ShowRow(*item, row);
    items.push_back(item);
  }
  lv1->addTopLevelItems(items);
  lv1->setUpdatesEnabled(true);
  filling_ = false;
}

void TForm1::ShowRow(QTreeWidgetItem& item, const TaskRow& row) const {
  // Name, size and progress stay empty when unknown; the tip tells everything, whole.
  item.setText(kColTask, QString::fromStdWString(row.Caption));
  item.setText(kColName, QString::fromStdWString(row.Details.Name));
  item.setText(kColSize, row.Details.Size ? QString::fromStdWString(SizeText(*row.Details.Size)) : QString());
  item.setText(kColProgress,
               row.Details.Percent ? QString::fromStdWString(PercentText(*row.Details.Percent)) : QString());
  item.setText(kColFile, QString::fromStdWString(row.FullPath));
  const QString tip = QString::fromStdWString(RowTip(row));
  for (int column = 0; column < kColumnCount; ++column) item.setToolTip(column, tip);
}

void TForm1::OnItemChanged(QTreeWidgetItem* item, int column) {
  if (filling_ || column != kColTask) return;
  const auto row = static_cast<std::size_t>(item->data(kColTask, Qt::UserRole).toULongLong());
  if (row >= tasks_.Size()) return;
  const bool checked = item->checkState(kColTask) == Qt::Checked;
  if (!TicksMayChange()) {
    // The list is disabled while watching; a change that slips through is put back.
    filling_ = true;
    item->setCheckState(kColTask, tasks_[row].Checked ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    return;
  }
  tasks_.SetChecked(row, checked);
}

void TForm1::ShowListMenu(const QPoint& at) {
  if (!TicksMayChange()) return;
  pm1.popup(lv1->viewport()->mapToGlobal(at));
}

bool TForm1::TicksMayChange() const noexcept {
  return !work_->Listing() && !monitor_.StartPending() && monitor_.View().inputsEnabled;
}

// ---- work off the window's thread ----

void TForm1::StartListing(const std::wstring& mask) {
  progress_.Cancel();  // the rows it was reading for are about to go
  // The old rows go first: no half-built list is ever on the screen.
  tasks_.Clear();
  FillList();
  // A newer listing replaces one still out (perhaps stuck on a share that went away).
  work_->List(mask);
}

void TForm1::OnListingDone(std::vector<TaskRow> rows) {
  RunHandler(dialogs_, this, [&] {
    progress_.Described(ProgressRefresh::Clock::now());
    tasks_.Replace(std::move(rows));
    FillList();
  });
}

void TForm1::OnStartVerdict(std::uint64_t generation, const RoundVerdict& verdict) {
  RunHandler(dialogs_, this, [&] {
    const Notice notice = monitor_.FinishStart(generation, tasks_, verdict);
    ApplyMonitorView();
    ShowNotice(notice);
  });
}

void TForm1::OnTickVerdict(std::uint64_t generation, const RoundVerdict& verdict) {
  RunHandler(dialogs_, this, [&] {
    const Monitor::WatchTickResult result = monitor_.FinishWatchTick(generation, WText(edt1), tasks_, verdict);
    ApplyMonitorView();
    if (result.completed) ShowBalloon(T(text::kBalloonTitle), TranslatedComposite(result.balloonText));
    ShowNotice(result.notice);
  });
}

void TForm1::RefreshDetailsIfDue() noexcept {
  if (partMets_ == nullptr || !work_ || quitRequested_) return;
  try {
    // The reading runs off the window's thread on copies of the ticked rows; what it finds only
    // changes what those rows show (OnDetailsRead).
    if (auto due = progress_.Due(ProgressRefresh::Clock::now(), monitor_.State(), tasks_)) work_->Describe(std::move(*due));
  } catch (...) {
    // (no thread, no memory) the progress shown waits for a later turn
    progress_.Cancel();
    work_->AbandonDetails();
  }
}

void TForm1::OnDetailsRead(const DetailsRound& round) {
  RunHandler(dialogs_, this, [&] {
    filling_ = true;  // texts change, ticks do not
    for (const std::size_t place : progress_.Apply(round, monitor_.State(), tasks_)) {
      if (QTreeWidgetItem* item = lv1->topLevelItem(static_cast<int>(place))) ShowRow(*item, tasks_[place]);
    }
    filling_ = false;
  });
}

void TForm1::DeliverJobs() {
  if (!work_ || quitRequested_) return;  // a result arriving while the program ends decides nothing
  if (AnyModalOpen()) {
    // Nothing is decided behind a box the user has not answered (a start, a completion): the
    // results wait until it is closed.
    deliverRetry_.start();
    return;
  }
  work_->Deliver();
}

// ---- monitor, notices, exit ----

void TForm1::ApplyMonitorView() {
  const MonitorView view = monitor_.View();
  if (view.watchTimerOn != Timer1.isActive()) view.watchTimerOn ? Timer1.start() : Timer1.stop();
  if (view.shareTimerOn != tmr1.isActive()) view.shareTimerOn ? tmr1.start() : tmr1.stop();
  BitBtn3->setText(T(view.startStopCaption != nullptr ? view.startStopCaption : text::kStartWatching));
  for (QWidget* input : {static_cast<QWidget*>(lv1), static_cast<QWidget*>(edt1), static_cast<QWidget*>(BitBtn2),
                         static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(cbb1)}) {
    input->setEnabled(view.inputsEnabled);
  }
  lbl3->setText(view.status != nullptr ? TranslatedComposite(*view.status) : QString());
  UpdateKeepAwake();
}

void TForm1::UpdateKeepAwake() {
  const bool wanted = monitor_.SystemRequired() || warning_.WantsKeepAwake();
  if (wanted == keepingAwake_) return;  // one call per change: a failing bus is not asked every second
  keepingAwake_ = wanted;
  keepAwake_.SetHeld(wanted);
}

// ---- the choice of action ----

void TForm1::SetUpChoice() {
  for (const PowerAction action : kPowerActions) cbb1->addItem(T(TextsFor(action).name));
  auto* model = qobject_cast<QStandardItemModel*>(cbb1->model());
  for (std::size_t i = 0; i < kPowerActions.size(); ++i) {
    if (availability_.Offers(kPowerActions[i])) continue;
    if (QStandardItem* item = model != nullptr ? model->item(static_cast<int>(i)) : nullptr) item->setEnabled(false);
  }
  cbb1->setToolTip(TranslatedChoiceText(ChoiceTooltip(availability_)));  // empty: everything is offered
  ShowAction(monitor_.Action());
}

void TForm1::ShowAction(PowerAction action) {
  showingAction_ = true;
  cbb1->setCurrentIndex(ChoiceIndex(action));
  showingAction_ = false;
  lbl2->setText(T(TextsFor(action).shareLabel));  // "分钟后关机", "分钟后睡眠", ...
}

void TForm1::OnWarningResumed() {
  // Awake after a sleep or hibernation: shown again and idle, ready for the next night.
  RunHandler(dialogs_, this, [&] {
    showNormal();
    raise();
    activateWindow();
    ApplyMonitorView();
  });
}

void TForm1::ShowError(const std::wstring& error) {
  dialogs_.Error(this, QString::fromStdWString(ErrorDisplayText(error)));
}

void TForm1::ShowNotice(Notice notice) {
  switch (notice) {
    case Notice::None:
      break;
    case Notice::NoTasks:
      dialogs_.Information(this, T(text::kNoTasks));
      break;
    case Notice::NothingTicked:
      dialogs_.Information(this, T(text::kNothingTicked));
      break;
    case Notice::MissingAtStart:
      dialogs_.Information(this, TranslatedComposite(MissingAtStartText(monitor_.MissingAtStart())));
      break;
  }
}

void TForm1::ShowBalloon(const QString& title, const QString& text) {
  if (trycn1.isVisible()) trycn1.showMessage(title, text, QSystemTrayIcon::NoIcon, kBalloonMs);
  emit balloonShown(title, text);
}

void TForm1::Quit() {
  work_->AbandonAll();
  trycn1.hide();
  keepingAwake_ = false;
  keepAwake_.SetHeld(false);
  quitRequested_ = true;
  emit quitRequested();
}

}  // namespace hx::ui_qt
