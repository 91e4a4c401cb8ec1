#include "ui_qt/main_window_qt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QHideEvent>
#include <QShowEvent>
#include <QStyle>
#include <QStandardItemModel>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/part_met.h"
#include "core/power_action.h"
#include "core/texts.h"
#include "core/wording.h"
#include "ui_qt/wording_qt.h"

namespace hx::ui_qt {

namespace {

// Milliseconds between ticks, shared by the watch, share and link timers.
constexpr int kTickMs = 1000;
// The list's columns, left to right: the file name the client gave the download, what it is, what
// it is doing, and the path last, stretched over what is left. The state has a column of its own:
// inside 进度 it would widen that column in every row for the few that are paused.
enum ListColumn : int { kColTask = 0, kColName, kColSize, kColProgress, kColState, kColFile, kColumnCount };
constexpr int kNameColumnEms = 12;  // the name column, in widths of "M"
constexpr int kWindowWidthEms = 50;  // the window's first width: the list shows each column
// Only a hint to Qt: the desktop may show a balloon for a different time.
constexpr int kBalloonMs = 3000;
// What 最晚's time field holds before the user sets it: the check box is what turns it on.
constexpr int kLatestFirstHour = 7;
constexpr int kLatestFirstMinute = 30;

// 进度's cells hold their percentage under this role as well as in words; none when unknown.
constexpr int kPercentRole = Qt::UserRole;

// 进度 as a bar with the percentage on it, as the client itself shows a download's progress, drawn
// by the list's style; a row of unknown progress keeps its empty cell. Only the rows in sight are
// drawn.
class ProgressDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QVariant percent = index.data(kPercentRole);
    if (!percent.isValid()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The cell as the row's others (its selection), without its words: the bar carries them.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    QStyleOptionProgressBar bar;
    bar.state = (option.state & QStyle::State_Enabled) | QStyle::State_Horizontal;
    bar.direction = option.direction;
    bar.palette = option.palette;
    bar.fontMetrics = option.fontMetrics;
    bar.rect = option.rect.adjusted(1, 1, -1, -1);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = std::clamp(percent.toInt(), 0, 100);
    bar.text = index.data(Qt::DisplayRole).toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
  }
};

// The choice's row of an action: the items stand in kPowerActions order.
int ChoiceIndex(PowerAction action) {
  // The row number is the position in kPowerActions, which holds because SetUpChoice adds one item
  // per entry in that order and removes none.
  for (std::size_t i = 0; i < kPowerActions.size(); ++i) {
    if (kPowerActions[i] == action) return static_cast<int>(i);
  }
  // An action that is not in the table selects the first row.
  return 0;
}

}  // namespace

// The queued lambda holds its own copy of window_ and not this, so it does not depend on the
// JobsDoneEvent that posted it. The pointer is loaded when the call runs, not when it is posted;
// if it is null by then, the event is dropped.
void JobsDoneEvent::operator()() const {
  // Queued to the application, which outlives the windows; the window is looked up on its thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window = window_] {
        if (MainWindow* target = window->load()) target->DeliverJobs();
      },
      Qt::QueuedConnection);
}

MainWindow::MainWindow(Services services, QWidget* parent)
    : QWidget(parent),
      dialogs_(services.dialogs),
      controller_(services.controller),
      warning_(services.warning),
      jobsDone_(std::move(services.jobsDone)),
      trayAvailable_(std::move(services.trayAvailable)) {
  // The controls come first: the methods the controller calls after Attach write to them without
  // checking for null. BuildControls itself already reads controller_.Availability(), so the
  // controller must be usable before it is attached.
  BuildControls();
  // Without a notification area the program works the same; 最小化 then minimises.
  if (trayAvailable_ && trayAvailable_()) trayIcon_.show();
  jobsDone_.SetWindow(this);
  controller_.Attach(*this);
}

MainWindow::~MainWindow() {
  // Detaching comes first, while the widgets still exist. The window pointer is then cleared, so
  // that a job event still in the queue finds no window to deliver to.
  controller_.Detach();
  jobsDone_.SetWindow(nullptr);
  trayIcon_.hide();
}

void MainWindow::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(T(text::kMainCaption));
  setWindowIcon(QIcon(QStringLiteral(":/harlomyx/harlomyx.ico")));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  frame_ = new QGroupBox(this);
  frame_->setObjectName(QStringLiteral("GroupBox1"));
  directoryLabel_ = new QLabel(T(text::kDirPrompt), frame_);
  directoryLabel_->setObjectName(QStringLiteral("Label1"));
  directoryEdit_ = new QLineEdit(frame_);
  directoryEdit_->setObjectName(QStringLiteral("Edit1"));
  directoryEdit_->setAccessibleName(T(text::kAccessibleDirectory));
  directoryLabel_->setBuddy(directoryEdit_);
  browseButton_ = new QPushButton(T(text::kBrowse), frame_);
  browseButton_->setObjectName(QStringLiteral("BitBtn1"));
  tasksLabel_ = new QLabel(T(text::kTasksPrompt), frame_);
  tasksLabel_->setObjectName(QStringLiteral("Label2"));
  actionLabel_ = new QLabel(T(text::kActionChoice), frame_);
  actionLabel_->setObjectName(QStringLiteral("lbl5"));
  actionChoice_ = new QComboBox(frame_);
  actionChoice_->setObjectName(QStringLiteral("cbb1"));
  // Qt on Linux reads a combo box by its current item and its buddy's text; elsewhere by this name.
  actionChoice_->setAccessibleName(T(text::kActionChoice));
  actionLabel_->setBuddy(actionChoice_);
  // 最晚 [07:30] 关机（即使下载未完成）: the check box turns it on, the time is greyed while it is off.
  latestCheck_ = new QCheckBox(T(text::kLatestBefore), frame_);
  latestCheck_->setObjectName(QStringLiteral("chk1"));
  latestTime_ = new QTimeEdit(QTime(kLatestFirstHour, kLatestFirstMinute), frame_);
  latestTime_->setObjectName(QStringLiteral("tme1"));
  latestTime_->setDisplayFormat(QStringLiteral("HH:mm"));
  latestTime_->setWrapping(true);  // 23:59 goes on to 00:00
  latestTime_->setAccessibleName(T(text::kLatestBefore));
  latestTime_->setEnabled(false);
  latestAfterLabel_ = new QLabel(LatestAfterWords(PowerAction::PowerOff), frame_);
  latestAfterLabel_->setObjectName(QStringLiteral("lbl6"));
  closeClientCheck_ = new QCheckBox(T(text::kCloseClientCheck), frame_);
  closeClientCheck_->setObjectName(QStringLiteral("chk2"));
  closeClientCheck_->setChecked(true);

  taskList_ = new QTreeWidget(frame_);
  taskList_->setObjectName(QStringLiteral("lv1"));
  taskList_->setAccessibleName(T(text::kAccessibleTasks));
  tasksLabel_->setBuddy(taskList_);
  taskList_->setColumnCount(kColumnCount);
  taskList_->setHeaderLabels({T(text::kColumnTask), T(text::kColumnName), T(text::kColumnSize), T(text::kColumnProgress),
                              T(text::kColumnState), T(text::kColumnFile)});
  for (const int column : {kColSize, kColProgress}) taskList_->headerItem()->setTextAlignment(column, Qt::AlignRight);
  taskList_->setRootIsDecorated(false);
  taskList_->setUniformRowHeights(true);
  taskList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  taskList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  taskList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  taskList_->setAllColumnsShowFocus(true);
  // Widths by the font in use: the check box and "001.part", a size such as "999.9 MB", "100%".
  const QFontMetrics metrics = taskList_->fontMetrics();
  const int padding = metrics.horizontalAdvance(QLatin1Char('M'));
  const int checkBox = style()->pixelMetric(QStyle::PM_IndicatorWidth) + padding;
  taskList_->setColumnWidth(kColTask, checkBox + metrics.horizontalAdvance(QStringLiteral("000.part")) + padding);
  taskList_->setColumnWidth(kColName, kNameColumnEms * metrics.horizontalAdvance(QLatin1Char('M')));
  taskList_->setColumnWidth(kColSize, metrics.horizontalAdvance(QStringLiteral("999.9 MB")) + padding);
  taskList_->setColumnWidth(kColProgress, metrics.horizontalAdvance(QStringLiteral("100%")) + padding);
  // The state: its longest word in this language, or its heading.
  int stateWidth = metrics.horizontalAdvance(T(text::kColumnState));
  for (const TaskState state : {TaskState::Downloading, TaskState::Paused, TaskState::Stopped, TaskState::Checking,
                                TaskState::Finished, TaskState::Cancelled, TaskState::Vanished}) {
    stateWidth = std::max(stateWidth, metrics.horizontalAdvance(T(StateText(state))));
  }
  taskList_->setColumnWidth(kColState, stateWidth + 2 * padding);
  taskList_->header()->setStretchLastSection(true);
  taskList_->setItemDelegateForColumn(kColProgress, new ProgressDelegate(taskList_));
  taskList_->setContextMenuPolicy(Qt::CustomContextMenu);
  taskList_->setMinimumHeight(151);

  shareBeforeLabel_ = new QLabel(T(text::kShareBefore), frame_);
  shareBeforeLabel_->setObjectName(QStringLiteral("lbl1"));
  minutesEdit_ = new QLineEdit(T(text::kDefaultShareMinutes), frame_);
  minutesEdit_->setObjectName(QStringLiteral("edt1"));
  minutesEdit_->setAccessibleName(T(text::kAccessibleShareMinutes));
  minutesEdit_->setMaximumWidth(minutesEdit_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  shareBeforeLabel_->setBuddy(minutesEdit_);
  shareAfterLabel_ = new QLabel(T(text::kShareAfter), frame_);
  shareAfterLabel_->setObjectName(QStringLiteral("lbl2"));
  refreshButton_ = new QPushButton(T(text::kRefresh), frame_);
  refreshButton_->setObjectName(QStringLiteral("BitBtn2"));
  startStopButton_ = new QPushButton(T(text::kStartWatching), frame_);
  startStopButton_->setObjectName(QStringLiteral("BitBtn3"));

  hideButton_ = new QPushButton(T(text::kHide), this);
  hideButton_->setObjectName(QStringLiteral("btn1"));
  exitButton_ = new QPushButton(T(text::kExit), this);
  exitButton_->setObjectName(QStringLiteral("BitBtn4"));
  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName(QStringLiteral("lbl3"));
  QFont bold = statusLabel_->font();
  bold.setBold(true);
  statusLabel_->setFont(bold);
  statusLabel_->setMinimumWidth(155);
  contactLabel_ = new QLabel(T(text::kContact), this);
  contactLabel_->setObjectName(QStringLiteral("lbl4"));
  contactLabel_->setStyleSheet(QStringLiteral("color: gray"));
  contactLabel_->setAlignment(Qt::AlignHCenter);

  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(directoryEdit_, 1);
  dirRow->addWidget(browseButton_);
  // The choice of action stands at the right end of the tasks label's row, above the list's end: the
  // sharing row keeps its controls, and the label after the minutes names the chosen action there.
  // Under the choice, what else decides the action: 最晚, then the client's close. The tasks label
  // stays on the list.
  auto* choiceRow = new QHBoxLayout;
  choiceRow->addStretch(1);
  choiceRow->addWidget(actionLabel_);
  choiceRow->addWidget(actionChoice_);
  auto* latestRow = new QHBoxLayout;
  latestRow->setSpacing(4);
  latestRow->addStretch(1);
  latestRow->addWidget(latestCheck_);
  latestRow->addWidget(latestTime_);
  latestRow->addWidget(latestAfterLabel_);
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(closeClientCheck_);
  auto* choices = new QVBoxLayout;
  choices->addLayout(choiceRow);
  choices->addLayout(latestRow);
  choices->addLayout(closeRow);
  auto* tasksRow = new QHBoxLayout;
  tasksRow->addWidget(tasksLabel_, 0, Qt::AlignBottom);
  tasksRow->addLayout(choices, 1);
  auto* shareRow = new QHBoxLayout;
  shareRow->addWidget(shareBeforeLabel_);
  shareRow->addWidget(minutesEdit_);
  shareRow->addWidget(shareAfterLabel_);
  shareRow->addStretch(1);
  shareRow->addWidget(refreshButton_);
  shareRow->addWidget(startStopButton_);
  auto* group = new QVBoxLayout(frame_);
  group->addWidget(directoryLabel_);
  group->addLayout(dirRow);
  group->addLayout(tasksRow);
  group->addWidget(taskList_, 1);
  group->addLayout(shareRow);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(statusLabel_, 1);
  bottom->addWidget(hideButton_);
  bottom->addWidget(exitButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame_, 1);
  layout->addLayout(bottom);
  layout->addWidget(contactLabel_);

  resize(kWindowWidthEms * fontMetrics().horizontalAdvance(QLatin1Char('M')), sizeHint().height());

  // The tab order of the Windows window.
  setTabOrder(directoryEdit_, browseButton_);
  setTabOrder(browseButton_, refreshButton_);
  setTabOrder(refreshButton_, startStopButton_);
  setTabOrder(startStopButton_, taskList_);
  setTabOrder(taskList_, minutesEdit_);
  setTabOrder(minutesEdit_, actionChoice_);
  setTabOrder(actionChoice_, latestCheck_);
  setTabOrder(latestCheck_, latestTime_);
  setTabOrder(latestTime_, closeClientCheck_);
  setTabOrder(closeClientCheck_, exitButton_);
  setTabOrder(exitButton_, hideButton_);

  listMenu_.setParent(this, Qt::Popup);  // children by name; as members they leave before the window
  trayMenu_.setParent(this, Qt::Popup);
  listMenu_.setObjectName(QStringLiteral("pm1"));
  QAction* tickAll = listMenu_.addAction(T(text::kTickAll));
  tickAll->setObjectName(QStringLiteral("N1"));
  QAction* untickAll = listMenu_.addAction(T(text::kUntickAll));
  untickAll->setObjectName(QStringLiteral("N2"));
  trayMenu_.setObjectName(QStringLiteral("pm2"));
  QAction* trayShow = trayMenu_.addAction(T(text::kTrayShow));
  trayShow->setObjectName(QStringLiteral("N3"));
  QAction* trayExit = trayMenu_.addAction(T(text::kTrayExit));
  trayExit->setObjectName(QStringLiteral("N4"));
  trayIcon_.setObjectName(QStringLiteral("trycn1"));
  trayIcon_.setIcon(QIcon(QStringLiteral(":/harlomyx/tray.ico")));
  trayIcon_.setToolTip(T(text::kAppTitle));
  trayIcon_.setContextMenu(&trayMenu_);

  // Children by name, so that findChild sees them; as members they leave before the window does.
  watchTimer_.setParent(this);
  shareTimer_.setParent(this);
  watchTimer_.setObjectName(QStringLiteral("Timer1"));
  watchTimer_.setInterval(kTickMs);
  shareTimer_.setObjectName(QStringLiteral("tmr1"));
  shareTimer_.setInterval(kTickMs);
  linkTimer_.setParent(this);
  linkTimer_.setObjectName(QStringLiteral("linkTimer"));
  linkTimer_.setInterval(kTickMs);  // the controller asks the link only every few turns

  connect(browseButton_, &QPushButton::clicked, this, &MainWindow::OnBrowseClicked);
  connect(refreshButton_, &QPushButton::clicked, this, &MainWindow::OnRefreshClicked);
  connect(startStopButton_, &QPushButton::clicked, this, &MainWindow::OnStartStopClicked);
  connect(exitButton_, &QPushButton::clicked, this, &MainWindow::OnExitClicked);
  connect(hideButton_, &QPushButton::clicked, this, &MainWindow::OnHideClicked);
  connect(tickAll, &QAction::triggered, this, &MainWindow::OnTickAllChosen);
  connect(untickAll, &QAction::triggered, this, &MainWindow::OnUntickAllChosen);
  connect(trayShow, &QAction::triggered, this, &MainWindow::OnTrayShowChosen);
  connect(trayExit, &QAction::triggered, this, &MainWindow::OnExitClicked);
  connect(&watchTimer_, &QTimer::timeout, this, &MainWindow::OnWatchTimer);
  connect(&shareTimer_, &QTimer::timeout, this, &MainWindow::OnShareTimer);
  connect(&linkTimer_, &QTimer::timeout, this, [this] { RunHandler(dialogs_, this, [&] { controller_.LinkTimer(); }); });
  connect(taskList_, &QTreeWidget::itemChanged, this, &MainWindow::OnItemChanged);
  connect(taskList_, &QWidget::customContextMenuRequested, this, &MainWindow::ShowListMenu);
  connect(directoryEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    RunHandler(dialogs_, this, [&] { controller_.DirectoryEdited(text.toStdWString()); });
  });
  connect(minutesEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    RunHandler(dialogs_, this, [&] { controller_.MinutesEdited(text.toStdWString()); });
  });
  SetUpChoice();
  connect(actionChoice_, &QComboBox::currentIndexChanged, this, &MainWindow::OnActionChanged);
  connect(latestCheck_, &QCheckBox::toggled, this, &MainWindow::OnLatestEdited);
  connect(latestTime_, &QTimeEdit::timeChanged, this, &MainWindow::OnLatestEdited);
  connect(closeClientCheck_, &QCheckBox::toggled, this, &MainWindow::OnCloseClientClicked);
}

// ---- events ----

void MainWindow::OnShown() {
  RunHandler(dialogs_, this, [&] { controller_.Shown(); });
}

void MainWindow::OnStartStopClicked() {
  RunHandler(dialogs_, this, [&] { controller_.StartStop(); });
}

void MainWindow::OnRefreshClicked() {
  RunHandler(dialogs_, this, [&] { controller_.Refresh(); });
}

void MainWindow::OnBrowseClicked() {
  RunHandler(dialogs_, this, [&] { controller_.Browse(); });
}

// Shared by the exit button, the tray menu's exit item and closeEvent, so the three ways out ask
// the controller the same thing.
void MainWindow::OnExitClicked() {
  RunHandler(dialogs_, this, [&] { controller_.Exit(); });
}

void MainWindow::OnHideClicked() {
  RunHandler(dialogs_, this, [&] {
    // The icon is visible only if the constructor found a notification area. Hiding the window
    // without it would leave the user no way to bring it back.
    if (trayIcon_.isVisible()) {
      ShowBalloon(T(text::kBalloonTitle), T(text::kHiddenBalloon));
      // hide() leads to hideEvent, which stops linkTimer_; the watch and share timers are not
      // touched by it.
      hide();  // the timers go on
    } else {
      showMinimized();  // no notification area to come back from
    }
  });
}

void MainWindow::OnTickAllChosen() {
  RunHandler(dialogs_, this, [&] { controller_.TickAll(); });
}

void MainWindow::OnUntickAllChosen() {
  RunHandler(dialogs_, this, [&] { controller_.UntickAll(); });
}

void MainWindow::OnTrayShowChosen() {
  RunHandler(dialogs_, this, [&] { ShowMain(); });
}

void MainWindow::OnWatchTimer() {
  RunHandler(dialogs_, this, [&] { controller_.WatchTimer(); });
}

void MainWindow::OnShareTimer() {
  RunHandler(dialogs_, this, [&] { controller_.ShareTimer(); });
}

void MainWindow::OnActionChanged(int index) {
  // The index is -1 when nothing is selected, and the cast below would turn that into a huge row
  // number.
  if (showingAction_ || index < 0) return;
  RunHandler(dialogs_, this, [&] { controller_.ActionPicked(static_cast<std::size_t>(index)); });
}

// Serves both the check box and the time field, so it reads the two widgets instead of a signal
// argument. Ticked at 07:30 it sends ClockTime{7, 30}; unticked it sends nullopt, whatever time
// the greyed field shows.
void MainWindow::OnLatestEdited() {
  if (showingLatest_) return;
  std::optional<ClockTime> latest;
  if (latestCheck_->isChecked()) {
    const QTime time = latestTime_->time();
    latest = ClockTime{time.hour(), time.minute()};
  }
  RunHandler(dialogs_, this, [&] { controller_.LatestEdited(latest); });
}

void MainWindow::OnCloseClientClicked(bool checked) {
  // ShowLatest also writes this check box, so the two handlers share its flag.
  if (showingLatest_) return;
  RunHandler(dialogs_, this, [&] { controller_.CloseClientEdited(checked); });
}

void MainWindow::OnSessionEnding() {
  RunHandler(dialogs_, this, [&] { controller_.SessionEnding(); });
}

void MainWindow::OnQuitSignal() {
  RunHandler(dialogs_, this, [&] { controller_.QuitSignalled(); });
}

void MainWindow::OnPowerRequestFailed(PowerAction action) {
  RunHandler(dialogs_, this, [&] { controller_.PowerRequestFailed(action); });
}

void MainWindow::DeliverJobs() {
  if (quitRequested_) return;  // an answer arriving while the program ends decides nothing
  RunHandler(dialogs_, this, [&] { controller_.DeliverJobs(); });
}

// ---- what the controller says ----

void MainWindow::RowsReplaced() {
  const TaskList& tasks = controller_.Tasks();
  filling_ = true;
  // Painting is held back until the new rows are in, so the emptied list does not flash up in
  // between.
  taskList_->setUpdatesEnabled(false);
  taskList_->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(tasks.Size()));
  for (std::size_t i = 0; i < tasks.Size(); ++i) {
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // OnItemChanged reads this number back to tell the controller which task was ticked. It is
    // right only while the items stand in the order of controller_.Tasks(), so a changed order
    // needs RowsReplaced, not RowsChanged.
    item->setData(kColTask, Qt::UserRole, static_cast<qulonglong>(i));
    for (const int column : {kColSize, kColProgress}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    ShowRow(*item, tasks[i]);
    items.push_back(item);
  }
  // The tree takes ownership of the items here, and clear() deletes them at the next replacement.
  taskList_->addTopLevelItems(items);
  taskList_->setUpdatesEnabled(true);
  filling_ = false;
}

void MainWindow::RowsChanged(const std::vector<std::size_t>& rows) {
  const TaskList& tasks = controller_.Tasks();
  // These items are already in the tree, so changing a tick or a text in ShowRow raises
  // itemChanged. Without the flag, a tick written here would return to the controller as
  // RowTicked.
  filling_ = true;
  for (const std::size_t row : rows) {
    // A row number past the end is skipped: with three tasks, row 5 gives nullptr and nothing is
    // written.
    QTreeWidgetItem* item = row < tasks.Size() ? taskList_->topLevelItem(static_cast<int>(row)) : nullptr;
    if (item != nullptr) ShowRow(*item, tasks[row]);
  }
  filling_ = false;
}

void MainWindow::ControlsChanged(const ControlsState& controls) {
  if (controls.watchTimer != watchTimer_.isActive()) controls.watchTimer ? watchTimer_.start() : watchTimer_.stop();
  if (controls.shareTimer != shareTimer_.isActive()) controls.shareTimer ? shareTimer_.start() : shareTimer_.stop();
  startStopButton_->setText(T(controls.stopCaption ? text::kStopWatching : text::kStartWatching));
  for (QWidget* input : {static_cast<QWidget*>(taskList_), static_cast<QWidget*>(minutesEdit_),
                         static_cast<QWidget*>(refreshButton_), static_cast<QWidget*>(browseButton_),
                         static_cast<QWidget*>(actionChoice_), static_cast<QWidget*>(latestCheck_),
                         static_cast<QWidget*>(closeClientCheck_)}) {
    input->setEnabled(controls.inputsEnabled);
  }
  ShowLatest(controls);
  ShowClientClose(controls.clientClose);
  statusLabel_->setText(StatusLineWords(controls));
  trayIcon_.setToolTip(TrayTipWords(controls));
  // The live link is told quietly: over the status line and the state's heading.
  const QString link = *LinkText(controls.link) != L'\0' ? T(LinkText(controls.link)) : QString();
  statusLabel_->setToolTip(link);
  taskList_->headerItem()->setToolTip(kColState, link);
  showingAction_ = true;
  actionChoice_->setCurrentIndex(ChoiceIndex(controls.action));
  showingAction_ = false;
  shareAfterLabel_->setText(T(TextsFor(controls.action).shareLabel));  // "分钟后关机", "分钟后睡眠", ...
}

void MainWindow::ShowLatest(const ControlsState& controls) {
  // The widgets change one after the other, and each change raises a signal. Take 22:15 arriving
  // while the box is unticked and the field still holds 07:30: setChecked(true) fires first, and
  // without the flag OnLatestEdited would send 07:30 to the controller.
  showingLatest_ = true;
  latestCheck_->setChecked(controls.latest.has_value());
  // Unticked, the field keeps the last time it showed, for the next tick.
  if (controls.latest) latestTime_->setTime(QTime(controls.latest->hour, controls.latest->minute));
  // The field needs both: inputs unlocked and a latest time set. It is therefore greyed when
  // either is missing.
  latestTime_->setEnabled(controls.inputsEnabled && controls.latest.has_value());
  latestAfterLabel_->setText(LatestAfterWords(controls.action));  // "关机（即使下载未完成）", "睡眠（…）", ...
  closeClientCheck_->setChecked(controls.closeClient);
  showingLatest_ = false;
}

void MainWindow::ShowClientClose(ClientClose close) {
  // The warning's last line, from "正在关闭电驴…" until the warning closes.
  warning_.ShowClientClose(ClientCloseWords(close));
  if (ClientLeftRunning(close) && shownClientClose_ != close) {
    ShowBalloon(T(text::kBalloonTitle), ClientCloseWords(close));
  }
  shownClientClose_ = close;
}

void MainWindow::ShowDirectory(const std::wstring& text) { directoryEdit_->setText(QString::fromStdWString(text)); }

void MainWindow::ShowMinutes(const std::wstring& text) { minutesEdit_->setText(QString::fromStdWString(text)); }

// With QtDialogs this returns only when the box is closed. Meanwhile the box's own event loop goes
// on delivering timer ticks and queued jobs, so the controller can be entered again before this
// call, or ShowError or a question below, has returned.
void MainWindow::Notify(const Notice& notice) { dialogs_.Information(this, NoticeWords(notice)); }

void MainWindow::ShowError(const ErrorNotice& error) { dialogs_.Error(this, ErrorWords(error)); }

bool MainWindow::Ask(Question question) {
  const QuestionWords words = QuestionText(question, Translated);
  return dialogs_.AskYesNo(this, QString::fromStdWString(words.text), QString::fromStdWString(words.caption));
}

// No is asked for as the default button, so that pressing Enter by habit does not start watching
// with paused tasks.
bool MainWindow::AskStartWithPaused(const std::vector<std::wstring>& names, bool more) {
  return dialogs_.AskYesNoDefaultNo(this, QString::fromStdWString(StartWithPausedWords(names, more, Translated)),
                                    T(text::kStartWatching));
}

std::optional<std::wstring> MainWindow::ChooseFolder() {
  const std::optional<QString> folder = dialogs_.ChooseFolder(this, T(text::kChooseFolderTitle));
  if (!folder) return std::nullopt;
  return folder->toStdWString();
}

void MainWindow::ShowCompleted(const std::wstring& minutes, PowerAction action,
                               const std::optional<CompletionOutcome>& outcome) {
  ShowBalloon(T(text::kBalloonTitle), CompletedWords(minutes, action, outcome));
}

void MainWindow::ShowMain() {
  // Undoes both ways OnHideClicked puts the window away: it shows a hidden window and restores a
  // minimised one.
  showNormal();  // OnShown follows
  raise();
  activateWindow();
}

void MainWindow::Quit() {
  trayIcon_.hide();
  // The flag has to be set before the signal. If a slot closes the window, closeEvent then
  // accepts; with the flag still false it would refuse the close and ask the controller to exit
  // once more.
  quitRequested_ = true;
  emit quitRequested();
}

// ---- window events ----

void MainWindow::showEvent(QShowEvent* event) {
  // A spontaneous event comes from the window system, for example when a minimised window is
  // restored. It does not queue OnShown, but still starts the link timer and reports the window as
  // visible.
  QWidget::showEvent(event);
  // OnShown runs once the window is really on the screen.
  if (!event->spontaneous()) QMetaObject::invokeMethod(this, &MainWindow::OnShown, Qt::QueuedConnection);
  // The live link is asked while the window can be seen.
  if (!linkTimer_.isActive()) linkTimer_.start();
  RunHandler(dialogs_, this, [&] { controller_.WindowShown(true); });
}

void MainWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // showEvent starts it again, so the link is not asked while the window is out of sight.
  linkTimer_.stop();
  controller_.WindowShown(false);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // True once Quit has run: the decision is made, and this close may go through without asking.
  if (quitRequested_) {
    event->accept();
    return;
  }
  // Closing is Exit: one question while watching, otherwise save and end.
  event->ignore();
  OnExitClicked();
}

// ---- the task list ----

void MainWindow::ShowRow(QTreeWidgetItem& item, const TaskRow& row) const {
  // Name, size and progress stay empty when unknown; the tip tells everything, whole.
  item.setCheckState(kColTask, row.Checked ? Qt::Checked : Qt::Unchecked);
  item.setText(kColTask, QString::fromStdWString(row.Caption));
  item.setText(kColName, QString::fromStdWString(row.Details.Name));
  item.setText(kColSize, row.Details.Size ? QString::fromStdWString(SizeText(*row.Details.Size)) : QString());
  item.setText(kColProgress,
               row.Details.Percent ? QString::fromStdWString(PercentText(*row.Details.Percent)) : QString());
  item.setData(kColProgress, kPercentRole, row.Details.Percent ? QVariant(*row.Details.Percent) : QVariant());
  item.setText(kColState, T(StateText(ShownState(row))));
  item.setText(kColFile, QString::fromStdWString(row.FullPath));
  QString tip = QString::fromStdWString(RowTip(row));
  // aMule's speed and time left, in this language.
  if (const std::wstring live = row.Live ? LiveTipWords(*row.Live, Translated) : std::wstring(); !live.empty()) {
    tip += QStringLiteral("\n") + QString::fromStdWString(live);
  }
  for (int column = 0; column < kColumnCount; ++column) item.setToolTip(column, tip);
}

void MainWindow::OnItemChanged(QTreeWidgetItem* item, int column) {
  // itemChanged tells that some data in a column changed, not that it was the tick. The flag
  // leaves out the window's own writes, and the column test leaves out cells that have no check
  // box.
  if (filling_ || column != kColTask) return;
  const auto row = static_cast<std::size_t>(item->data(kColTask, Qt::UserRole).toULongLong());
  const bool checked = item->checkState(kColTask) == Qt::Checked;
  // A change while the list is locked is put back by the controller.
  RunHandler(dialogs_, this, [&] { controller_.RowTicked(row, checked); });
}

void MainWindow::ShowListMenu(const QPoint& at) {
  // No menu opens while ticks are locked, since both of its entries change ticks.
  if (!controller_.Controls().ticksMayChange) return;
  // The position comes in the viewport's coordinates, not those of the tree with its header, so it
  // is mapped from the viewport. popup() returns at once, and the chosen entry arrives later
  // through its triggered signal.
  listMenu_.popup(taskList_->viewport()->mapToGlobal(at));
}

void MainWindow::ShowBalloon(const QString& title, const QString& text) {
  if (trayIcon_.isVisible()) trayIcon_.showMessage(title, text, QSystemTrayIcon::NoIcon, kBalloonMs);
  // Emitted with or without a tray icon, so a listener gets the text even where no balloon can
  // appear.
  emit balloonShown(title, text);
}

// ---- the choice of action ----

void MainWindow::SetUpChoice() {
  const PowerAvailability& availability = controller_.Availability();
  // Actions that are not offered are listed too and only greyed below, because a row's number
  // stands for its place in kPowerActions. If row 1 were left out, picking the third action would
  // send index 1 and so name the second.
  for (const PowerAction action : kPowerActions) actionChoice_->addItem(T(TextsFor(action).name));
  // A combo box has a QStandardItemModel unless it is given another model; with any other kind the
  // cast gives null and no row is greyed.
  auto* model = qobject_cast<QStandardItemModel*>(actionChoice_->model());
  for (std::size_t i = 0; i < kPowerActions.size(); ++i) {
    if (availability.Offers(kPowerActions[i])) continue;
    if (QStandardItem* item = model != nullptr ? model->item(static_cast<int>(i)) : nullptr) item->setEnabled(false);
  }
  actionChoice_->setToolTip(ChoiceTooltipWords(availability));  // empty: everything is offered
}

}  // namespace hx::ui_qt
