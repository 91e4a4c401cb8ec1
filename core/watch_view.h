// What the controller tells a front end, and the little it asks of it. Everything here is data: the
// front end words each notice as a whole sentence in its own language and draws what it is told.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/deadline.h"
#include "core/finish_estimate.h"
#include "core/live_link.h"
#include "core/monitor.h"
#include "core/power.h"
#include "core/power_action.h"

namespace hx {

// Watching or sharing towards 最晚: its time, and whether that is tomorrow ("最晚 明天 07:30").
struct DeadlineShown {
  ClockTime time;
  bool tomorrow = false;
  bool operator==(const DeadlineShown&) const = default;
};

// The download client's close between the warning's "0" and the action.
enum class ClientClose {
  None,             // not (yet) asked: no warning at "0", or a sleep, or the close is off
  Closing,          // "正在关闭电驴…": asked, waiting for its end
  Closed,           // it ended; the action follows
  NoClient,         // no running client to close
  NotAsked,         // the asking failed; the action follows
  NotClosedInTime,  // still running after CloseClientSeconds; the action follows
  Refused,          // it turned the end down; the action follows at once
  Denied,           // found, but the system would not let it be asked (run as administrator?)
};

// The client is still running as the action goes ahead: what it has not saved may be lost, and the
// tray says so once.
constexpr bool ClientLeftRunning(ClientClose close) noexcept {
  return close == ClientClose::NotClosedInTime || close == ClientClose::Refused || close == ClientClose::Denied;
}

// What the main window's controls show:
//   idle:     watch timer off, share timer off, "开始监控", inputs enabled
//   watching: watch timer on,  share timer off, "停止监控", inputs disabled
//   sharing:  watch timer off, share timer on,  "停止监控", inputs disabled
// "Inputs" are the task list, the minutes box, Refresh, Browse and the choice of action.
struct ControlsState {
  MonitorState state = MonitorState::Idle;
  bool watchTimer = false;  // the once-a-second look at the ticked files
  bool shareTimer = false;  // the once-a-second sharing countdown
  bool stopCaption = false; // the start/stop button reads "停止监控"
  bool inputsEnabled = true;
  // The rows may be ticked now (idle, and no listing or start check is out).
  bool ticksMayChange = true;
  PowerAction action = PowerAction::PowerOff;  // the choice, and the words after the minutes box
  StatusLine status;
  LinkStatus link = LinkStatus::None;  // the live link to the client, for one quiet line
  std::optional<ClockTime> latest;  // the 最晚 control: its time, none when unticked (an input)
  // This watch's deadline, while watching or sharing and until it has started the warning.
  std::optional<DeadlineShown> deadline;
  bool closeClient = true;  // "关机前先关闭电驴（保存下载进度）" (an input)
  ClientClose clientClose = ClientClose::None;  // while the warning waits at "0"
  // When the downloads will be done and the action come, while watching or sharing.
  std::optional<EstimateShown> estimate;
  // Counts up each time the estimate is news (FinishEstimate::TakeNews), for a log to tell it.
  unsigned estimateNews = 0;
  // "同时监控电驴的其他临时目录（N 个）" (an input): shown only when the last listing's folder is one
  // of the client's temporary folders and it has `otherTempDirs` others.
  bool allTempDirs = true;
  std::size_t otherTempDirs = 0;
  // The folders the last listing could not read (their downloads are missing from the list).
  std::vector<std::wstring> unreadableFolders;
  bool operator==(const ControlsState&) const = default;
};

// An information box.
struct Notice {
  enum class Kind {
    FirstUse,         // no directory yet: the user is asked to choose one
    NoTasks,          // Start without rows
    NothingTicked,    // Start without a ticked row
    MissingAtStart,   // `names`: ticked rows whose files are not there
    ActionFallsBack,  // `action` cannot be done here (`reason`); the program powers off instead
    ActionFailed,     // the request for `action` could not be made
    // `names`: a Latest in setting.ini that is no time of day, as it stands there; it is ignored
    BadLatest,
    // `names`: a CloseClient in setting.ini that is neither 0 nor 1; the client is closed
    BadCloseClient,
    // `names`: a CloseClientSeconds in setting.ini that is no number of seconds from 1 to 3600; the
    // close is waited for 60 seconds
    BadCloseClientSeconds,
    // `names`: an AllTempDirs in setting.ini that is neither 0 nor 1; the other folders are watched
    BadAllTempDirs,
    // `names`: every ticked row that is paused or stopped, at a start with no window to ask
    // (Question::StartWithPaused): the watch starts and waits for them all the same
    StartsWithPaused,
  };
  Kind kind = Kind::NoTasks;
  std::vector<std::wstring> names;
  PowerAction action = PowerAction::PowerOff;
  Unavailable reason = Unavailable::No;
  bool operator==(const Notice&) const = default;
};

// An error under the default error display (the error icon, the program's title).
struct ErrorNotice {
  enum class Kind {
    NotAnInteger,   // `value`: the minutes text
    UnableToWrite,  // `value`: the settings file
  };
  Kind kind = Kind::NotAnInteger;
  std::wstring value;
  bool operator==(const ErrorNotice&) const = default;
};

// Yes/No questions; No is the safe answer.
enum class Question {
  ExitWhileWatching,  // "正在监控任务，是否继续退出？"
  ExitWithoutSaving,  // after UnableToWrite on exit
  StartWithPaused,    // 开始监控 with ticked rows paused or stopped: they will never finish alone
};

// How many names a question or notice lists before "…".
inline constexpr std::size_t kNamesShown = 3;
// What became of the ticked downloads, when the client's configuration told where to look.
struct CompletionOutcome {
  std::size_t finished = 0;   // found in an incoming folder
  std::size_t cancelled = 0;  // listed as cancelled
  std::size_t vanished = 0;   // nothing tells
  bool operator==(const CompletionOutcome&) const = default;
};

// What every front end shows, the headless watcher's log included: the controls' state and the
// rows' changes, the notices, the completion and the end.
class RoadView {
 public:
  virtual ~RoadView() = default;

  // These rows' ticks or details changed.
  virtual void RowsChanged(const std::vector<std::size_t>& rows) = 0;
  virtual void ControlsChanged(const ControlsState& controls) = 0;

  virtual void Notify(const Notice& notice) = 0;
  virtual void ShowError(const ErrorNotice& error) = 0;
  // The downloads are done: the balloon that sharing has begun ("下载已完成,进入共享：…"), with what
  // became of them when that is known ("3 个任务已完成，1 个已取消").
  virtual void ShowCompleted(const std::wstring& minutes, PowerAction action,
                             const std::optional<CompletionOutcome>& outcome) = 0;

  // Awake again after a sleep: the main window comes back, idle.
  virtual void ShowMain() = 0;
  // Exit was decided: the tray icon goes and the program ends.
  virtual void Quit() = 0;
};

// What only a window shows: the whole list, the boxes the user types into, the questions and the
// folder chooser. Without one, every question has its safe answer (No; no folder).
class WindowView {
 public:
  virtual ~WindowView() = default;

  // The whole list changed: draw the controller's rows again.
  virtual void RowsReplaced() = 0;
  virtual void ShowDirectory(const std::wstring& text) = 0;
  virtual void ShowMinutes(const std::wstring& text) = 0;
  virtual bool Ask(Question question) = 0;
  // Question::StartWithPaused, naming the ticked rows that are paused or stopped (the first
  // kNamesShown of them in `names`, `more` when there are others). A view that does not name them
  // asks the plain question.
  virtual bool AskStartWithPaused(const std::vector<std::wstring>& names, bool more) {
    static_cast<void>(names);
    static_cast<void>(more);
    return Ask(Question::StartWithPaused);
  }
  // The folder the user chose, or nullopt when cancelled.
  virtual std::optional<std::wstring> ChooseFolder() = 0;
};

// The warning before the action: a window of its own, or the log's lines.
class WarningView {
 public:
  virtual ~WarningView() = default;

  // Shown (or brought to the front) counting towards `action`, its timer on, with what became of
  // the downloads under its text when that is known. `unfinished`: 最晚 came
  // first and started it, this many ticked downloads not finished ("已到最晚时间，3 个下载尚未完成");
  // 0 when it came while sharing (the downloads are done, the sharing is cut short).
  virtual void ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome,
                           std::optional<std::size_t> unfinished) = 0;
  virtual void ShowWarningSeconds(int secondsLeft) = 0;
  // Hidden, its timer off, back at the full count.
  virtual void CloseWarning(int secondsLeft) = 0;
  // What became of the downloads, known only after the warning opened.
  virtual void ShowWarningOutcome(const CompletionOutcome& outcome) = 0;
};

// A windowed front end shows both.
class WatchView : public RoadView, public WindowView {};

}  // namespace hx
