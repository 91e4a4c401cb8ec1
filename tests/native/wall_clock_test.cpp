/*
 * Checks that both clocks turn an instant into a local time plus a signed count of calendar days
 * from a reference instant, the system clock against itself and the fake against fixed UTC cases.
 */
#include "core/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "tests/common/road_fakes.h"

namespace hx {
namespace {

using namespace std::chrono_literals;

TEST(SystemWallClock, ReadsTheLocalClockAndCountsTheDaysBetween) {
  WallClock& clock = SystemWallClock();
  const WallTime now = clock.Now();
  for (const ClockTime time : {ClockTime{0, 0}, ClockTime{7, 30}, ClockTime{23, 59}}) {
    SCOPED_TRACE(ClockTimeText(time));
    const DeadlineInstant next = clock.Next(now, time);
    // At 10:00, for example, 7:30 has passed, so Next gives tomorrow's and Local must count 1 day;
    // 23:59 is still today's, 0.
    EXPECT_EQ(clock.Local(next.at, now), (LocalReading{time, next.tomorrow ? 1 : 0}));
  }
  // Noon three days on is the third day, whatever a daylight-saving change does to its hour.
  const WallTime noon = clock.Next(now, ClockTime{12, 0}).at;
  const std::optional<LocalReading> later = clock.Local(noon + 72h, noon);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->days, 3);
  EXPECT_NEAR(later->time.hour, 12, 1);
  EXPECT_EQ(clock.Local(noon, noon + 72h)->days, -3);
}

TEST(FakeWallClock, ReadsUtcAndCountsDaysAcrossMidnight) {
  fakes::FakeWallClock clock;
  const WallTime day = WallTime{} + std::chrono::days(20000);
  // Days count midnights crossed, not 24-hour spans: 23:50 to 00:20 is thirty minutes yet reads as
  // day 1.
  const struct {
    WallTime at, from;
    LocalReading reading;
  } cases[] = {
      {day + 23h + 50min, day + 23h, {{23, 50}, 0}},
      {day + 24h + 20min, day + 23h + 50min, {{0, 20}, 1}},
      {day + 72h + 5h, day + 1min, {{5, 0}, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(clock.Local(c.at, c.from), c.reading);
}

}  // namespace
}  // namespace hx
