#include "core/warning_countdown.h"

#include <algorithm>

#include "core/power_action.h"

namespace hx {

WarningCountdown::WarningCountdown(int startSeconds) noexcept
    : startSeconds_(std::clamp(startSeconds, 0, kMaxStartSeconds)), secondsLeft_(startSeconds_) {}

std::wstring WarningCountdown::Label() const { return std::to_wstring(secondsLeft_); }

void WarningCountdown::Show(PowerAction action) noexcept {
  if (counting_) return;
  action_ = action;
  // A hidden window always starts from the full count.
  secondsLeft_ = startSeconds_;
  counting_ = true;
}

WarningCountdown::TickResult WarningCountdown::Tick(const std::function<PowerOutcome()>& request) {
  if (!counting_) return TickResult::Counted;
  if (secondsLeft_ > 0) {
    --secondsLeft_;
    return TickResult::Counted;
  }
  const PowerOutcome outcome = request ? request() : PowerOutcome::Failed(L"no power control");
  switch (DecideAfterRequest(action_, outcome.kind)) {
    case AfterRequest::StayAndAskAgain:
      // Accepted: the system goes down, and should it not, the next tick asks again. Refused
      // (Windows turns ExitWindowsEx down without the privilege): asked again each second, as the
      // user still sees "0".
      return TickResult::PowerRequested;
    case AfterRequest::CloseAndShowMain:
      counting_ = false;
      return TickResult::Resumed;
    case AfterRequest::ReportFailure:
      break;
  }
  // One failure, one message: no further attempt until the window is shown again.
  counting_ = false;
  return TickResult::PowerFailed;
}

void WarningCountdown::Close() noexcept {
  counting_ = false;
  secondsLeft_ = startSeconds_;
}

}  // namespace hx
