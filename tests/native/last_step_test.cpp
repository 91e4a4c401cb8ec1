#include "core/last_step.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/common/recorders.h"
#include "tests/common/road_fakes.h"

namespace hx {
namespace {

using fakes::FakeWallClock;
using fakes::RecordingPower;
using fakes::RecordingRunner;
using fakes::ScriptedCloser;
using Started = ClientCloser::Started;

// The warning's window as the last step draws it.
struct RecordingWarning final : WarningView {
  std::vector<std::optional<std::size_t>> shown;  // each ShowWarning's unfinished downloads
  std::vector<int> seconds;
  int closed = 0;
  void ShowWarning(PowerAction, int, const std::optional<CompletionOutcome>&, std::optional<std::size_t> unfinished) override {
    shown.push_back(unfinished);
  }
  void ShowWarningSeconds(int left) override { seconds.push_back(left); }
  void CloseWarning(int) override { ++closed; }
  void ShowWarningOutcome(const CompletionOutcome&) override {}
};

constexpr int kSeconds = 3;  // the warning's length: its "0" is reached at the third tick

class LastStepTest : public ::testing::Test {
 protected:
  void Make(int closeSeconds = 5, int onDoneHold = 5) {
    step_.emplace(LastStep::Services{power_, clock_, &runner_, &closer_, kSeconds, false, onDoneHold});
    step_->Attach(&view_);
    step_->SetCloseClientSeconds(closeSeconds);
  }

  FakeWallClock clock_;
  RecordingPower power_;
  RecordingRunner runner_;
  ScriptedCloser closer_;
  RecordingWarning view_;
  std::optional<LastStep> step_;
};

// What may come between the warning's "0" and the request, one tick at a time.
struct HoldCase {
  const char* name;
  PowerAction action;
  bool closeOn;      // the check box when the warning opens
  Started answer;    // the closer's
  int finishedAt;    // the tick from which the client is gone; 0: never
  int onDoneUntil;   // OnDone says it runs before this tick; -1: for ever
  int untickAt;      // the check box unticked at this tick; 0: never
  int cancelAt;      // 取消 at this tick; 0: never
  int requestAt;     // the first tick that asks for the action; 0: none
  bool closeAsked;
  int abandoned;
  ClientClose last;  // what the close came to
  ClientCloser::Outcome result = ClientCloser::Outcome::Ended;  // the closer's, once finished
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class LastStepHold : public LastStepTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(LastStepHold, TheRequestComesAtTheRightTickOrNotAtAll) {
  const HoldCase& c = GetParam();
  Make();
  closer_.answer = c.answer;
  closer_.result = c.result;
  step_->SetCloseClient(c.closeOn);
  step_->OpenWarning(c.action, std::nullopt);
  int requestAt = 0;
  for (int tick = 1; tick <= 16; ++tick) {
    runner_.running = c.onDoneUntil < 0 || tick < c.onDoneUntil;
    if (tick == c.finishedAt) closer_.finished = true;
    if (tick == c.untickAt) step_->SetCloseClient(false);
    if (tick == c.cancelAt) {
      step_->Close();
      closer_.finished = true;  // the client ends anyway: nothing may follow from it
    }
    if (!step_->Counting()) continue;
    step_->Tick({});
    if (requestAt == 0 && !power_.requests.empty()) requestAt = tick;
  }
  EXPECT_EQ(requestAt, c.requestAt);
  EXPECT_EQ(closer_.started, c.closeAsked ? std::vector<PowerAction>{c.action} : std::vector<PowerAction>{});
  EXPECT_EQ(closer_.abandoned, c.abandoned);
  if (c.cancelAt == 0) {
    EXPECT_EQ(step_->ClientCloseState(), c.last);
  }
}

// The warning's ticks 1 to 3 count down; from tick 4 it stands at "0". The bound on the client's
// close is 5 s, OnDone's 5 s.
INSTANTIATE_TEST_SUITE_P(
    , LastStepHold,
    ::testing::Values(
        HoldCase{"NothingToWaitFor", PowerAction::PowerOff, false, Started::Closing, 0, 0, 0, 0, 4, false, 0, ClientClose::None},
        HoldCase{"TheClientClosesFirst", PowerAction::PowerOff, true, Started::Closing, 6, 0, 0, 0, 6, true, 0, ClientClose::Closed},
        HoldCase{"UntickedDuringTheCloseWaitsForItsEnd", PowerAction::PowerOff, true, Started::Closing, 8, 0, 5, 0, 8, true, 0,
                 ClientClose::Closed},
        HoldCase{"UntickedDuringTheCountdownStillCloses", PowerAction::Reboot, true, Started::Closing, 7, 0, 2, 0, 7, true, 0,
                 ClientClose::Closed},
        HoldCase{"AClientThatHangsIsWaitedForTheBound", PowerAction::PowerOff, true, Started::Closing, 0, 0, 0, 0, 9, true, 1,
                 ClientClose::NotClosedInTime},
        HoldCase{"ARefusalIsNotWaitedFor", PowerAction::PowerOff, true, Started::Closing, 5, 0, 0, 0, 5, true, 0,
                 ClientClose::Refused, ClientCloser::Outcome::Refused},
        HoldCase{"AClientThatMayNotBeAskedIsSaidSo", PowerAction::PowerOff, true, Started::Closing, 6, 0, 0, 0, 6, true, 0,
                 ClientClose::Denied, ClientCloser::Outcome::Denied},
        HoldCase{"TheLookFoundNoClientAfterAll", PowerAction::PowerOff, true, Started::Closing, 5, 0, 0, 0, 5, true, 0,
                 ClientClose::NoClient, ClientCloser::Outcome::NoClient},
        HoldCase{"NoClient", PowerAction::PowerOff, true, Started::NoClient, 0, 0, 0, 0, 4, true, 0, ClientClose::NoClient},
        HoldCase{"SleepKeepsTheClient", PowerAction::Sleep, true, Started::Closing, 0, 0, 0, 0, 4, false, 0, ClientClose::None},
        HoldCase{"OnDoneEndsThenTheRequest", PowerAction::PowerOff, false, Started::Closing, 0, 6, 0, 0, 6, false, 0,
                 ClientClose::None},
        HoldCase{"OnDoneThenTheClient", PowerAction::PowerOff, true, Started::Closing, 8, 6, 0, 0, 8, true, 0, ClientClose::Closed},
        HoldCase{"ACommandThatOutlivesItsLimit", PowerAction::PowerOff, false, Started::Closing, 0, -1, 0, 0, 8, false, 0,
                 ClientClose::None},
        HoldCase{"CancelDuringTheClose", PowerAction::PowerOff, true, Started::Closing, 0, 0, 0, 5, 0, true, 1, ClientClose::None},
        HoldCase{"CancelAtZeroWhileOnDoneRuns", PowerAction::PowerOff, true, Started::Closing, 0, 7, 0, 5, 0, false, 0,
                 ClientClose::None}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// The check box is read again by each warning: a warning opened after unticking closes nothing.
TEST_F(LastStepTest, EachWarningTakesTheCheckBoxAsItStandsWhenItOpens) {
  Make();
  step_->OpenWarning(PowerAction::PowerOff, std::nullopt);
  step_->SetCloseClient(false);
  for (int tick = 0; tick < 4; ++tick) step_->Tick({});
  EXPECT_EQ(closer_.started.size(), 1u);
  step_->Close();
  step_->OpenWarning(PowerAction::PowerOff, std::nullopt);
  for (int tick = 0; tick < 4; ++tick) step_->Tick({});
  EXPECT_EQ(closer_.started.size(), 1u) << "not asked again";
  EXPECT_EQ(power_.requests.size(), 1u);
}

// The program ends before the downloads' fates are in: the command is not started.
TEST_F(LastStepTest, ADroppedCommandNeverRuns) {
  Make();
  step_->PrepareOnDone(L"notify-send done", {L"a.iso"}, L"/srv/Temp/", PowerAction::PowerOff);
  EXPECT_TRUE(step_->OnDoneWaiting());
  step_->DropOnDone();
  step_->RunOnDone(nullptr);
  EXPECT_TRUE(runner_.runs.empty());
}

// 最晚 opens the warning once, its length before the deadline; a completion under it says the
// downloads are done now.
TEST_F(LastStepTest, TheDeadlineOpensTheWarningOnceAndACompletionUnderItSaysTheDownloadsAreDone) {
  using namespace std::chrono;
  const WallTime start = sys_days{year{2026} / 3 / 10} + hours(22);
  clock_.now = start;
  Make();
  step_->ArmDeadline(ClockTime{23, 0});
  ASSERT_EQ(step_->Deadline(), (DeadlineShown{{23, 0}, false}));
  clock_.now = start + minutes(59) + seconds(56);
  EXPECT_FALSE(step_->DeadlineDue()) << "more than the warning's length before it";
  clock_.now += seconds(1);
  ASSERT_TRUE(step_->DeadlineDue());
  EXPECT_FALSE(step_->DeadlineDue()) << "once per watch";
  step_->OpenDeadlineWarning(PowerAction::PowerOff, 2, std::nullopt);
  step_->OpenWarning(PowerAction::PowerOff, std::nullopt);
  EXPECT_EQ(view_.shown, (std::vector<std::optional<std::size_t>>{2u, 0u}));
  EXPECT_TRUE(step_->ForDeadline());
  step_->Close();
  EXPECT_FALSE(step_->ForDeadline());
  EXPECT_EQ(step_->Deadline(), std::nullopt);
}

}  // namespace
}  // namespace hx
