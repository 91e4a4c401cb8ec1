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

TEST(PowerOffComputer, NtFamilyAlwaysRunsEveryStepAndFailsOnAnyPrivilegeStep) {
  const std::vector<std::string> ntCalls = {"version", "open 40", "lookup SeShutdownPrivilege", "enable",
                                            "exit 12 0"};
  const struct {
    const char* name;
    bool openOk, lookupOk;
    AdjustResult adjust;
    bool exitOk;
    Kind outcome;
  } cases[] = {
      {"all steps succeed", true, true, AdjustResult::Ok, true, Kind::Done},
      {"all steps succeed, request refused", true, true, AdjustResult::Ok, false, Kind::Refused},
      {"token open fails", false, true, AdjustResult::Ok, true, Kind::Failed},
      {"lookup fails", true, false, AdjustResult::Ok, true, Kind::Failed},
      {"adjust fails", true, true, AdjustResult::Failed, true, Kind::Failed},
      {"privilege not assigned", true, true, AdjustResult::NotAllAssigned, false, Kind::Failed},
      {"open and lookup fail", false, false, AdjustResult::Ok, true, Kind::Failed},
      {"everything fails", false, false, AdjustResult::Failed, false, Kind::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakePowerCalls calls;
    calls.openOk = c.openOk;
    calls.lookupOk = c.lookupOk;
    calls.adjust = c.adjust;
    calls.exitOk = c.exitOk;
    const PowerOutcome outcome = PowerOffComputer(calls);
    EXPECT_EQ(outcome.kind, c.outcome);
    EXPECT_EQ(outcome.reason.empty(), c.outcome == Kind::Done);
    EXPECT_THAT(calls.calls, ElementsAreArray(ntCalls));  // the power-off request exactly once
  }
}

TEST(PowerOffComputer, OtherFamiliesAskForAForcedShutdownAndReportItsAcceptance) {
  const struct {
    const char* name;
    std::optional<DWORD> platform;
    bool exitOk;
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
    EXPECT_THAT(calls.calls, ElementsAreArray({"version", "exit 5 0"}));
  }
}

TEST(WinPowerControl, PowerOffTakesThePowerOffSteps) {
  fakes::FakePowerCalls calls;
  WinPowerControl control(calls);
  EXPECT_EQ(control.Request(PowerAction::PowerOff).kind, Kind::Done);
  ASSERT_EQ(calls.exitRequests.size(), 1u);
  EXPECT_EQ(calls.exitRequests[0], (std::pair<UINT, DWORD>{12, 0}));
}

}  // namespace
}  // namespace hx::win
