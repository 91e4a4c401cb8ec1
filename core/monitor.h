// The monitor: idle, watching or sharing; the once-a-second completion test, the status line and the
// sharing countdown. The main window only carries what this class decides to its controls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_probe.h"
#include "core/power.h"
#include "core/task_list.h"

namespace hx {

enum class MonitorState { Idle, Watching, Sharing };

// Information dialogs a command or tick asks the window to show.
enum class Notice { None, NoTasks, NothingTicked };

// The controls' side of the monitor state:
//   idle:     watch timer off, share timer off, "开始监控", inputs enabled
//   watching: watch timer on,  share timer off, "停止监控", inputs disabled
//   sharing:  watch timer off, share timer on,  "停止监控", inputs disabled
// "Inputs" are the task list, the minutes box, Refresh and Browse.
struct MonitorView {
  bool watchTimerOn = false;   // Timer1
  bool shareTimerOn = false;   // tmr1
  const wchar_t* startStopCaption = nullptr;  // BitBtn3
  bool inputsEnabled = true;   // lv1, edt1, BitBtn2, BitBtn1
  const std::wstring* status = nullptr;       // lbl3
};

// Seconds of sharing for the minutes text: a decimal integer with an optional sign, times 60.
// Throws AppError "'<text>' is not a valid integer value" for anything else, including minutes whose
// seconds do not fit a signed 32-bit integer.
std::int32_t ShareSecondsFromText(std::wstring_view minutesText);

// True when no ticked row's file is still there. A ticked path naming a directory counts as gone; a
// file counts as gone only when it is definitely absent from a directory that can still be reached.
// One probe per ticked row (plus at most one per directory whose files were not found); unticked rows
// are never probed; every row is visited.
bool AllTasksGone(const TaskList& tasks, FileProbe& probe);

// "下载已完成,进入共享：<minutes>分钟后关机！" and "进入共享：<minutes>分钟后关机！", the end naming the
// action ("…分钟后睡眠！").
std::wstring CompletedBalloonText(std::wstring_view minutesText, PowerAction action = PowerAction::PowerOff);
std::wstring SharingStatusText(std::wstring_view minutesText, PowerAction action = PowerAction::PowerOff);

class Monitor {
 public:
  MonitorState State() const noexcept;
  MonitorView View() const noexcept;
  std::int32_t ShareSecondsLeft() const noexcept { return shareSecondsLeft_; }
  const std::wstring& Status() const noexcept { return status_; }
  // Refresh and Browse may change the rows only while idle: a new list under a running monitor would
  // count its unticked rows as finished downloads.
  bool RowsMayChange() const noexcept { return State() == MonitorState::Idle; }
  // While watching or sharing (and while the warning counts down) the computer must not fall asleep.
  bool SystemRequired() const noexcept { return State() != MonitorState::Idle; }

  // What happens when sharing is over; named by the balloon and the status line. It may change only
  // while the inputs are enabled (the choice is disabled while watching or sharing, like the minutes
  // box); false when it was not taken.
  PowerAction Action() const noexcept { return action_; }
  bool SetAction(PowerAction action) noexcept;

  // Start/stop (BitBtn3Click). Throws AppError for a bad minutes text; nothing changes then.
  Notice StartStop(std::wstring_view minutesText, const TaskList& tasks);

  struct WatchTickResult {
    Notice notice = Notice::None;
    bool completed = false;      // show the completion balloon
    std::wstring balloonTitle;   // "Harlomyx"
    std::wstring balloonText;
  };
  // Monitor tick (Timer1Timer). The activity indicator step runs even when the tick throws.
  WatchTickResult WatchTick(std::wstring_view minutesText, const TaskList& tasks, FileProbe& probe);

  struct ShareTickResult {
    bool showWarning = false;    // the countdown ran out: show the warning window (ShutDown)
    Notice notice = Notice::None;
  };
  // Sharing tick (tmr1Timer). When the countdown has run out this already did ShutDown's part of the
  // work (status emptied, Start/stop run, share timer off); the window then shows the warning window.
  ShareTickResult ShareTick(std::wstring_view minutesText, const TaskList& tasks);

 private:
  void AdvanceActivity();

  bool watchTimer_ = false;
  bool shareTimer_ = false;
  bool stopCaption_ = false;
  std::int32_t shareSecondsLeft_ = 0;
  std::wstring status_;
  PowerAction action_ = PowerAction::PowerOff;
};

}  // namespace hx
