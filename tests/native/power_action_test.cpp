/*
 * Walks a power action from its stored word to what happens after the system has been asked for
 * it. Tables of cases check the stored words, the display texts, the availability rules with their
 * fallback to power off, the plan of the system call and the warning countdown. The loops put the
 * action or the case name into a trace, so a failing row can be told from its neighbours. No test
 * touches the machine: sleep states are passed in as plain data, and the countdown gets its
 * request as a callable that returns a chosen outcome.
 */
#include "core/power_action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/monitor.h"
#include "core/texts.h"
#include "core/warning_countdown.h"

namespace hx {
namespace {

using Kind = PowerOutcome::Kind;
using Result = WarningCountdown::TickResult;

// Trace labels come from this switch and not from ActionSettingValue, so a failure message stays
// right even when the setting words under test are broken. The final return covers a value outside
// the four enumerators.
const char* NameOf(PowerAction action) {
  switch (action) {
    case PowerAction::PowerOff: return "poweroff";
    case PowerAction::Reboot: return "reboot";
    case PowerAction::Sleep: return "sleep";
    case PowerAction::Hibernate: return "hibernate";
  }
  return "?";
}

// Both directions are checked against one table, so a word that is written but not recognised
// again, or the reverse, fails here.
TEST(ActionSetting, EachActionHasItsOwnValueAndAnythingElseIsPowerOff) {
  const struct {
    PowerAction action;
    const wchar_t* value;
  } cases[] = {
      {PowerAction::PowerOff, L"poweroff"},
      {PowerAction::Reboot, L"reboot"},
      {PowerAction::Sleep, L"sleep"},
      {PowerAction::Hibernate, L"hibernate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.action));
    // Wrapping the result in std::wstring makes the comparison go by characters; two wide pointers
    // would be compared by address.
    EXPECT_EQ(std::wstring(ActionSettingValue(c.action)), c.value);
    EXPECT_EQ(ActionFromSetting(c.value), c.action);
  }
  // Matching is exact. L"REBOOT" differs from a known word only in case and L" sleep" only by a
  // leading blank, yet both read as PowerOff, as do near synonyms and the displayed name.
  for (const wchar_t* unknown : {L"", L"REBOOT", L"Hibernate", L" sleep", L"sleep\t", L"restart", L"shutdown",
                                 L"1", L"睡眠"}) {
    EXPECT_EQ(ActionFromSetting(unknown), PowerAction::PowerOff);
  }
}

TEST(ActionTexts, PowerOffKeepsTodaysTextsAndEveryOtherActionNamesItself) {
  const struct {
    PowerAction action;
    const wchar_t *name, *shareLabel, *sharingAfter, *caption, *warning, *timeLeft, *failed;
  } cases[] = {
      {PowerAction::PowerOff, L"关机", L"分钟后关机", L"分钟后关机！", L"关机",
       L"电驴任务已经下载完成，即将关闭计算机，请保存未存盘文件", L"距关机时间还剩：", L"关机失败！"},
      {PowerAction::Reboot, L"重启", L"分钟后重启", L"分钟后重启！", L"重启",
       L"电驴任务已经下载完成，即将重启计算机，请保存未存盘文件", L"距重启时间还剩：", L"重启失败！"},
      {PowerAction::Sleep, L"睡眠", L"分钟后睡眠", L"分钟后睡眠！", L"睡眠",
       L"电驴任务已经下载完成，即将进入睡眠，请保存未存盘文件", L"距睡眠时间还剩：", L"睡眠失败！"},
      {PowerAction::Hibernate, L"休眠", L"分钟后休眠", L"分钟后休眠！", L"休眠",
       L"电驴任务已经下载完成，即将休眠，请保存未存盘文件", L"距休眠时间还剩：", L"休眠失败！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.action));
    const ActionTexts& texts = TextsFor(c.action);
    EXPECT_STREQ(texts.name, c.name);
    EXPECT_STREQ(texts.shareLabel, c.shareLabel);
    // The pattern is checked in its filled form: L"5" with Reboot must give 进入共享：5分钟后重启！, so both
    // the number and the action's own ending have to be in place.
    EXPECT_EQ(SharingStatusText(L"5", c.action), std::wstring(L"进入共享：5") + c.sharingAfter);
    EXPECT_STREQ(texts.warningCaption, c.caption);
    EXPECT_STREQ(texts.warningText, c.warning);
    EXPECT_STREQ(texts.warningTimeLeft, c.timeLeft);
    EXPECT_STREQ(texts.failed, c.failed);
  }
  // The power-off texts are the very ones the program has always shown.
  const ActionTexts& powerOff = TextsFor(PowerAction::PowerOff);
  // These compare with the shared constants instead of literals, so the table entry for PowerOff
  // and the constants in core/texts.h cannot drift apart. The sharing status is compared here as
  // the unfilled pattern.
  EXPECT_STREQ(powerOff.shareLabel, text::kShareAfter);
  EXPECT_STREQ(powerOff.sharingStatus, text::kSharingStatus);
  EXPECT_STREQ(powerOff.warningCaption, text::kWarningCaption);
  EXPECT_STREQ(powerOff.warningText, text::kWarningText);
  EXPECT_STREQ(powerOff.warningTimeLeft, text::kWarningTimeLeft);
  EXPECT_STREQ(powerOff.failed, text::kPowerOffFailed);
}

// Sleep needs at least one of S1, S2 and S3. Hibernation needs S4 and its file together, and it
// does not depend on sleep: the last row has no sleep state but can still hibernate.
TEST(PowerAvailability, FollowsTheSleepStatesTheSystemReports) {
  const struct {
    const char* name;
    // The five flags stand, as the case names show, for S1, S2, S3, S4 and the hibernation file,
    // in that order. {false, false, true, true, false} is therefore S3 and S4 present with
    // hibernation switched off.
    SleepStates states;
    Unavailable sleep, hibernate;
  } cases[] = {
      {"nothing", {}, Unavailable::NoSleepState, Unavailable::HibernationOff},
      {"S3 only", {false, false, true, false, false}, Unavailable::No, Unavailable::HibernationOff},
      {"S1 only", {true, false, false, false, false}, Unavailable::No, Unavailable::HibernationOff},
      {"S2 only", {false, true, false, false, false}, Unavailable::No, Unavailable::HibernationOff},
      {"S4 without its file (hibernation off)", {false, false, true, true, false}, Unavailable::No,
       Unavailable::HibernationOff},
      {"a file without S4", {false, false, true, false, true}, Unavailable::No, Unavailable::HibernationOff},
      {"S3 and S4 on", {false, false, true, true, true}, Unavailable::No, Unavailable::No},
      {"S4 on, no sleep state", {false, false, false, true, true}, Unavailable::NoSleepState, Unavailable::No},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PowerAvailability availability = AvailabilityFromSleepStates(c.states);
    // Powering off and rebooting do not depend on sleep states, so both stay available in every
    // row, even the one that reports nothing.
    EXPECT_EQ(availability.Of(PowerAction::PowerOff), Unavailable::No);
    EXPECT_EQ(availability.Of(PowerAction::Reboot), Unavailable::No);
    EXPECT_EQ(availability.Of(PowerAction::Sleep), c.sleep);
    EXPECT_EQ(availability.Of(PowerAction::Hibernate), c.hibernate);
  }
}

TEST(PowerAvailability, GreyedActionsAreExplainedAndAStoredOneFallsBackToPowerOffWithANotice) {
  // PowerOff is left as it is because it is the target of the fallback; only the other three
  // actions are given a reason for being unavailable.
  PowerAvailability none;
  none.reboot = Unavailable::NotAllowed;
  none.sleep = Unavailable::NoSleepState;
  none.hibernate = Unavailable::HibernationOff;

  EXPECT_EQ(ChoiceTooltip(PowerAvailability{}), L"");
  // Reasons are joined with a newline in the order reboot, sleep, hibernate, with none after the
  // last. An available action adds no line, which is why noHibernation below yields a single one.
  EXPECT_EQ(ChoiceTooltip(none),
            L"重启不可用：系统不允许当前用户执行此操作\n睡眠不可用：本机没有可用的睡眠状态\n休眠不可用：本机未开启休眠");
  PowerAvailability noHibernation;
  noHibernation.hibernate = Unavailable::HibernationOff;
  EXPECT_EQ(ChoiceTooltip(noHibernation), L"休眠不可用：本机未开启休眠");

  const struct {
    PowerAction stored;
    PowerAvailability availability;
    PowerAction resolved;
    std::wstring notice;
  } cases[] = {
      {PowerAction::PowerOff, none, PowerAction::PowerOff, L""},
      {PowerAction::Reboot, none, PowerAction::PowerOff, L"本机现在无法重启（系统不允许当前用户执行此操作），下载完成后将改为关机。"},
      {PowerAction::Sleep, none, PowerAction::PowerOff, L"本机现在无法睡眠（本机没有可用的睡眠状态），下载完成后将改为关机。"},
      {PowerAction::Hibernate, none, PowerAction::PowerOff, L"本机现在无法休眠（本机未开启休眠），下载完成后将改为关机。"},
      {PowerAction::Sleep, noHibernation, PowerAction::Sleep, L""},
      {PowerAction::Hibernate, noHibernation, PowerAction::PowerOff, L"本机现在无法休眠（本机未开启休眠），下载完成后将改为关机。"},
      {PowerAction::Reboot, PowerAvailability{}, PowerAction::Reboot, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.stored));
    // The fallback looks only at the stored action's own availability. Sleep is kept under
    // noHibernation, where just hibernation is missing, but becomes PowerOff under none, with a
    // notice that names sleep and the reason it cannot be used.
    const ResolvedAction resolved = ResolveStoredAction(c.stored, c.availability);
    EXPECT_EQ(resolved.action, c.resolved);
    EXPECT_EQ(resolved.notice, c.notice);
  }
}

TEST(PlanPowerRequest, NamesTheOneCallForEachAction) {
  using Call = PowerRequestPlan::Call;
  // The call separates ending the session from suspending, and one flag then picks the variant:
  // reboot among the EndSession rows, hibernate among the Suspend rows. The keep-awake request is
  // to be released first for both kinds of suspend and for neither kind of session end.
  const struct {
    PowerAction action;
    Call call;
    bool reboot, hibernate, releaseKeepAwakeFirst;
  } cases[] = {
      {PowerAction::PowerOff, Call::EndSession, false, false, false},
      {PowerAction::Reboot, Call::EndSession, true, false, false},
      {PowerAction::Sleep, Call::Suspend, false, false, true},
      {PowerAction::Hibernate, Call::Suspend, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.action));
    const PowerRequestPlan plan = PlanPowerRequest(c.action);
    EXPECT_EQ(plan.call, c.call);
    EXPECT_EQ(plan.reboot, c.reboot);
    EXPECT_EQ(plan.hibernate, c.hibernate);
    EXPECT_EQ(plan.releaseKeepAwakeFirst, c.releaseKeepAwakeFirst);
  }
}

// The warning window's countdown for each action and each answer of the system at "0": what the
// window does next, and whether a later tick asks again.
TEST(WarningCountdown, AfterTheRequestEachActionStaysReportsOrResumes) {
  const struct {
    PowerAction action;
    Kind outcome;
    AfterRequest after;
    Result result;
  } cases[] = {
      {PowerAction::PowerOff, Kind::Done, AfterRequest::StayAndAskAgain, Result::PowerRequested},
      {PowerAction::PowerOff, Kind::Refused, AfterRequest::StayAndAskAgain, Result::PowerRequested},
      {PowerAction::PowerOff, Kind::Failed, AfterRequest::ReportFailure, Result::PowerFailed},
      {PowerAction::Reboot, Kind::Done, AfterRequest::StayAndAskAgain, Result::PowerRequested},
      {PowerAction::Reboot, Kind::Refused, AfterRequest::StayAndAskAgain, Result::PowerRequested},
      {PowerAction::Reboot, Kind::Failed, AfterRequest::ReportFailure, Result::PowerFailed},
      {PowerAction::Sleep, Kind::Done, AfterRequest::CloseAndShowMain, Result::Resumed},
      {PowerAction::Sleep, Kind::Refused, AfterRequest::ReportFailure, Result::PowerFailed},
      {PowerAction::Sleep, Kind::Failed, AfterRequest::ReportFailure, Result::PowerFailed},
      {PowerAction::Hibernate, Kind::Done, AfterRequest::CloseAndShowMain, Result::Resumed},
      {PowerAction::Hibernate, Kind::Refused, AfterRequest::ReportFailure, Result::PowerFailed},
      {PowerAction::Hibernate, Kind::Failed, AfterRequest::ReportFailure, Result::PowerFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << NameOf(c.action) << ", outcome " << static_cast<int>(c.outcome));
    // The decision is checked by itself first and then through a whole countdown, so a failure
    // shows whether the rule or its use in Tick is wrong.
    EXPECT_EQ(DecideAfterRequest(c.action, c.outcome), c.after);

    WarningCountdown countdown;
    countdown.Show(c.action);
    EXPECT_EQ(countdown.Action(), c.action);
    int requests = 0;
    // The callable captures by reference, so it counts each call and always answers with the
    // outcome of the current row.
    const auto request = [&] {
      ++requests;
      return PowerOutcome{c.outcome, {}};
    };
    // Thirty ticks only count: the first leaves 29, the thirtieth leaves 0, and none may call the
    // request. The next tick, the thirty-first, is the one that asks. ASSERT ends the test at a
    // miscount, because the later checks would then look at the wrong second.
    for (int tick = 0; tick < 30; ++tick) ASSERT_EQ(countdown.Tick(request), Result::Counted);
    ASSERT_EQ(requests, 0);

    EXPECT_EQ(countdown.Tick(request), c.result);
    EXPECT_EQ(requests, 1);
    const bool staying = c.result == Result::PowerRequested;
    EXPECT_EQ(countdown.Counting(), staying);
    // The label stays at 0 whatever the outcome, also when the countdown has stopped.
    EXPECT_EQ(countdown.Label(), L"0");

    // The result is ignored because only the number of calls matters. After PowerRequested it
    // rises from 1 to 2; after a failure or a resume the countdown is over and the tick must not
    // call the request.
    countdown.Tick(request);  // the next second
    EXPECT_EQ(requests, staying ? 2 : 1) << "only a system going down is asked again";
  }
}

TEST(WarningCountdown, ShowingAgainWhileCountingKeepsTheActionItCountsTowards) {
  WarningCountdown countdown;
  countdown.Show(PowerAction::Sleep);
  // One tick moves the count off its starting value, so a second Show that restarted it would be
  // visible in the label.
  countdown.Tick([] { return PowerOutcome::Done(); });
  // A Show during a running count changes neither the action nor the seconds left: it stays Sleep
  // at 29.
  countdown.Show(PowerAction::Reboot);
  EXPECT_EQ(countdown.Action(), PowerAction::Sleep);
  EXPECT_EQ(countdown.Label(), L"29");

  // Close ends the count; without it the next Show would be ignored like the one before.
  countdown.Close();
  countdown.Show(PowerAction::Reboot);  // a new countdown takes the new action
  EXPECT_EQ(countdown.Action(), PowerAction::Reboot);
}

// Patterns whose placeholders a translation may reorder; a value is never read as a pattern.
TEST(FillText, ReplacesEachPlaceholderOnce) {
  // The value put in for %1 itself looks like a placeholder and must come through as two plain
  // characters.
  EXPECT_EQ(FillText(L"进入共享：%1分钟后关机！", {L"%2"}), L"进入共享：%2分钟后关机！");
  // The number picks the value, not the position in the pattern: %2 takes b although it stands
  // first.
  EXPECT_EQ(FillText(L"%2 %1", {L"a", L"b"}), L"b a");
  // A doubled percent sign becomes one. %3 stays because only two values are given, and the last
  // percent sign stays because no digit follows it.
  EXPECT_EQ(FillText(L"100%% %3 %", {L"a", L"b"}), L"100% %3 %") << "unknown and lone ones stay";
}

}  // namespace
}  // namespace hx
