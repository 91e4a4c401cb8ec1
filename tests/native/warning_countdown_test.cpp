#include "core/warning_countdown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace hx {
namespace {

using Result = WarningCountdown::TickResult;

// Stands in for the power-off routine: answers from a script and counts the calls.
struct PowerOffScript {
  std::vector<bool> answers;
  int calls = 0;
  bool operator()() { return answers.at(static_cast<std::size_t>(calls++)); }
};

TEST(WarningCountdown, HiddenWindowShowsThirtyAndDoesNotCount) {
  WarningCountdown countdown;
  EXPECT_FALSE(countdown.Counting());
  EXPECT_EQ(countdown.Label(), L"30");
  int calls = 0;
  EXPECT_EQ(countdown.Tick([&] {
    ++calls;
    return true;
  }),
            Result::Counted);
  EXPECT_EQ(countdown.SecondsLeft(), 30);
  EXPECT_EQ(calls, 0);
}

TEST(WarningCountdown, CountsThirtyToZeroThenCallsThePowerOffOnTheThirtyFirstTick) {
  WarningCountdown countdown;
  countdown.Show();
  EXPECT_TRUE(countdown.Counting());
  PowerOffScript powerOff{{true}};
  for (int tick = 1; tick <= 30; ++tick) {
    ASSERT_EQ(countdown.Tick(std::ref(powerOff)), Result::Counted);
    ASSERT_EQ(countdown.Label(), std::to_wstring(30 - tick));
  }
  EXPECT_EQ(powerOff.calls, 0);
  EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::PowerOffRequested);
  EXPECT_EQ(powerOff.calls, 1);
}

TEST(WarningCountdown, AnAcceptedPowerOffStaysAtZeroAndAsksAgainNextTick) {
  WarningCountdown countdown;
  countdown.Show();
  PowerOffScript powerOff{{true, true, true}};
  for (int tick = 1; tick <= 30; ++tick) countdown.Tick(std::ref(powerOff));
  for (int again = 1; again <= 3; ++again) {
    EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::PowerOffRequested);
    EXPECT_EQ(powerOff.calls, again);
    EXPECT_EQ(countdown.Label(), L"0");
    EXPECT_TRUE(countdown.Counting());
  }
}

TEST(WarningCountdown, AFailedPowerOffIsReportedOnceAndNeverRetried) {
  WarningCountdown countdown;
  countdown.Show();
  PowerOffScript powerOff{{false}};
  for (int tick = 1; tick <= 30; ++tick) countdown.Tick(std::ref(powerOff));
  EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::PowerOffFailed);
  EXPECT_FALSE(countdown.Counting());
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
  PowerOffScript powerOff{{false}};
  for (int tick = 1; tick <= 31; ++tick) countdown.Tick(std::ref(powerOff));
  ASSERT_FALSE(countdown.Counting());
  countdown.Show();
  EXPECT_EQ(countdown.Label(), L"30");
  EXPECT_EQ(countdown.Tick(std::ref(powerOff)), Result::Counted);
  EXPECT_EQ(powerOff.calls, 1);
}

}  // namespace
}  // namespace hx
