// The main window on Linux, laid out by Qt's layouts with the same controls, texts and order as on
// Windows. It turns each event into one call of the controller and draws what the controller tells
// it (WatchView); the warning window it shows and hides on the controller's word.
#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/watch_controller.h"
#include "core/watch_view.h"
#include "ui_qt/dialogs_qt.h"
#include "ui_qt/warning_window_qt.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace hx::ui_qt {

class MainWindow;

// Where the controller's "a job has finished" goes: queued to the application's thread, then to the
// main window while it exists. Copies share the target; it is called on the jobs' threads.
class JobsDoneEvent {
 public:
  void operator()() const;
  void SetWindow(MainWindow* window) noexcept { window_->store(window); }

 private:
  std::shared_ptr<std::atomic<MainWindow*>> window_ = std::make_shared<std::atomic<MainWindow*>>(nullptr);
};

class MainWindow final : public QWidget, public WatchView {
  Q_OBJECT

 public:
  struct Services {
    Dialogs& dialogs;
    WatchController& controller;
    WarningWindow& warning;
    JobsDoneEvent jobsDone;
    // Whether a notification area is there to hide into.
    std::function<bool()> trayAvailable;
  };

  explicit MainWindow(Services services, QWidget* parent = nullptr);
  ~MainWindow() override;

  bool QuitRequested() const noexcept { return quitRequested_; }

  // ---- events: each one call of the controller ----
  void OnShown();
  void OnStartStopClicked();
  void OnRefreshClicked();
  void OnBrowseClicked();
  void OnExitClicked();
  void OnHideClicked();
  void OnTickAllChosen();
  void OnUntickAllChosen();
  void OnTrayShowChosen();
  void OnWatchTimer();
  void OnShareTimer();
  void OnActionChanged(int index);
  // 最晚's check box or its time changed.
  void OnLatestEdited();
  void OnCloseClientClicked(bool checked);
  // The session ends (log-out, power-off, SIGTERM or SIGHUP), or the program is told to quit from
  // outside.
  void OnSessionEnding();
  // SIGTERM or SIGHUP: the program ends without a question, the settings saved as at the session's
  // end.
  void OnQuitSignal();
  // A request that logind turned down after the warning had closed.
  void OnPowerRequestFailed(PowerAction action);
  void DeliverJobs();

  // ---- WatchView ----
  void RowsReplaced() override;
  void RowsChanged(const std::vector<std::size_t>& rows) override;
  void ControlsChanged(const ControlsState& controls) override;
  void ShowDirectory(const std::wstring& text) override;
  void ShowMinutes(const std::wstring& text) override;
  void Notify(const Notice& notice) override;
  void ShowError(const ErrorNotice& error) override;
  bool Ask(Question question) override;
  bool AskStartWithPaused(const std::vector<std::wstring>& names, bool more) override;
  std::optional<std::wstring> ChooseFolder() override;
  void ShowCompleted(const std::wstring& minutes, PowerAction action,
                     const std::optional<CompletionOutcome>& outcome) override;
  void ShowMain() override;
  void Quit() override;

 signals:
  void balloonShown(const QString& title, const QString& text);
  void quitRequested();  // Exit or a quit signal has decided that the program ends

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void SetUpChoice();
  void ShowLatest(const ControlsState& controls);
  void ShowClientClose(ClientClose close);
  void ShowRow(QTreeWidgetItem& item, const TaskRow& row) const;
  void OnItemChanged(QTreeWidgetItem* item, int column);
  void ShowListMenu(const QPoint& at);
  void ShowBalloon(const QString& title, const QString& text);

  Dialogs& dialogs_;
  WatchController& controller_;
  WarningWindow& warning_;
  JobsDoneEvent jobsDone_;
  std::function<bool()> trayAvailable_;

  QGroupBox* frame_ = nullptr;
  QLabel* directoryLabel_ = nullptr;
  QLineEdit* directoryEdit_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QLabel* tasksLabel_ = nullptr;
  QPushButton* refreshButton_ = nullptr;
  QPushButton* startStopButton_ = nullptr;
  QPushButton* exitButton_ = nullptr;
  QTimer watchTimer_;
  QTreeWidget* taskList_ = nullptr;
  QPushButton* hideButton_ = nullptr;
  QSystemTrayIcon trayIcon_;
  QMenu listMenu_;
  QMenu trayMenu_;
  QLabel* shareBeforeLabel_ = nullptr;
  QLineEdit* minutesEdit_ = nullptr;
  QLabel* shareAfterLabel_ = nullptr;
  QTimer shareTimer_;
  QLabel* statusLabel_ = nullptr;
  QLabel* contactLabel_ = nullptr;
  QLabel* actionLabel_ = nullptr;
  QComboBox* actionChoice_ = nullptr;
  QCheckBox* latestCheck_ = nullptr;  // "最晚"
  QTimeEdit* latestTime_ = nullptr;
  QLabel* latestAfterLabel_ = nullptr;  // "关机（即使下载未完成）"
  QCheckBox* closeClientCheck_ = nullptr;
  QTimer linkTimer_;     // the live link's turn, while the window is shown

  bool filling_ = false;        // the list is being drawn, not ticked by the user
  bool showingAction_ = false;  // the choice is being set to the controller's action, not chosen
  bool showingLatest_ = false;  // 最晚 and the close's check box are being drawn, not edited
  // The client's close as last drawn: its step to NotClosedInTime gets a balloon once.
  ClientClose shownClientClose_ = ClientClose::None;
  bool quitRequested_ = false;
};

}  // namespace hx::ui_qt
