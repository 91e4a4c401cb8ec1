// The whole road of a night's downloads in one place: idle → watching → sharing → warning → action
// → idle. The controller owns the task list, the monitor, the progress re-reading, the work off the
// window's thread, the downloads' fates, the chosen action and when the settings are read and
// written; the end of the road (the warning, 最晚, what the request waits for, the request) is its
// LastStep. A front end turns each event into one call here and draws what its views are told.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/client_closer.h"
#include "core/command_runner.h"
#include "core/deadline.h"
#include "core/directory_proposal.h"
#include "core/last_step.h"
#include "core/monitor.h"
#include "core/part_met.h"
#include "core/path_style.h"
#include "core/power.h"
#include "core/power_action.h"
#include "core/progress_refresh.h"
#include "core/settings_store.h"
#include "core/task_list.h"
#include "core/watch_view.h"
#include "core/window_work.h"

namespace hx {

class WatchController {
 public:
  struct Services {
    WindowWork::Sources sources;  // shared with the jobs, which may outlive the controller
    SettingsStore& settings;
    PowerControl& power;
    KeepAwake& keepAwake;
    PowerAvailability availability{};  // which actions the choice offers
    PathStyle paths = PathStyle::Windows;
    // First use without a stored directory: the directory to propose (the client's own), or empty.
    std::function<DirectoryProposal()> proposeDirectory{};
    std::chrono::milliseconds progressInterval = kProgressRefreshInterval;
    std::chrono::milliseconds linkInterval = kLinkInterval;  // between two questions to the live link
    // Runs the settings' OnDone command when every watched download is gone and what became of them
    // is known (or the balloon's wait for it is over); none: nothing runs.
    // The action waits while the command runs (it is bounded in time by the runner).
    CommandRunner* onDone = nullptr;
    // The warning's seconds before the request.
    int warningSeconds = WarningCountdown::kStartSeconds;
    // Asked to close the download client between the warning's end and a power-off or restart;
    // none: the client is left as it is.
    ClientCloser* closeClient = nullptr;
    // A refused request is final (no one at a server sees "0" and waits for the next try): it is
    // told as a failure and not asked again. Otherwise it is asked again each second.
    bool refusalIsFinal = false;
    // The clock 最晚 is measured by; none: the computer's.
    WallClock* clock = nullptr;
  };

  // `jobsFinished` runs on a job's thread: it only asks the window's thread to call DeliverJobs().
  WatchController(Services services, std::function<void()> jobsFinished);
  WatchController(const WatchController&) = delete;
  WatchController& operator=(const WatchController&) = delete;
  ~WatchController();

  // The view must outlive the controller's calls to it; Detach before it goes. A front end without
  // a window attaches only what it shows.
  void Attach(WatchView& view) { Attach(view, &view); }
  void Attach(RoadView& road, WindowView* window = nullptr);
  void Detach() noexcept {
    boxes_.road = nullptr;
    boxes_.window = nullptr;
    view_ = nullptr;
  }
  // The warning's own view (its window, the watcher's log lines), drawn by the last step; none:
  // nothing is drawn. Attached and detached by the view itself.
  void AttachWarning(WarningView* warning) noexcept { last_.Attach(warning); }

  // ---- events, one call each ----
  void Shown();                                    // the main window is on the screen
  void DirectoryEdited(std::wstring text);         // the directory box's text changed
  void MinutesEdited(std::wstring text);           // the minutes box's text changed
  // The 最晚 control: its time, or none when unticked. Taken while the inputs are enabled, and read
  // at 开始监控 as the minutes are.
  void LatestEdited(std::optional<ClockTime> latest);
  // "关机前先关闭电驴（保存下载进度）" ticked or unticked; taken while the inputs are enabled.
  void CloseClientEdited(bool close);
  // "同时监控电驴的其他临时目录" ticked or unticked: taken, and the list made anew, while the rows may
  // change.
  void AllTempDirsEdited(bool all);
  void Refresh();                                  // 刷新当前任务
  void Browse();                                   // 浏览
  void StartStop();                                // 开始监控 / 停止监控
  void RowTicked(std::size_t row, bool ticked);    // a row's check box
  void TickAll();                                  // 全部选择
  void UntickAll();                                // 全部不选
  // Space in the list: the selected rows in the view's order and the focused row.
  void SpacePressed(const std::vector<std::size_t>& selected, std::optional<std::size_t> focused);
  // An item of the choice was picked, by its place in kPowerActions. A greyed-out item is never
  // taken: with `stepPast` (a list that lets the arrow keys land on it) one step onto it moves on
  // past it in that direction; otherwise, and for a jump onto it, the choice stays as it was.
  void ActionPicked(std::size_t index, bool stepPast = false);
  void WatchTimer();                               // the watch timer, once a second while watching
  void ShareTimer();                               // the share timer, once a second while sharing
  void WarningTimer();                             // the warning's timer, once a second
  void WarningCancelled();                         // 取消, Esc or the warning's close box
  void Exit();                                     // 退出, the tray's 退出, the close box
  void SessionEnding();                            // log-off, shutdown, SIGTERM
  // Told from outside to end (SIGTERM, SIGHUP): saved as at the session's end, then the program
  // ends, whatever it is doing; nothing is asked, and no request follows.
  void QuitSignalled();
  void PowerRequestFailed(PowerAction action);     // a request turned down after the warning closed
  void DeliverJobs();                              // a job off the window's thread has finished
  // The live link: the window is on the screen or not (hidden, minimised, in the tray), and a timer
  // that runs about once a second. While shown, the link is asked every linkInterval, never twice at
  // once; while hidden, nothing is asked and an answer that comes is dropped.
  void WindowShown(bool shown);
  void LinkTimer();

  // ---- what the views draw from, and what tests look at ----
  const TaskList& Tasks() const noexcept { return tasks_; }
  ControlsState Controls() const;
  MonitorState State() const noexcept { return monitor_.State(); }
  PowerAction Action() const noexcept { return monitor_.Action(); }
  const PowerAvailability& Availability() const noexcept { return availability_; }
  bool WarningCounting() const noexcept { return last_.Counting(); }
  std::int32_t ShareSecondsLeft() const noexcept { return monitor_.ShareSecondsLeft(); }
  // The warning is over and the request waits: for OnDone, or for the client to close.
  bool RequestHeld() const noexcept { return last_.Held(); }
  int WarningSeconds() const noexcept { return last_.SecondsLeft(); }
  PowerAction WarningAction() const noexcept { return last_.Action(); }
  bool QuitRequested() const noexcept { return quitRequested_; }
  bool KeepingAwake() const noexcept { return keepingAwake_; }
  // A listing, a start check or a tick's probes is out on another thread.
  bool WorkPending() const noexcept;
  // The listed rows' details are still being read, or a re-reading of the ticked rows' progress is
  // out (neither decides anything, nor holds up a command).
  bool DetailsPending() const noexcept { return work_.DescribingListing() || progress_.Pending(); }
  // Jobs whose work has not finished (abandoned or stuck ones included).
  std::size_t JobsRunning() const noexcept { return work_.Running(); }

 private:
  void OnListed(std::vector<TaskRow> rows);
  void OnFolders(const FolderListing& listing);
  void OnStartChecked(const RoundVerdict& verdict);
  void OnTicked(const RoundVerdict& verdict);
  void OnDescribed(const DetailsRound& round);
  void OnListingDescribed(const DetailsRound& batch, bool last);
  void OnLinked(const LiveAnswer& answer);
  // Before a start: true to go on (no ticked row paused or stopped, the user said Yes, or no window
  // to ask, which is told the rows instead).
  bool StartDespitePaused();
  void OnJudged(const FatesRound& round);

  bool TicksMayChange() const noexcept;
  void SetDirectory(std::wstring text);
  void StartListing();
  void RefreshDetailsIfDue() noexcept;
  // The progress was read again while watching: the estimate is reckoned from the ticked rows still
  // there.
  void ReadEstimate();
  // 最晚, at each tick: the warning opens its length before the deadline (at once when the clock has
  // gone past that), once per watch, while watching or sharing.
  void CheckDeadline();
  // The ticked rows of this watch whose files are not known to be gone.
  std::size_t UnfinishedCount() const;
  // Stops watching or sharing as 停止监控 does: the monitor, its rounds, the progress reading.
  void StopMonitor();
  // A tick's verdict on each ticked row: those newly gone wait to be judged, and those whose file is
  // there again lose their fate.
  void NoteVanishedRows(const RoundVerdict& verdict);
  // Sends the rows waiting to be judged to the evidence, unless a round of it is still out (its
  // answer sends them). Without a place to look they are simply gone, at once.
  void JudgeWaitingRows();
  // The completion's balloon, warning line and OnDone, once every ticked row has been judged.
  void FinishCompletionIfJudged();
  // One second (a share or warning tick) of the balloon's wait for the evidence.
  void BalloonWaited();
  void ShowPendingBalloon(const std::optional<CompletionOutcome>& outcome);
  void CloseWarning();
  Settings CurrentSettings() const;
  bool SaveSettings();  // false (and the error told) when they cannot be written
  void Quit();
  void Tell(MonitorNotice notice);
  void TellRows(std::vector<std::size_t> rows);
  void Publish();
  void UpdateKeepAwake();
  // At a completion: the OnDone command and what it is told, kept until the downloads' fates are in.
  void PrepareOnDone() noexcept;

  // Every call to the view goes through here. A box the user must answer (a notice, an error, a
  // question, the folder chooser) runs its own message loop, under which the timers and the jobs'
  // announcements go on: nothing is decided behind it. Ticks meanwhile are let go (the next one
  // after it carries on) and the jobs' answers wait; once the last box is closed they are announced
  // again.
  class BoxCounter final : public WatchView {
   public:
    explicit BoxCounter(WatchController& owner) noexcept : owner_(owner) {}
    RoadView* road = nullptr;
    WindowView* window = nullptr;  // none: the safe answers
    int open = 0;
    bool deliveryHeld = false;

    void RowsReplaced() override {
      if (window) window->RowsReplaced();
    }
    void RowsChanged(const std::vector<std::size_t>& rows) override { road->RowsChanged(rows); }
    void ControlsChanged(const ControlsState& controls) override { road->ControlsChanged(controls); }
    void ShowDirectory(const std::wstring& text) override {
      if (window) window->ShowDirectory(text);
    }
    void ShowMinutes(const std::wstring& text) override {
      if (window) window->ShowMinutes(text);
    }
    void Notify(const Notice& notice) override { Boxed([&] { road->Notify(notice); }); }
    void ShowError(const ErrorNotice& error) override { Boxed([&] { road->ShowError(error); }); }
    bool Ask(Question question) override { return window && Boxed([&] { return window->Ask(question); }); }
    bool AskStartWithPaused(const std::vector<std::wstring>& names, bool more) override {
      return window && Boxed([&] { return window->AskStartWithPaused(names, more); });
    }
    std::optional<std::wstring> ChooseFolder() override {
      if (!window) return std::nullopt;
      return Boxed([&] { return window->ChooseFolder(); });
    }
    void ShowCompleted(const std::wstring& minutes, PowerAction action,
                       const std::optional<CompletionOutcome>& outcome) override {
      road->ShowCompleted(minutes, action, outcome);
    }
    void ShowMain() override { road->ShowMain(); }
    void Quit() override { road->Quit(); }

   private:
    template <typename Box>
    std::invoke_result_t<Box> Boxed(Box box) {
      struct Scope {
        BoxCounter& counter;
        explicit Scope(BoxCounter& c) noexcept : counter(c) { ++counter.open; }
        ~Scope() { counter.Closed(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
      } scope(*this);
      return box();
    }
    void Closed() noexcept;

    WatchController& owner_;
  };
  bool BoxOpen() const noexcept { return boxes_.open > 0; }

  SettingsStore& settings_;
  KeepAwake& keepAwake_;
  PowerAvailability availability_;
  PathStyle paths_;
  std::function<DirectoryProposal()> proposeDirectory_;
  CommandRunner* onDone_;
  bool describes_;
  bool checksStorage_;  // the rounds identify the storage of the rows' folders
  // The storage each of the ticked rows' folders was on when watching started.
  FolderStorages storages_;

  WatchView* view_ = nullptr;  // &boxes_ while a view is attached
  BoxCounter boxes_{*this};
  std::function<void()> jobsFinished_;
  std::wstring directory_;
  std::wstring minutes_ = L"30";
  std::optional<ClockTime> latest_;  // the 最晚 control, as setting.ini and the user left it
  bool latestRejectedTold_ = false;  // a Latest that is no time is told once
  std::wstring latestRejected_;      // and kept in the file until 最晚 is set
  // CloseClient and CloseClientSeconds that are no setting, told once and kept in the file as typed
  // (the first until the check box is set).
  bool closeRejectedTold_ = false;
  std::wstring closeClientRejected_;
  std::wstring closeClientSecondsRejected_;
  // "同时监控电驴的其他临时目录", and an AllTempDirs that is no setting, told once and kept in the
  // file as typed until the check box is set.
  bool allTempDirs_ = true;
  bool allTempDirsRejectedTold_ = false;
  std::wstring allTempDirsRejected_;
  FolderListing folders_;  // what the last listing found of its folders
  TaskList tasks_;
  Monitor monitor_;
  ProgressRefresh progress_;
  LastStep last_;
  FinishEstimate estimate_;
  unsigned estimateNews_ = 0;
  bool keepingAwake_ = false;
  bool quitRequested_ = false;
  bool sessionEnded_ = false;
  bool fallbackTold_ = false;  // the notice that a stored action fell back to 关机 comes once
  std::chrono::milliseconds linkInterval_;
  bool windowShown_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastLinkQuestion_;
  LinkStatus link_ = LinkStatus::None;
  LiveAnswer lastLive_;  // carried into a new listing's rows
  // The completion balloon waits a few share ticks for what became of the downloads: the minutes it
  // tells, and the ticks waited so far.
  std::optional<std::wstring> balloonMinutes_;
  int balloonWaited_ = 0;
  // What became of the downloads of the last completion, for the warning; none until it is known.
  std::optional<CompletionOutcome> outcome_;
  // The ticked rows of this watch (the last one, once it is over) whose files went away, by place.
  // Each is judged once, off the window's thread, one round of evidence out at a time.
  struct VanishedRow {
    enum class Step { Waiting, Asked, Judged };
    std::wstring path;
    TaskState before = TaskState::Unknown;  // what the row said before its fate was shown
    Step step = Step::Waiting;
    VanishedDownload download;  // what its details said when it went
    DownloadFate fate = DownloadFate::Unknown;
    bool evidence = false;  // judged from places the client's configuration named
  };
  static VanishedRow VanishedFrom(const TaskRow& row);
  std::map<std::size_t, VanishedRow> vanished_;
  bool judging_ = false;  // a round of evidence is out
  // The ticked rows of the last completion while its outcome waits for their judgements.
  std::optional<std::vector<std::size_t>> completion_;
  WindowWork work_;  // last: it goes first, and with it every answer not yet delivered
};

}  // namespace hx
