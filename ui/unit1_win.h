// Form1: the main window. Its handlers turn events into calls of the task list, the monitor and the
// shell decisions, and carry the results to the controls, the tray icon and the warning window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/file_probe.h"
#include "core/job_slot.h"
#include "core/monitor.h"
#include "core/probe_round.h"
#include "core/power_action.h"
#include "core/part_met.h"
#include "core/progress_refresh.h"
#include "core/task_list.h"
#include "core/window_work.h"
#include "platform/dialogs_win.h"
#include "platform/owners_win.h"
#include "platform/tray_win.h"
#include "settings/settings.h"
#include "ui/form_win.h"
#include "ui/modal_dialogs_win.h"
#include "ui/tray_owner_win.h"
#include "ui/unit2_win.h"

namespace hx::ui {

class TForm1 final : public Form {
 public:
  struct Services {
    win::Dialogs& dialogs;
    // Shared with the work off the window's thread, which may outlive the window.
    std::shared_ptr<DirectorySearcher> searcher;
    std::shared_ptr<FileProbe> probe;
    ProfileStore& profile;
    std::wstring settingsFile;
    TForm2& warning;
    PowerAvailability availability{};  // which actions the choice offers
    std::shared_ptr<PartMetSource> partMets;  // where rows learn their names, sizes and progress; none: not shown
    // While watching, the ticked rows' progress is read again at most this often.
    std::chrono::milliseconds progressInterval = kProgressRefreshInterval;
  };

  explicit TForm1(Services services);
  ~TForm1() override;

  // Shows the window, by default the way the program was started (WinMain's nCmdShow: a shortcut set
  // to "minimised" starts it minimised); FormShow follows once it is on the screen.
  void Show(int showCommand = SW_SHOWDEFAULT);

  const TaskList& Tasks() const noexcept { return tasks_; }
  MonitorState State() const noexcept { return monitor_.State(); }
  PowerAction Action() const noexcept { return monitor_.Action(); }
  // The text of the choice's tooltip as the tooltip control holds it (empty without one).
  std::wstring ChoiceTooltipText() const;
  // Exit has told the message loop to end.
  bool QuitRequested() const noexcept { return quitRequested_; }
  // A listing, a start check or a tick's probes is out on another thread; its result comes back as a
  // message.
  bool WorkPending() const noexcept { return (work_ && work_->Listing()) || monitor_.StartPending() || monitor_.TickPending(); }
  // A re-reading of the ticked rows' progress is out (it decides nothing; WorkPending leaves it out).
  bool DetailsPending() const noexcept { return progress_.Pending(); }
  // Jobs of the window whose work has not finished (stuck ones included).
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

 private:
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnLayoutChanged() override;
  void OnShowWindow(bool shown, LPARAM status);
  void QueueFormShow();
  void OnCommand(int id, int code);
  LRESULT OnNotify(const NMHDR& header);
  void OnContextMenu(HWND target, int x, int y);
  void OnTrayCallback(UINT event);
  void OnTrayMenu();
  void OnListGetDispInfo(NMLVDISPINFOW& info) const;
  void OnListGetInfoTip(NMLVGETINFOTIPW& tip) const;
  void OnListClick(const NMITEMACTIVATE& click);
  void OnListKeyDown(const NMLVKEYDOWN& key);
  void OnMeasureChoiceItem(MEASUREITEMSTRUCT& measure) const;
  void OnDrawChoiceItem(const DRAWITEMSTRUCT& draw) const;

  HWND List() const noexcept;
  void SetUpList();
  void FillList();
  void SizeColumns();
  void RedrawList();
  void ToggleRows(const std::vector<std::size_t>& rows, bool checked);
  bool TicksMayChange() const noexcept;
  void StartListing(const std::wstring& mask);
  void OnListingDone(std::vector<TaskRow> rows);
  void OnStartVerdict(std::uint64_t generation, const RoundVerdict& verdict);
  void OnTickVerdict(std::uint64_t generation, const RoundVerdict& verdict);
  void DeliverJobs();
  void RefreshDetailsIfDue() noexcept;
  void OnDetailsRead(const DetailsRound& round);
  void OnEndSession(bool ending);
  void ApplyMonitorView();
  void UpdateSystemRequired();
  void ShowNotice(Notice notice);
  void Quit();
  void LoadTrayIcon();
  void SetUpChoice();
  void ShowAction(PowerAction action);

  win::ComApartment com_;  // for the folder chooser, set up once for the window's life
  ModalDialogs dialogs_;
  std::shared_ptr<DirectorySearcher> searcher_;
  std::shared_ptr<FileProbe> probe_;
  ProfileStore& profile_;
  std::wstring settingsFile_;
  TForm2& warning_;
  std::shared_ptr<PartMetSource> partMets_;
  ProgressRefresh progress_;  // while watching: when the ticked rows' details are read again

  TaskList tasks_;
  Monitor monitor_;
  win::TrayIcon trycn1_;
  win::UniqueIcon trayIcon_;
  std::optional<TrayOwner> trayOwner_;  // the icon's owner window; its menu commands go to OnCommand
  win::UniqueMenu pm1_;
  win::UniqueMenu pm2_;
  bool trayMenuPending_ = false;

  // The listing and the monitor's probes run off the window's thread (a stalled share must not
  // freeze the window); their answers come back through work_.
  std::optional<WindowWork> work_;
  bool quitRequested_ = false;
  bool formShowQueued_ = false;  // FormShow is posted and has not run yet

  PowerAvailability availability_;
  HWND choiceTip_ = nullptr;
  bool fallbackTold_ = false;  // the notice that a stored action fell back to 关机 comes once
};

}  // namespace hx::ui
