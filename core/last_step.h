// The end of the road: the warning's countdown, 最晚 (the deadline that opens it while the downloads
// still run), the hold at "0" for OnDone and for the download client's close, and the power request.
// The controller composes it: it says when a watch starts and ends, when the warning opens, and acts
// on what each tick of the warning came to; the warning's window is drawn from here.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/client_closer.h"
#include "core/command_runner.h"
#include "core/deadline.h"
#include "core/power.h"
#include "core/settings_store.h"
#include "core/vanished_evidence.h"
#include "core/warning_countdown.h"
#include "core/watch_view.h"

namespace hx {

// A runner's command that still says it runs this long after it was started is no longer waited
// for: the runners stop theirs after a minute and two seconds' grace, so this is only reached when a
// command could not be stopped at all.
inline constexpr int kOnDoneHoldSeconds = 70;

class LastStep {
 public:
  struct Services {
    PowerControl& power;
    WallClock& clock;
    // Runs OnDone; none: nothing runs.
    CommandRunner* onDone = nullptr;
    // Closes the download client before a power-off or restart; none: the client is left as it is.
    ClientCloser* closer = nullptr;
    int warningSeconds = WarningCountdown::kStartSeconds;
    // A refused request is told as a failure and not asked again (no one at a server sees "0").
    bool refusalIsFinal = false;
    int onDoneHoldSeconds = kOnDoneHoldSeconds;
  };

  explicit LastStep(Services services);
  LastStep(const LastStep&) = delete;
  LastStep& operator=(const LastStep&) = delete;
  ~LastStep();  // a close under way is given up

  // The warning's window; none: nothing is drawn. It must outlive the calls to it.
  void Attach(WarningView* view) noexcept { view_ = view; }

  // ---- the client's close, as setting.ini and the user leave it ----
  // The check box is read when the warning opens: a close under way is not cut short by it.
  void SetCloseClient(bool close) noexcept { closeClient_ = close; }
  bool CloseClient() const noexcept { return closeClient_; }
  void SetCloseClientSeconds(int seconds) noexcept { closeClientSeconds_ = seconds; }
  int CloseClientSeconds() const noexcept { return closeClientSeconds_; }
  ClientClose ClientCloseState() const noexcept { return clientClose_; }

  // ---- 最晚 ----
  // A watch started: 最晚 becomes an instant (today while that time is still ahead, else tomorrow).
  void ArmDeadline(std::optional<ClockTime> latest);
  // The watch ended: its deadline goes with it.
  void DropDeadline() noexcept { deadline_.reset(); }
  // At each watching or sharing tick: true, once per watch, when the warning is due because of 最晚
  // (its length before the deadline, at once when the clock has gone past that). Not while the
  // warning already counts.
  bool DeadlineDue();
  // This watch's deadline as the status line shows it, until it has opened the warning.
  std::optional<DeadlineShown> Deadline() const;
  // Its instant, as long as it is armed.
  std::optional<WallTime> DeadlineAt() const noexcept {
    return deadline_ ? std::optional<WallTime>(deadline_->at) : std::nullopt;
  }
  int WarningSeconds() const noexcept { return warning_.StartSeconds(); }

  // ---- the warning ----
  // The sharing is over: the warning opens counting towards `action` (or comes to the front; the
  // action it counts towards stays). Under 最晚's warning the downloads are now done.
  void OpenWarning(PowerAction action, const std::optional<CompletionOutcome>& outcome);
  // 最晚 came first, `unfinished` ticked downloads not done (0: while sharing).
  void OpenDeadlineWarning(PowerAction action, std::size_t unfinished, const std::optional<CompletionOutcome>& outcome);
  // What became of the downloads, known only after the warning opened.
  void TellOutcome(const CompletionOutcome& outcome);
  // 取消, a new watch, a failed request: the warning closes and what it waits for is given up.
  void Close();
  // The program ends: the client's close is given up (the warning is left to go with the program).
  void AbandonClose() noexcept;

  bool Counting() const noexcept { return warning_.Counting(); }
  int SecondsLeft() const noexcept { return warning_.SecondsLeft(); }
  PowerAction Action() const noexcept { return warning_.Action(); }
  // The warning that counts was opened by 最晚: the watch goes on under it until the request.
  bool ForDeadline() const noexcept { return deadlineWarning_.has_value(); }
  // At "0", the request waits for OnDone or for the client's close.
  bool Held() const noexcept { return held_; }
  // The keep-awake lock is wanted for the warning: from the moment a sleep is asked for it goes.
  bool HoldsAwake() const noexcept { return warning_.Counting() && !keepAwakeReleased_; }

  enum class Step {
    Counted,    // a second down, or "0" while the request waits or was made
    Failed,     // the request could not be made: the failure is to be told, over the warning, which
                // then closes; it counts no more
    Resumed,    // awake again after a sleep: the warning closes and the main window comes back
  };
  // The warning's timer, once a second, while it counts. `beforeRequest` runs just before each
  // request, after the keep-awake lock is let go when the action needs that (the controller ends
  // the watch that 最晚 cut short there, and updates the lock).
  Step Tick(const std::function<void()>& beforeRequest);

  // ---- OnDone ----
  // Every watched download is gone: the command waits for the downloads' fates, with their names
  // and folder; a command still waiting from an earlier completion runs first.
  void PrepareOnDone(std::wstring command, std::vector<std::wstring> names, std::wstring directory, PowerAction action);
  // Runs the waiting command, once: with the fates (one per name, in order), or without them.
  void RunOnDone(const std::vector<DownloadFate>* fates) noexcept;
  // The program ends: a command that has not started is not started now (it would be stopped at
  // once).
  void DropOnDone() noexcept { pendingDone_.reset(); }
  bool OnDoneWaiting() const noexcept { return pendingDone_.has_value(); }

 private:
  void Show(const std::optional<CompletionOutcome>& outcome);
  // At "0": true while the request must wait. The client is asked once per warning.
  bool Hold();
  bool HoldForClient();

  PowerControl& power_;
  WallClock& clock_;
  CommandRunner* onDone_;
  ClientCloser* closer_;
  bool refusalIsFinal_;
  int onDoneHoldSeconds_;
  WarningView* view_ = nullptr;
  WarningCountdown warning_;
  bool keepAwakeReleased_ = false;  // a sleep was asked for: the lock was let go first
  bool held_ = false;

  struct ArmedDeadline {
    ClockTime time;
    WallTime at;
    bool tomorrow = false;  // said of the day the last tick saw
  };
  std::optional<ArmedDeadline> deadline_;
  // The warning that counts was opened by the deadline, with this many downloads unfinished.
  std::optional<std::size_t> deadlineWarning_;

  bool closeClient_ = true;  // the check box
  int closeClientSeconds_ = kDefaultCloseClientSeconds;
  bool closeThisWarning_ = true;  // the check box as it was when the warning opened
  bool closeAsked_ = false;       // this warning's close was asked for (or not needed)
  bool closing_ = false;          // and is waited for
  int closeWaited_ = 0;           // seconds waited so far
  ClientClose clientClose_ = ClientClose::None;

  struct PendingDone {
    std::wstring command;
    std::vector<std::wstring> names;
    std::wstring directory;
    PowerAction action = PowerAction::PowerOff;
  };
  std::optional<PendingDone> pendingDone_;
  int onDoneWaited_ = 0;  // seconds at "0" waited for a command that still runs
};

}  // namespace hx
