// The monitor: idle, watching or sharing; the once-a-second completion test, the status line and the
// sharing countdown. The main window only carries what this class decides to its controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/completion_rule.h"
#include "core/file_probe.h"
#include "core/path_style.h"
#include "core/probe_round.h"
#include "core/power.h"
#include "core/task_list.h"

namespace hx {

enum class MonitorState { Idle, Watching, Sharing };

// Why a start did not happen (an information box), or None.
enum class MonitorNotice {
  None,
  NoTasks,
  NothingTicked,
  MissingAtStart,  // ticked rows whose files are not there: Monitor::MissingAtStart()
};

// The status line under the list: the sharing message, then the activity indicator.
struct StatusLine {
  std::optional<std::wstring> sharingMinutes;  // sharing: "进入共享：<minutes>分钟后关机！"
  PowerAction action = PowerAction::PowerOff;  // the action the sharing message names
  int activity = 0;                            // ">" characters after it
  // Watching, and the last tick found the download folder on other storage than at the start, or
  // could not examine it: "下载目录所在的磁盘或共享无法访问…", before the activity indicator.
  bool storageLost = false;
  bool operator==(const StatusLine&) const = default;
};

// The controls' side of the monitor state:
//   idle:     watch timer off, share timer off, "开始监控", inputs enabled
//   watching: watch timer on,  share timer off, "停止监控", inputs disabled
//   sharing:  watch timer off, share timer on,  "停止监控", inputs disabled
// "Inputs" are the task list, the minutes box, Refresh and Browse.
struct MonitorView {
  bool watchTimerOn = false;   // the once-a-second look at the ticked files
  bool shareTimerOn = false;   // the once-a-second sharing countdown
  bool stopCaption = false;    // the start/stop button reads "停止监控"
  bool inputsEnabled = true;   // the task list, the minutes box, Refresh and Browse
};

// Seconds of sharing for the minutes text: a decimal integer with an optional sign, times 60. Nothing
// for anything else, including minutes whose seconds do not fit a signed 32-bit integer; a command
// given such a text ends with NotAnIntegerText(text) as its error.
std::optional<std::int32_t> ShareSecondsFromText(std::wstring_view minutesText);

// The sharing minutes, read once at the start/stop click: the text as the user typed it (the balloon
// and the status line show it so, "+030" included) and its seconds.
struct ShareMinutes {
  std::wstring text;
  std::int32_t seconds = 0;
  bool operator==(const ShareMinutes&) const = default;
};
// Nothing for a text ShareSecondsFromText refuses.
std::optional<ShareMinutes> ShareMinutesFromText(std::wstring_view minutesText);

// True when no ticked row's file is still there. A ticked path naming a directory counts as gone; a
// file counts as gone only when it is definitely absent from a directory that can still be reached.
// One probe per ticked row (plus at most one per directory whose files were not found); unticked rows
// are never probed; every row is visited.
// `paths` tells how the rows' paths name their directory.
bool AllTasksGone(const TaskList& tasks, FileProbe& probe, PathStyle paths = PathStyle::Windows);

// The captions of the ticked rows that a monitor tick would count as gone right now (same probes, same
// rules as AllTasksGone), in the list's order.
std::vector<std::wstring> TickedRowsGone(const TaskList& tasks, FileProbe& probe,
                                         PathStyle paths = PathStyle::Windows);

// What the rules make of each ticked row right now (same probes, same rules as AllTasksGone), in the
// list's order: a row counts as gone exactly when its evidence is Gone.
std::vector<RowEvidence> TickedRowsEvidence(const TaskList& tasks, FileProbe& probe,
                                            PathStyle paths = PathStyle::Windows);

// The start refusal for rows whose files are not there: the first few names, then "…".
std::wstring MissingAtStartText(const std::vector<std::wstring>& captions);
// The names it shows: one a line, the first few, then "…".
std::wstring MissingNamesText(const std::vector<std::wstring>& captions);

// "下载已完成,进入共享：<minutes>分钟后关机！" and "进入共享：<minutes>分钟后关机！", the end naming the
// action ("…分钟后睡眠！").
std::wstring CompletedBalloonText(std::wstring_view minutesText, PowerAction action = PowerAction::PowerOff);
std::wstring SharingStatusText(std::wstring_view minutesText, PowerAction action = PowerAction::PowerOff);
// The status line in words: the sharing message (when sharing), then the activity indicator.
std::wstring StatusText(const StatusLine& status);

class Monitor {
 public:
  MonitorState State() const noexcept;
  MonitorView View() const noexcept;
  std::int32_t ShareSecondsLeft() const noexcept { return shareSecondsLeft_; }
  const StatusLine& Status() const noexcept { return status_; }
  // Refresh and Browse may change the rows, and the user the ticks, only while idle and while no start
  // check is out: a new list under a running monitor would count its unticked rows as finished
  // downloads, and a start check must decide on the rows it looked at.
  bool RowsMayChange() const noexcept { return State() == MonitorState::Idle && !StartPending(); }
  // While watching or sharing (and while the warning counts down) the computer must not fall asleep.
  bool SystemRequired() const noexcept { return State() != MonitorState::Idle; }
  // The minutes of the last start/stop click: the countdown's length and the text it is shown with.
  const ShareMinutes& Minutes() const noexcept { return minutes_; }
  // A start check is out (its probes run off the window's thread).
  bool StartPending() const noexcept { return roundOut_ == RoundKind::StartCheck; }
  // A tick's probe round is out; the next tick waits for it.
  bool TickPending() const noexcept { return roundOut_ == RoundKind::Tick; }
  // The captions named by the last MissingAtStart notice.
  const std::vector<std::wstring>& MissingAtStart() const noexcept { return missingAtStart_; }

  // Start/stop (the start/stop button's click), in two halves. The first half takes the minutes (the text
  // parsed here, once: for a bad text it ends with `error` and nothing changes; the ticks go by what it
  // took), turns the share timer off, refuses without rows or ticks, and stops at once when the caption
  // reads "停止监控". Starting needs the ticked files looked at first:
  // `startCheck` then holds the probe round to run off the window's thread, and FinishStart decides.
  // Every Start/stop makes the round that is out stale: its answer must never be given to the monitor
  // (the caller abandons it), and a late one decides nothing all the same.
  struct StartStopStep {
    MonitorNotice notice = MonitorNotice::None;
    // Wrong input the window shows by its default error display ("'<text>' is not a valid integer
    // value"); empty when there is none.
    std::wstring error;
    std::optional<ProbeRound> startCheck;
  };
  StartStopStep BeginStartStop(std::wstring_view minutesText, const TaskList& tasks);
  StartStopStep BeginStartStop(const ShareMinutes& minutes, const TaskList& tasks);
  // The start check's verdict: a ticked row whose file is not there would count as a finished download
  // on the first tick, so starting is refused (MissingAtStart) and the caption stays "开始监控";
  // otherwise watching starts. Without a start check out, or with an incomplete one, nothing is
  // decided (None, still idle).
  MonitorNotice FinishStart(const TaskList& tasks, const RoundVerdict& verdict);
  // Both halves at once, the start check probing through `probe` (`startCheck` is then empty).
  StartStopStep StartStop(std::wstring_view minutesText, const TaskList& tasks, FileProbe& probe);
  StartStopStep StartStop(const ShareMinutes& minutes, const TaskList& tasks, FileProbe& probe);
  // What happens when sharing is over; named by the balloon and the status line. It may change only
  // while the inputs are enabled (the choice is disabled while watching or sharing, like the minutes
  // box); false when it was not taken.
  PowerAction Action() const noexcept { return action_; }
  bool SetAction(PowerAction action) noexcept;

  struct WatchTickResult {
    MonitorNotice notice = MonitorNotice::None;
    bool completed = false;      // show the completion balloon
  };
  // Monitor tick (the watch timer's tick), in two halves. The first half decides nothing while not watching and
  // begins no second round while one is out (the tick waits for it). Without rows it runs Start/stop
  // with the minutes it was started with (its notice here) and moves the activity indicator. Otherwise
  // `round` holds the probes to run off the window's thread.
  struct WatchTickStep {
    MonitorNotice notice = MonitorNotice::None;
    std::optional<ProbeRound> round;
  };
  WatchTickStep BeginWatchTick(const TaskList& tasks);
  // The round's verdict: completion when the round is complete and no ticked file is there any more,
  // then the activity indicator. Without a tick's round out (stopped, or started again since)
  // nothing is decided and the status line stays as it is.
  WatchTickResult FinishWatchTick(const TaskList& tasks, const RoundVerdict& verdict);
  // Both halves at once, probing through `probe`.
  WatchTickResult WatchTick(const TaskList& tasks, FileProbe& probe);

  struct ShareTickResult {
    bool showWarning = false;    // the countdown ran out: show the warning window (ShutDown)
    MonitorNotice notice = MonitorNotice::None;
  };
  // Sharing tick (the share timer's tick). When the countdown has run out this already did ShutDown's part of the
  // work (status emptied, Start/stop run with the minutes it was started with, share timer off); the
  // window then shows the warning window.
  ShareTickResult ShareTick(const TaskList& tasks);

 private:
  enum class RoundKind { None, StartCheck, Tick };

  // Start/stop with the minutes taken at the last click.
  StartStopStep StartOrStop(const TaskList& tasks);
  void AdvanceActivity();

  RoundKind roundOut_ = RoundKind::None;  // the probe round that is out: a start check or a tick's
  std::vector<std::wstring> missingAtStart_;
  bool watchTimer_ = false;
  bool shareTimer_ = false;
  bool stopCaption_ = false;
  ShareMinutes minutes_;
  std::int32_t shareSecondsLeft_ = 0;
  StatusLine status_;
  PowerAction action_ = PowerAction::PowerOff;
};

}  // namespace hx
