#include "core/power_action.h"

#include "core/texts.h"

namespace hx {

namespace {

struct ActionRecord {
  PowerAction action;
  // Matched exactly by ActionFromSetting: if a word changes here, files that hold the old one read
  // as PowerOff.
  const wchar_t* settingValue;
  ActionTexts texts;
};

const ActionRecord kRecords[] = {
    {PowerAction::PowerOff, L"poweroff",
     {text::kActionPowerOff, text::kCompletedBalloon, text::kSharingStatus, text::kShareAfter, text::kWarningCaption,
      text::kWarningText, text::kWarningTimeLeft, text::kPowerOffFailed, L"", L"",
      {text::kActionPowerOff, text::kActionInSentence},
      text::kEstimatePowerOff, text::kEstimateSharingPowerOff}},
    {PowerAction::Reboot, L"reboot",
     {text::kActionReboot, text::kCompletedBalloonReboot, text::kSharingStatusReboot, text::kShareAfterReboot,
      text::kActionReboot, text::kWarningTextReboot, text::kWarningTimeLeftReboot, text::kRebootFailed,
      text::kUnavailableReboot, text::kFallbackReboot, {text::kActionReboot, text::kActionInSentence},
      text::kEstimateReboot, text::kEstimateSharingReboot}},
    {PowerAction::Sleep, L"sleep",
     {text::kActionSleep, text::kCompletedBalloonSleep, text::kSharingStatusSleep, text::kShareAfterSleep,
      text::kActionSleep, text::kWarningTextSleep, text::kWarningTimeLeftSleep, text::kSleepFailed,
      text::kUnavailableSleep, text::kFallbackSleep, {text::kActionSleep, text::kActionInSentence},
      text::kEstimateSleep, text::kEstimateSharingSleep}},
    {PowerAction::Hibernate, L"hibernate",
     {text::kActionHibernate, text::kCompletedBalloonHibernate, text::kSharingStatusHibernate,
      text::kShareAfterHibernate, text::kActionHibernate, text::kWarningTextHibernate, text::kWarningTimeLeftHibernate,
      text::kHibernateFailed, text::kUnavailableHibernate, text::kFallbackHibernate,
      {text::kActionHibernate, text::kActionInSentence},
      text::kEstimateHibernate, text::kEstimateSharingHibernate}},
};

const ActionRecord& RecordOf(PowerAction action) noexcept {
  for (const ActionRecord& record : kRecords) {
    if (record.action == action) return record;
  }
  return kRecords[0];  // not reached: every action has a record
}


}  // namespace

const wchar_t* ReasonText(Unavailable why) noexcept {
  switch (why) {
    case Unavailable::No: break;
    case Unavailable::NoSleepState: return text::kNoSleepState;
    case Unavailable::HibernationOff: return text::kHibernationOff;
    case Unavailable::NotAllowed: return text::kActionNotAllowed;
  }
  return L"";
}

// Values are appended and not scanned again, so a "%1" inside a value stays as it is. With the
// single value "30", the pattern "%1%%" gives "30%".
std::wstring FillText(std::wstring_view pattern, std::initializer_list<std::wstring_view> values) {
  std::wstring text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A "%" at the very end has no character after it and is copied as it stands.
    if (pattern[i] == L'%' && i + 1 < pattern.size()) {
      const wchar_t next = pattern[i + 1];
      if (next == L'%') {
        text += L'%';
        ++i;
        continue;
      }
      // The digit test comes first so that the index lies in 0 to 8 before the cast. With one
      // value, "%2" has index 1, which is not below 1, so the "%" is copied here and the "2" on
      // the next turn.
      if (next >= L'1' && next <= L'9' && static_cast<std::size_t>(next - L'1') < values.size()) {
        text += values.begin()[next - L'1'];
        ++i;
        continue;
      }
    }
    text += pattern[i];
  }
  return text;
}

const wchar_t* ActionSettingValue(PowerAction action) noexcept { return RecordOf(action).settingValue; }

PowerAction ActionFromSetting(std::wstring_view value) noexcept {
  for (const ActionRecord& record : kRecords) {
    if (value == record.settingValue) return record.action;
  }
  return PowerAction::PowerOff;
}

const ActionTexts& TextsFor(PowerAction action) noexcept { return RecordOf(action).texts; }

Unavailable PowerAvailability::Of(PowerAction action) const noexcept {
  switch (action) {
    case PowerAction::PowerOff: break;
    case PowerAction::Reboot: return reboot;
    case PowerAction::Sleep: return sleep;
    case PowerAction::Hibernate: return hibernate;
  }
  return Unavailable::No;  // powering off is what the program always could do
}

// Starts with everything available and only takes away. S1 alone is enough to keep sleep; S4
// without the hibernation file still gives HibernationOff.
PowerAvailability AvailabilityFromSleepStates(const SleepStates& states) noexcept {
  PowerAvailability availability;
  if (!(states.s1 || states.s2 || states.s3)) availability.sleep = Unavailable::NoSleepState;
  if (!(states.s4 && states.hiberFile)) availability.hibernate = Unavailable::HibernationOff;
  return availability;
}

std::wstring UnavailableText(PowerAction action, Unavailable why) {
  // Without this return an available action would yield its pattern with no reason in it, and
  // ChoiceTooltip, which skips only empty lines, would list it.
  if (why == Unavailable::No) return {};
  return FillText(TextsFor(action).unavailable, {ReasonText(why)});
}

std::wstring ChoiceTooltip(const PowerAvailability& availability) {
  std::wstring tooltip;
  for (const PowerAction action : kPowerActions) {
    const std::wstring line = UnavailableText(action, availability.Of(action));
    if (line.empty()) continue;
    if (!tooltip.empty()) tooltip += L"\n";
    tooltip += line;
  }
  return tooltip;
}

ResolvedAction ResolveStoredAction(PowerAction stored, const PowerAvailability& availability) {
  const Unavailable why = availability.Of(stored);
  if (why == Unavailable::No) return {stored, {}};
  // The pattern comes from the stored action's record, not PowerOff's, as the notice has to name
  // what the machine cannot do. PowerOff is a sure landing place: Of reports it as available
  // whatever the machine's states.
  return {PowerAction::PowerOff, FillText(TextsFor(stored).fallback, {ReasonText(why)})};
}

PowerRequestPlan PlanPowerRequest(PowerAction action) noexcept {
  PowerRequestPlan plan;
  switch (action) {
    case PowerAction::PowerOff:
      break;
    case PowerAction::Reboot:
      plan.reboot = true;
      break;
    case PowerAction::Sleep:
    case PowerAction::Hibernate:
      plan.call = PowerRequestPlan::Call::Suspend;
      plan.hibernate = action == PowerAction::Hibernate;
      plan.releaseKeepAwakeFirst = true;
      break;
  }
  return plan;
}

AfterRequest DecideAfterRequest(PowerAction action, PowerOutcome::Kind outcome) noexcept {
  // Failed is tested before the kind of call because it is reported for every action. After that,
  // a Refused restart gives StayAndAskAgain, while a Refused sleep reaches the last line and gives
  // ReportFailure.
  if (outcome == PowerOutcome::Kind::Failed) return AfterRequest::ReportFailure;
  if (PlanPowerRequest(action).call == PowerRequestPlan::Call::EndSession) return AfterRequest::StayAndAskAgain;
  return outcome == PowerOutcome::Kind::Done ? AfterRequest::CloseAndShowMain : AfterRequest::ReportFailure;
}

}  // namespace hx
