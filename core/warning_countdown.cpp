#include "core/warning_countdown.h"

namespace hx {

std::wstring WarningCountdown::Label() const { return std::to_wstring(secondsLeft_); }

void WarningCountdown::Show() noexcept {
  if (counting_) return;
  // A hidden window always starts from the full 30 seconds.
  secondsLeft_ = kStartSeconds;
  counting_ = true;
}

WarningCountdown::TickResult WarningCountdown::Tick(const std::function<bool()>& powerOff) {
  if (!counting_) return TickResult::Counted;
  if (secondsLeft_ > 0) {
    --secondsLeft_;
    return TickResult::Counted;
  }
  if (powerOff && powerOff()) return TickResult::PowerOffRequested;
  // One failure, one message: no further attempt until the window is shown again.
  counting_ = false;
  return TickResult::PowerOffFailed;
}

void WarningCountdown::Close() noexcept {
  counting_ = false;
  secondsLeft_ = kStartSeconds;
}

}  // namespace hx
