// The 30-second countdown of the warning window before the power-off request.
#pragma once

#include <functional>
#include <string>

#include "core/power.h"

namespace hx {

class WarningCountdown {
 public:
  static constexpr int kStartSeconds = 30;

  bool Counting() const noexcept { return counting_; }  // the window's timer is on
  int SecondsLeft() const noexcept { return secondsLeft_; }
  std::wstring Label() const;  // decimal text of SecondsLeft()

  // FormShow: start counting; showing again while counting starts no second countdown.
  void Show() noexcept;

  enum class TickResult {
    Counted,         // the label went one down
    PowerRequested,  // the request was made and accepted or refused: stay at "0", ask again next tick
    PowerFailed,     // the request could not be made: show the failure once, then close; counting
                     // already stopped
  };
  // Timer1Timer. Does nothing (returns Counted) when not counting. `request` makes the power request
  // (called on the tick after "0" and on every tick after that until the window closes).
  TickResult Tick(const std::function<PowerOutcome()>& request);

  // BitBtn1Click / FormClose: back to 30, stopped.
  void Close() noexcept;

 private:
  bool counting_ = false;
  int secondsLeft_ = kStartSeconds;
};

}  // namespace hx
