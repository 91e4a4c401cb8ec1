/*
 * Steps a WarningCountdown by hand, one Tick for each simulated second, so no clock runs and no
 * real power action happens. Each Tick is handed a callable standing for the power request; the
 * returned TickResult and the number of calls show whether that tick asked for the action. Show
 * starts the count and Close puts it back to 30. The cases walk the orders in between: a full run,
 * repeated requests at zero, a failure, a cancel and a second Show.
 */
#include "core/warning_countdown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace hx {
namespace {

using Result = WarningCountdown::TickResult;

// Stands in for the power request: answers from a script and counts the calls.
struct PowerOffScript {
  std::vector<PowerOutcome::Kind> answers;
  int calls = 0;
  // The n-th call gets the n-th answer. A call beyond the script makes at() throw, so a
  // default-constructed script fails the test on any request at all.
  PowerOutcome operator()() { return {answers.at(static_cast<std::size_t>(calls++)), {}}; }
};

constexpr auto kDone = PowerOutcome::Kind::Done;
constexpr auto kRefused = PowerOutcome::Kind::Refused;
constexpr auto kFailed = PowerOutcome::Kind::Failed;

TEST(WarningCountdown, HiddenWindowShowsThirtyAndDoesNotCount) {
  WarningCountdown countdown;
  EXPECT_FALSE(countdown.Counting());
  EXPECT_EQ(countdown.Label(), L"30");
  int calls = 0;
  // Counted is also the result when nothing counts down: it only means that no request was made.
  EXPECT_EQ(countdown.Tick([&] {
    ++calls;
    return PowerOutcome::Done();
  }),
            Result::Counted);
  EXPECT_EQ(countdown.SecondsLeft(), 30);
  EXPECT_EQ(calls, 0);
}

TEST(WarningCountdown, CountsThirtyToZeroThenCallsThePowerOffOnTheThirtyFirstTick) {
  WarningCountdown countdown;
  countdown.Show();
  EXPECT_TRUE(countdown.Counting());
  PowerOffScript powerOff{{kDone}};
  for (int tick = 1; tick <= 30; ++tick) {
    // std::ref keeps the calls counted in this one object; a copy would take the count with it.
    ASSERT_EQ(countdown.Tick(std::ref(powerOff)), Result::Counted);
    ASSERT_EQ(countdown.Label(), std::to_wstring(30 - tick));
  }
  EXPECT_EQ(powerOff.calls, 0);
  EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::PowerRequested);
  EXPECT_EQ(powerOff.calls, 1);
}

TEST(WarningCountdown, AnAcceptedOrRefusedRequestStaysAtZeroAndAsksAgainNextTick) {
  WarningCountdown countdown;
  countdown.Show();
  // One answer for each of ticks 31, 32 and 33: even Done does not end the countdown.
  PowerOffScript powerOff{{kDone, kRefused, kRefused}};
  for (int tick = 1; tick <= 30; ++tick) countdown.Tick(std::ref(powerOff));
  for (int again = 1; again <= 3; ++again) {
    EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::PowerRequested);
    EXPECT_EQ(powerOff.calls, again);
    EXPECT_EQ(countdown.Label(), L"0");
    EXPECT_TRUE(countdown.Counting());
  }
}

TEST(WarningCountdown, AFailedPowerOffIsReportedOnceAndNeverRetried) {
  WarningCountdown countdown;
  countdown.Show();
  PowerOffScript powerOff{{kFailed}};
  for (int tick = 1; tick <= 30; ++tick) countdown.Tick(std::ref(powerOff));
  EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::PowerFailed);
  EXPECT_FALSE(countdown.Counting());
  // A failure stops the count but leaves it at 0; only the Close below brings back 30.
  EXPECT_EQ(countdown.SecondsLeft(), 0);
  for (int late = 0; late < 3; ++late) EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::Counted);
  EXPECT_EQ(powerOff.calls, 1);

  countdown.Close();
  EXPECT_EQ(countdown.Label(), L"30");
  EXPECT_FALSE(countdown.Counting());
}

TEST(WarningCountdown, CancelWithTwelveLeftThenShowAgainStartsFromThirty) {
  WarningCountdown countdown;
  countdown.Show();
  PowerOffScript powerOff;
  // 30 - 18 = 12 seconds left, well before any request is due.
  for (int tick = 1; tick <= 18; ++tick) countdown.Tick(std::ref(powerOff));
  ASSERT_EQ(countdown.Label(), L"12");

  countdown.Close();
  EXPECT_FALSE(countdown.Counting());
  EXPECT_EQ(countdown.Label(), L"30");
  EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::Counted);
  EXPECT_EQ(countdown.Label(), L"30");

  countdown.Show();
  EXPECT_TRUE(countdown.Counting());
  countdown.Tick(std::ref(powerOff));
  EXPECT_EQ(countdown.Label(), L"29");
  EXPECT_EQ(powerOff.calls, 0);
}

TEST(WarningCountdown, ShowingAgainWhileCountingDoesNotRestart) {
  WarningCountdown countdown;
  countdown.Show();
  PowerOffScript powerOff;
  for (int tick = 1; tick <= 10; ++tick) countdown.Tick(std::ref(powerOff));
  countdown.Show();
  EXPECT_EQ(countdown.Label(), L"20");
  EXPECT_TRUE(countdown.Counting());
}

TEST(WarningCountdown, ShowingAfterAFailureWithoutCloseStillGivesTheFullThirtySeconds) {
  WarningCountdown countdown;
  countdown.Show();
  PowerOffScript powerOff{{kFailed}};
  // Thirty ticks reach 0 and the thirty-first makes the request that fails.
  for (int tick = 1; tick <= 31; ++tick) countdown.Tick(std::ref(powerOff));
  ASSERT_FALSE(countdown.Counting());
  countdown.Show();
  EXPECT_EQ(countdown.Label(), L"30");
  EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::Counted);
  EXPECT_EQ(powerOff.calls, 1);
}

}  // namespace
}  // namespace hx
