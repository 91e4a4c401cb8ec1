// The Windows power steps against recorded calls: which calls are made, in which order, and what
// the warning window hears back.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/power_win.h"
#include "tests/win/fakes_win.h"

namespace hx::win {
namespace {

using ::testing::ElementsAreArray;
using Kind = PowerOutcome::Kind;

// Every action on the NT family, against every step failing, the request refused and everything
// done: the privilege steps always run, the one request is always made, and only its own answer can
// make the outcome Done or Refused.
TEST(RequestPowerAction, NtFamilyRunsEveryStepThenTheActionsOneRequest) {
  const struct {
    PowerAction action;
    // Sleep and Hibernate list two calls because the keep-awake hold has to be released before the
    // suspend; the trailing 0 or 1 is what tells the two apart.
    std::vector<std::string> request;  // the calls after the privilege steps
  } actions[] = {
      {PowerAction::PowerOff, {"exit 12 0"}},
      {PowerAction::Reboot, {"exit 6 0"}},
      {PowerAction::Sleep, {"release keep-awake", "suspend 0"}},
      {PowerAction::Hibernate, {"release keep-awake", "suspend 1"}},
  };
  // A failed privilege step decides the outcome even when the request is accepted: "token open
  // fails" has requestOk true and still expects Failed. The reverse holds for "privilege not
  // assigned", where a refused request reports Failed, since Refused needs every earlier step to
  // have succeeded.
  const struct {
    const char* name;
    bool openOk, lookupOk;
    AdjustResult adjust;
    bool requestOk;
    Kind outcome;
  } steps[] = {
      {"all steps succeed", true, true, AdjustResult::Ok, true, Kind::Done},
      {"all steps succeed, request refused", true, true, AdjustResult::Ok, false, Kind::Refused},
      {"token open fails", false, true, AdjustResult::Ok, true, Kind::Failed},
      {"lookup fails", true, false, AdjustResult::Ok, true, Kind::Failed},
      {"adjust fails", true, true, AdjustResult::Failed, true, Kind::Failed},
      {"privilege not assigned", true, true, AdjustResult::NotAllAssigned, false, Kind::Failed},
      {"open and lookup fail", false, false, AdjustResult::Ok, true, Kind::Failed},
      {"everything fails", false, false, AdjustResult::Failed, false, Kind::Failed},
  };
  for (const auto& a : actions) {
    // Built once per action, outside the loop over steps, because the call list must not depend on
    // which step fails. For Sleep it comes to six calls: these four, then the release and the
    // suspend.
    std::vector<std::string> expected = {"version", "open 40", "lookup SeShutdownPrivilege", "enable"};
    expected.insert(expected.end(), a.request.begin(), a.request.end());
    for (const auto& s : steps) {
      SCOPED_TRACE(::testing::Message() << "action " << static_cast<int>(a.action) << ", " << s.name);
      // A new fake for each row, since it accumulates the calls it records.
      fakes::FakePowerCalls calls;
      calls.openOk = s.openOk;
      calls.lookupOk = s.lookupOk;
      calls.adjust = s.adjust;
      // Both answers are set from the same flag, so one table serves the exit actions and the
      // suspend actions alike.
      calls.exitOk = s.requestOk;
      calls.suspendOk = s.requestOk;
      const PowerOutcome outcome = RequestPowerAction(calls, a.action);
      EXPECT_EQ(outcome.kind, s.outcome);
      // The reason is empty exactly when the outcome is Done, so both Refused and Failed must come
      // with some text.
      EXPECT_EQ(outcome.reason.empty(), s.outcome == Kind::Done);
      EXPECT_THAT(calls.calls, ElementsAreArray(expected));  // the request exactly once
    }
  }
}

TEST(PowerOffComputer, IsThePowerOffRequest) {
  // The fake is left at its defaults, which answer as the NT family with each step succeeding.
  fakes::FakePowerCalls calls;
  EXPECT_EQ(PowerOffComputer(calls).kind, Kind::Done);
  EXPECT_THAT(calls.calls,
              ElementsAreArray({"version", "open 40", "lookup SeShutdownPrivilege", "enable", "exit 12 0"}));
}

TEST(PowerOffComputer, OtherFamiliesAskForAForcedShutdownAndReportItsAcceptance) {
  const struct {
    const char* name;
    // An empty value makes the version query fail, and the code under test must then take the same
    // path as for a family other than NT.
    std::optional<DWORD> platform;
    bool exitOk;
    // Refused does not occur here: without the privilege steps, a request that is turned down is
    // reported as Failed.
    Kind outcome;
  } cases[] = {
      {"Windows 95 family, accepted", 1u, true, Kind::Done},
      {"Windows 95 family, refused", 1u, false, Kind::Failed},
      {"Win32s", 0u, true, Kind::Done},
      {"version query failed, accepted", std::nullopt, true, Kind::Done},
      {"version query failed, refused", std::nullopt, false, Kind::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakePowerCalls calls;
    calls.platform = c.platform;
    calls.exitOk = c.exitOk;
    EXPECT_EQ(PowerOffComputer(calls).kind, c.outcome);
    // The exact match also proves that no token or privilege call is made on these platforms.
    EXPECT_THAT(calls.calls, ElementsAreArray({"version", "exit 5 0"}));
  }
}

TEST(RequestPowerAction, OtherFamiliesMakeTheRequestAloneDoneOrFailed) {
  const struct {
    PowerAction action;
    bool requestOk;
    std::vector<std::string> calls;
    Kind outcome;
  } cases[] = {
      {PowerAction::Reboot, true, {"version", "exit 6 0"}, Kind::Done},
      {PowerAction::Reboot, false, {"version", "exit 6 0"}, Kind::Failed},
      {PowerAction::Sleep, true, {"version", "release keep-awake", "suspend 0"}, Kind::Done},
      {PowerAction::Hibernate, false, {"version", "release keep-awake", "suspend 1"}, Kind::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "action " << static_cast<int>(c.action) << ", ok " << c.requestOk);
    fakes::FakePowerCalls calls;
    // One non-NT value is enough here.
    calls.platform = 1u;
    calls.exitOk = c.requestOk;
    calls.suspendOk = c.requestOk;
    EXPECT_EQ(RequestPowerAction(calls, c.action).kind, c.outcome);
    EXPECT_THAT(calls.calls, ElementsAreArray(c.calls));
  }
}

// One control and one fake serve all four requests, so the recorded lists grow from step to step
// and the order of the checks matters.
TEST(WinPowerControl, EachActionReachesItsOwnRequest) {
  fakes::FakePowerCalls calls;
  WinPowerControl control(calls);
  EXPECT_EQ(control.Request(PowerAction::PowerOff).kind, Kind::Done);
  EXPECT_EQ(control.Request(PowerAction::Reboot).kind, Kind::Done);
  EXPECT_EQ(calls.exitRequests, (std::vector<std::pair<UINT, DWORD>>{{12, 0}, {6, 0}}));
  // Checked before Sleep is requested, to show that the exit actions do not touch suspend.
  EXPECT_TRUE(calls.suspendRequests.empty());
  EXPECT_EQ(control.Request(PowerAction::Sleep).kind, Kind::Done);
  EXPECT_EQ(control.Request(PowerAction::Hibernate).kind, Kind::Done);
  EXPECT_EQ(calls.suspendRequests, (std::vector<bool>{false, true}));
  // Still two after four requests, so neither suspend action went through the exit call.
  EXPECT_EQ(calls.exitRequests.size(), 2u);
}

TEST(WinPowerControl, OffersWhatTheSleepStatesAllow) {
  const struct {
    const char* name;
    // The flags are positional. Against the first row, clearing the last one changes only
    // hibernate, and clearing the third changes only sleep.
    std::optional<SleepStates> states;
    Unavailable sleep, hibernate;
  } cases[] = {
      {"S3 and hibernation on", SleepStates{false, false, true, true, true}, Unavailable::No, Unavailable::No},
      {"hibernation off", SleepStates{false, false, true, true, false}, Unavailable::No, Unavailable::HibernationOff},
      {"no sleep state", SleepStates{false, false, false, true, true}, Unavailable::NoSleepState, Unavailable::No},
      {"states unreadable: the request will tell", std::nullopt, Unavailable::No, Unavailable::No},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakePowerCalls calls;
    calls.sleepStates = c.states;
    const PowerAvailability availability = WinPowerControl(calls).Availability();
    // Reboot stays available in every row, whatever the sleep states say.
    EXPECT_EQ(availability.reboot, Unavailable::No);
    EXPECT_EQ(availability.sleep, c.sleep);
    EXPECT_EQ(availability.hibernate, c.hibernate);
    // The capabilities query is the sole call: no version check, privilege step or keep-awake
    // release may happen just to find out what to offer.
    EXPECT_THAT(calls.calls, ElementsAreArray({"capabilities"})) << "asking changes nothing";
  }
}

}  // namespace
}  // namespace hx::win
