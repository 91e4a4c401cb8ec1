// The main window: the controls, the list, the tray icon and the choice of action. It turns each
// event into one call of the controller and draws what the controller tells it (WatchView); the
// warning window it shows and hides on the controller's word.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/language.h"
#include "core/watch_controller.h"
#include "core/watch_view.h"
#include "platform/dialogs_win.h"
#include "platform/owners_win.h"
#include "platform/tray_win.h"
#include "ui/form_win.h"
#include "ui/modal_dialogs_win.h"
#include "ui/tray_owner_win.h"
#include "ui/warning_window_win.h"

namespace hx::ui {

// Where the controller's "a job has finished" goes: a message to the main window once it exists
// (jobs start only from its events), nowhere once it is gone. Copies share the target; it is called
// on the jobs' threads.
class JobsDoneMessage {
 public:
  void operator()() const noexcept;
  void SetWindow(HWND window) noexcept { window_->store(window); }

 private:
  std::shared_ptr<std::atomic<HWND>> window_ = std::make_shared<std::atomic<HWND>>(nullptr);
};

class MainWindow final : public Form, public WatchView {
 public:
  struct Services {
    win::Dialogs& dialogs;
    WatchController& controller;
    WarningWindow& warning;
    JobsDoneMessage jobsDone;
    // The tray icon's calls to the shell; none: Shell_NotifyIconW.
    win::TrayIcon::ShellNotify trayNotify{};
  };

  // `words`: the language of everything the window shows (by default the program's own).
  explicit MainWindow(Services services, Words words = Words());
  ~MainWindow() override;

  // Shows the window, by default the way the program was started (WinMain's nCmdShow: a shortcut set
  // to "minimised" starts it minimised); OnShown follows once it is on the screen.
  void Show(int showCommand = SW_SHOWDEFAULT);

  // The text of the choice's tooltip as the tooltip control holds it (empty without one).
  std::wstring ChoiceTooltipText() const;
  // The live link's word over the status line and over the state's heading (empty without a link).
  std::wstring StatusTooltipText() const;
  std::wstring StateHeadingTooltipText() const;
  // Where the state heading's tooltip stands, in the header's client coordinates.
  RECT StateHeadingTooltipRect() const;
  // Exit has told the message loop to end.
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
  void OnLinkTimer();
  void OnActionChanged();
  void OnLatestChanged(const NMDATETIMECHANGE& change);  // the picker's time, or its check box
  void OnCloseClientClicked();
  void OnAllTempDirsClicked();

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

 private:
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnLayoutChanged() override;
  void OnShowWindow(bool shown, LPARAM status);
  void OnPlacementChanged();
  void QueueShown();
  void OnCommand(int id, int code);
  LRESULT OnNotify(const NMHDR& header);
  void OnContextMenu(HWND target, int x, int y);
  void OnTrayCallback(UINT event);
  void OnTrayMenu();
  void OnListGetDispInfo(NMLVDISPINFOW& info) const;
  void OnListGetInfoTip(NMLVGETINFOTIPW& tip) const;
  LRESULT OnListCustomDraw(NMLVCUSTOMDRAW& draw);
  void DrawProgressCell(const NMLVCUSTOMDRAW& draw, int percent) const;
  void OnListClick(const NMITEMACTIVATE& click);
  void OnListKeyDown(const NMLVKEYDOWN& key);
  void OnMeasureChoiceItem(MEASUREITEMSTRUCT& measure) const;
  void OnDrawChoiceItem(const DRAWITEMSTRUCT& draw) const;
  void OnEndSession(bool ending);
  void DeliverJobs();

  HWND List() const noexcept;
  void SetUpList();
  void SizeColumns();
  // As if a vertical scroll bar showed or not, when `scrollBar` says; as the list is, otherwise.
  void FitFileColumn(std::optional<bool> scrollBar = std::nullopt);
  void LoadTrayIcon();
  void SetUpTips();
  void SetUpChoice();
  void PlaceStateHeadingTip();
  static LRESULT CALLBACK FollowHeader(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
  void ShowLink(LinkStatus link);
  std::wstring ToolText(HWND owner, UINT_PTR id) const;
  void ShowAction(PowerAction action);
  void SetUpLatest();
  // The picker shows the time, ticked, or is unticked (keeping the time it shows).
  void ShowLatest(const std::optional<ClockTime>& latest);
  // The check box of the client's other temporary folders: shown with their count when there are any.
  void ShowAllTempDirs(bool all, std::size_t others);
  void WidenChoice();

  Words words_;
  win::ComApartment com_;  // for the folder chooser, set up once for the window's life
  ModalDialogs dialogs_;
  WatchController& controller_;
  WarningWindow& warning_;
  JobsDoneMessage jobsDone_;

  win::TrayIcon trayIcon_;
  win::UniqueIcon trayIconImage_;
  std::optional<TrayOwner> trayOwner_;  // the icon's owner window; its menu commands go to OnCommand
  win::UniqueMenu listMenu_;
  win::UniqueMenu trayMenu_;
  bool trayMenuPending_ = false;
  // The theme's progress bar for the list's drawing under way; none: the bars are drawn plainly.
  win::UniqueTheme progressTheme_;

  ControlsState shown_;           // what the controls show, as last told
  bool settingText_ = false;      // an edit box is being set from the controller, not typed
  bool drawingLatest_ = false;    // the picker is being set from the controller, not by the user
  bool quitRequested_ = false;
  bool shownQueued_ = false;      // OnShown is posted and has not run yet
  bool seen_ = false;             // shown, neither hidden nor minimised, as last told the controller
  HWND tips_ = nullptr;  // the window's tooltip control: the choice, the status line, the state's heading
};

}  // namespace hx::ui
