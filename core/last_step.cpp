#include "core/last_step.h"

#include <utility>

#include "core/power_action.h"

namespace hx {

LastStep::LastStep(Services services)
    : power_(services.power),
      clock_(services.clock),
      onDone_(services.onDone),
      closer_(services.closer),
      refusalIsFinal_(services.refusalIsFinal),
      onDoneHoldSeconds_(services.onDoneHoldSeconds),
      warning_(services.warningSeconds) {}

LastStep::~LastStep() { AbandonClose(); }

// ---- 最晚 ----

void LastStep::ArmDeadline(std::optional<ClockTime> latest) {
  deadline_.reset();
  if (!latest) return;
  const DeadlineInstant next = clock_.Next(clock_.Now(), *latest);
  deadline_ = ArmedDeadline{*latest, next.at, next.tomorrow};
}

bool LastStep::DeadlineDue() {
  if (!deadline_) return false;
  const WallTime now = clock_.Now();
  // The warning's seconds end at the deadline. A clock set forward past that, or a night asleep,
  // opens it at once, for its whole length; a clock set back only waits longer.
  if (now < deadline_->at - std::chrono::seconds(warning_.StartSeconds())) {
    // After midnight tomorrow's deadline is today's.
    if (const DeadlineInstant next = clock_.Next(now, deadline_->time); next.at == deadline_->at) {
      deadline_->tomorrow = next.tomorrow;
    }
    return false;
  }
  deadline_.reset();  // once per watch: 取消 goes back to the watch without a deadline
  return !warning_.Counting();
}

std::optional<DeadlineShown> LastStep::Deadline() const {
  if (!deadline_) return std::nullopt;
  return DeadlineShown{deadline_->time, deadline_->tomorrow};
}

// ---- the warning ----

void LastStep::OpenWarning(PowerAction action, const std::optional<CompletionOutcome>& outcome) {
  if (!warning_.Counting()) {
    warning_.Show(action);
    keepAwakeReleased_ = false;
    closeThisWarning_ = closeClient_;
  } else if (deadlineWarning_) {
    deadlineWarning_ = 0;  // the downloads are done now: only the sharing is cut short
  }
  Show(outcome);
}

void LastStep::OpenDeadlineWarning(PowerAction action, std::size_t unfinished,
                                   const std::optional<CompletionOutcome>& outcome) {
  if (warning_.Counting()) return;
  deadlineWarning_ = unfinished;
  OpenWarning(action, outcome);
}

void LastStep::Show(const std::optional<CompletionOutcome>& outcome) {
  if (view_) view_->ShowWarning(warning_.Action(), warning_.SecondsLeft(), outcome, deadlineWarning_);
}

void LastStep::TellOutcome(const CompletionOutcome& outcome) {
  if (warning_.Counting() && view_) view_->ShowWarningOutcome(outcome);
}

void LastStep::Close() {
  AbandonClose();
  deadlineWarning_.reset();
  warning_.Close();
  keepAwakeReleased_ = false;
  if (view_) view_->CloseWarning(warning_.SecondsLeft());
}

LastStep::Step LastStep::Tick(const std::function<void()>& beforeRequest) {
  if (!warning_.Counting()) return Step::Counted;
  // At "0" the request waits for what must come before it; the countdown stays at "0".
  held_ = warning_.SecondsLeft() == 0 && Hold();
  if (held_) return Step::Counted;
  const PowerAction action = warning_.Action();
  const WarningCountdown::TickResult result = warning_.Tick([&] {
    if (PlanPowerRequest(action).releaseKeepAwakeFirst) keepAwakeReleased_ = true;
    // The lock goes before the request does, or the system may refuse it.
    if (beforeRequest) beforeRequest();
    PowerOutcome outcome = power_.Request(action);
    if (refusalIsFinal_ && outcome.kind == PowerOutcome::Kind::Refused) outcome.kind = PowerOutcome::Kind::Failed;
    return outcome;
  });
  switch (result) {
    case WarningCountdown::TickResult::Counted:
    case WarningCountdown::TickResult::PowerRequested:
      if (view_) view_->ShowWarningSeconds(warning_.SecondsLeft());
      return Step::Counted;
    case WarningCountdown::TickResult::PowerFailed: return Step::Failed;
    case WarningCountdown::TickResult::Resumed: return Step::Resumed;
  }
  return Step::Counted;
}

bool LastStep::Hold() {
  // OnDone first: it was told the action, and may want to do something before it (a phone
  // notification). Its fates wait at most a few ticks (the controller's), the command the runner's
  // bound, and ours should a runner fail to end it.
  if (pendingDone_) return true;
  if (onDone_ != nullptr && onDone_->Running() && ++onDoneWaited_ < onDoneHoldSeconds_) return true;
  return HoldForClient();
}

bool LastStep::HoldForClient() {
  if (closer_ == nullptr) return false;
  if (!closeAsked_) {
    closeAsked_ = true;
    // The check box as it was when the warning opened; a sleep or hibernation keeps the client: it
    // goes on with the machine.
    const PowerAction action = warning_.Action();
    if (!closeThisWarning_ || (action != PowerAction::PowerOff && action != PowerAction::Reboot)) return false;
    closeWaited_ = 0;
    switch (closer_->Start(action)) {
      case ClientCloser::Started::Closing:
        closing_ = true;
        clientClose_ = ClientClose::Closing;
        return true;
      case ClientCloser::Started::NoClient:
        clientClose_ = ClientClose::NoClient;
        return false;
      case ClientCloser::Started::NotAsked:
        clientClose_ = ClientClose::NotAsked;
        return false;
    }
    return false;
  }
  if (!closing_) return false;
  if (closer_->Finished()) {
    closing_ = false;
    // A refusal is not waited for: the action ends the client.
    switch (closer_->Result()) {
      case ClientCloser::Outcome::Ended: clientClose_ = ClientClose::Closed; break;
      case ClientCloser::Outcome::NoClient: clientClose_ = ClientClose::NoClient; break;
      case ClientCloser::Outcome::NotAsked: clientClose_ = ClientClose::NotAsked; break;
      case ClientCloser::Outcome::Refused: clientClose_ = ClientClose::Refused; break;
      case ClientCloser::Outcome::Denied: clientClose_ = ClientClose::Denied; break;
    }
    return false;
  }
  // A client that hangs gets no second request: after the bound the action ends it.
  if (++closeWaited_ < closeClientSeconds_) return true;
  closer_->Abandon();
  closing_ = false;
  clientClose_ = ClientClose::NotClosedInTime;
  return false;
}

void LastStep::AbandonClose() noexcept {
  if (closing_ && closer_ != nullptr) closer_->Abandon();
  closing_ = false;
  closeAsked_ = false;
  held_ = false;
  onDoneWaited_ = 0;
  clientClose_ = ClientClose::None;
}

// ---- OnDone ----

void LastStep::PrepareOnDone(std::wstring command, std::vector<std::wstring> names, std::wstring directory,
                             PowerAction action) {
  // The last completion's command, should its fates still be out, is not lost to this one's.
  RunOnDone(nullptr);
  if (onDone_ == nullptr || command.empty()) return;
  pendingDone_ = PendingDone{std::move(command), std::move(names), std::move(directory), action};
}

void LastStep::RunOnDone(const std::vector<DownloadFate>* fates) noexcept {
  if (!pendingDone_) return;
  PendingDone pending = std::move(*pendingDone_);
  pendingDone_.reset();
  try {
    // Names one a line; a download whose fate is unknown is in neither list.
    std::wstring all, finished, cancelled;
    const auto add = [](std::wstring& list, const std::wstring& name) { list += (list.empty() ? L"" : L"\n") + name; };
    for (std::size_t i = 0; i < pending.names.size(); ++i) {
      add(all, pending.names[i]);
      if (!fates || fates->size() != pending.names.size()) continue;
      if ((*fates)[i] == DownloadFate::Finished) add(finished, pending.names[i]);
      if ((*fates)[i] == DownloadFate::Cancelled) add(cancelled, pending.names[i]);
    }
    onDoneWaited_ = 0;
    onDone_->Run(DoneCommand{std::move(pending.command),
                             {{L"HARLOMYX_DOWNLOADS", std::move(all)},
                              {L"HARLOMYX_FINISHED", std::move(finished)},
                              {L"HARLOMYX_CANCELLED", std::move(cancelled)},
                              {L"HARLOMYX_ACTION", ActionSettingValue(pending.action)},
                              {L"HARLOMYX_DIR", std::move(pending.directory)}}});
  } catch (...) {
    // (no memory) the command is let go; the road goes on
  }
}

}  // namespace hx
