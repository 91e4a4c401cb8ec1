// The countdown of the warning window before the power request for the chosen action: 30 seconds,
// unless the program is told another length (the server watcher's --warning).
#pragma once

#include <functional>
#include <string>

#include "core/power.h"

namespace hx {

class WarningCountdown {
 public:
  static constexpr int kStartSeconds = 30;
  static constexpr int kMaxStartSeconds = 24 * 60 * 60;

  // `startSeconds` is clamped to 0..kMaxStartSeconds.
  explicit WarningCountdown(int startSeconds = kStartSeconds) noexcept;
  int StartSeconds() const noexcept { return startSeconds_; }

  bool Counting() const noexcept { return counting_; }  // the window's timer is on
  int SecondsLeft() const noexcept { return secondsLeft_; }
  std::wstring Label() const;  // decimal text of SecondsLeft()

  // The action the countdown ends in (the one it was last shown for).
  PowerAction Action() const noexcept { return action_; }

  // The window shown: start counting towards `action`; showing again while counting starts no second
  // countdown and keeps the action it counts towards.
  void Show(PowerAction action = PowerAction::PowerOff) noexcept;

  enum class TickResult {
    Counted,         // the label went one down
    PowerRequested,  // the request was made and accepted or refused: stay at "0", ask again next tick
    PowerFailed,     // the request could not be made (or a sleep was refused): show the action's
                     // failure once, then close; counting already stopped
    Resumed,         // the computer slept and is awake again: close, show the main window; counting
                     // already stopped
  };
  // The window's timer, once a second. Does nothing (returns Counted) when not counting. `request` makes the power request
  // (called on the tick after "0" and on every tick after that until the window closes).
  TickResult Tick(const std::function<PowerOutcome()>& request);

  // 取消 or the window closed: back to the full count, stopped.
  void Close() noexcept;

 private:
  int startSeconds_;
  bool counting_ = false;
  PowerAction action_ = PowerAction::PowerOff;
  int secondsLeft_;
};

}  // namespace hx
