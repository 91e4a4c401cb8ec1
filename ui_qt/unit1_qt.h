// Form1 on Linux: the main window, laid out by Qt's layouts with the same controls, texts and order
// as on Windows. Its handlers turn events into calls of the task list, the monitor and the shell
// decisions of the core, and carry the results to the controls, the tray icon and the warning.
#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_probe.h"
#include "core/job_slot.h"
#include "core/monitor.h"
#include "core/part_met.h"
#include "core/power.h"
#include "core/power_action.h"
#include "core/probe_round.h"
#include "core/progress_refresh.h"
#include "core/task_list.h"
#include "core/window_work.h"
#include "settings/settings.h"
#include "ui_qt/dialogs_qt.h"
#include "ui_qt/unit2_qt.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace hx::ui_qt {

class TForm1 final : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    Dialogs& dialogs;
    DirectorySearcher& searcher;
    FileProbe& probe;
    ProfileStore& profile;
    std::wstring settingsFile;
    KeepAwake& keepAwake;
    TForm2& warning;
    // First use without a stored directory: the directory to propose (aMule's), or empty.
    std::function<std::wstring()> proposeDirectory;
    // Whether a notification area is there to hide into.
    std::function<bool()> trayAvailable;
    // Which actions the choice offers (logind's answers, asked once at start).
    PowerAvailability availability{};
    // Where rows learn their names, sizes and progress (the .part.met files); none: not shown.
    PartMetSource* partMets = nullptr;
    std::chrono::milliseconds progressInterval = kProgressRefreshInterval;
  };

  explicit TForm1(Services services, QWidget* parent = nullptr);
  ~TForm1() override;

  const TaskList& Tasks() const noexcept { return tasks_; }
  MonitorState State() const noexcept { return monitor_.State(); }
  PowerAction Action() const noexcept { return monitor_.Action(); }
  bool QuitRequested() const noexcept { return quitRequested_; }
  // A listing, a start check or a tick's probes are out, off the window's thread.
  bool WorkPending() const noexcept { return (work_ && work_->Listing()) || monitor_.StartPending() || monitor_.TickPending(); }
  // Jobs whose work is still running off the window's thread (abandoned or stuck ones included).
  std::size_t JobsRunning() const noexcept { return work_ ? work_->Running() : 0; }

  // Event handlers, as the window's method table names them.
  void FormShow();
  void tmr1Timer();
  void N2Click();
  void N4Click();
  void N3Click();
  void btn1Click();
  void N1Click();
  void Timer1Timer();
  void BitBtn3Click();
  void BitBtn2Click();
  void BitBtn1Click();
  void FormCloseQuery();
  void BitBtn4Click();
  void ShutDown();
  void cbb1Change();

 signals:
  void balloonShown(const QString& title, const QString& text);
  void quitRequested();  // Exit has decided that the program ends

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void FillList();
  void ShowRow(QTreeWidgetItem& item, const TaskRow& row) const;
  void OnItemChanged(QTreeWidgetItem* item, int column);
  void ShowListMenu(const QPoint& at);
  bool TicksMayChange() const noexcept;
  // Work off the window's thread: the listing, and the probe rounds of a start check or a tick.
  void StartListing(const std::wstring& mask);
  void OnListingDone(std::vector<TaskRow> rows);
  void OnStartVerdict(std::uint64_t generation, const RoundVerdict& verdict);
  void OnTickVerdict(std::uint64_t generation, const RoundVerdict& verdict);
  // While watching, the ticked rows' progress is read again now and then, off the window's thread.
  void RefreshDetailsIfDue() noexcept;
  void OnDetailsRead(const DetailsRound& round);
  void DeliverJobs();
  void ApplyMonitorView();
  void SetUpChoice();
  void ShowAction(PowerAction action);
  void OnWarningResumed();
  void UpdateKeepAwake();
  void ShowNotice(Notice notice);
  // Wrong input a command or tick ended with, under the default error display (as a raised error).
  void ShowError(const std::wstring& error);
  void ShowBalloon(const QString& title, const QString& text);
  void Quit();

  Dialogs& dialogs_;
  DirectorySearcher& searcher_;
  FileProbe& probe_;
  ProfileStore& profile_;
  std::wstring settingsFile_;
  KeepAwake& keepAwake_;
  TForm2& warning_;
  std::function<std::wstring()> proposeDirectory_;
  std::function<bool()> trayAvailable_;
  PowerAvailability availability_;
  PartMetSource* partMets_;
  ProgressRefresh progress_;

  TaskList tasks_;
  Monitor monitor_;

  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QTimer Timer1;
  QTreeWidget* lv1 = nullptr;
  QPushButton* btn1 = nullptr;
  QSystemTrayIcon trycn1;
  QMenu pm1;
  QMenu pm2;
  QLabel* lbl1 = nullptr;
  QLineEdit* edt1 = nullptr;
  QLabel* lbl2 = nullptr;
  QTimer tmr1;
  QLabel* lbl3 = nullptr;
  QLabel* lbl4 = nullptr;
  QLabel* lbl5 = nullptr;
  QComboBox* cbb1 = nullptr;

  // The directory, the disk or the share may be slow or stuck: what touches them runs off the
  // window's thread, and only the answer to the job still wanted is used.
  std::optional<WindowWork> work_;
  QTimer deliverRetry_;  // results wait behind an open box

  bool filling_ = false;
  bool keepingAwake_ = false;
  bool quitRequested_ = false;
  bool showingAction_ = false;  // cbb1 is being set to the monitor's action, not chosen by the user
  bool fallbackTold_ = false;   // the notice that a stored action fell back to 关机 comes once
};

}  // namespace hx::ui_qt
