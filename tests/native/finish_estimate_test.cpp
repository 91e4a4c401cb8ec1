/*
 * Checks how FinishEstimate turns progress readings into the wall-clock times when the last
 * download should finish and when the computer's action should follow. The tests start an estimate
 * with a plan, feed it rows at chosen moments through ReadAt or SharingAt, then compare the result
 * with times worked out by hand. Both helpers set the fake wall clock before they call the
 * estimate, because its answers are wall times while the readings carry a steady time. Start
 * begins a watch afresh and drops what came before, so it precedes the readings. The last test
 * covers ShowEstimate, which puts those times on the local clock.
 */
#include "core/finish_estimate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/road_fakes.h"

namespace hx {
namespace {

using namespace std::chrono_literals;
using Clock = FinishEstimate::Clock;

constexpr std::uint64_t kMB = 1000 * 1000;
const Clock::time_point kT0{};
const WallTime kWall0 = WallTime{} + std::chrono::hours(24 * 20000);

ProgressReading Row(const wchar_t* key, std::optional<std::uint64_t> size, std::optional<std::uint64_t> done) {
  return ProgressReading{key, size, done, false, std::nullopt};
}
// Takes the row by value, so the caller's own row stays unpaused. The paused-row case needs this
// where it chooses between b and Paused(b).
ProgressReading Paused(ProgressReading row) {
  row.paused = true;
  return row;
}
// A live speed of 0 differs from an empty one: 0 says the download stands still and makes the
// estimate unknown, while empty leaves the rate to the readings.
ProgressReading Live(ProgressReading row, std::uint64_t speed) {
  row.liveSpeed = speed;
  return row;
}

// The wall clock and the steady one move together from kWall0 and kT0.
const Estimate& ReadAt(FinishEstimate& estimate, fakes::FakeWallClock& wall, std::chrono::seconds t,
                       const std::vector<ProgressReading>& rows) {
  wall.now = kWall0 + t;
  return estimate.Read(kT0 + t, rows);
}
const Estimate& SharingAt(FinishEstimate& estimate, fakes::FakeWallClock& wall, std::chrono::seconds t,
                          std::chrono::seconds left) {
  // Sharing is given only the time left, not the present moment, so the clock has to be right
  // before the call.
  wall.now = kWall0 + t;
  return estimate.Sharing(left);
}

// A reading every 10 s of the series each row's function gives for that moment.
struct Series {
  const char* what;
  EstimatePlan plan;
  // The reading at this time is included, so 100 s means eleven readings and 0 s just one.
  std::chrono::seconds until;  // the last reading's time
  std::function<std::vector<ProgressReading>(std::chrono::seconds)> rows;
  std::optional<std::chrono::seconds> finish;  // from the start; none: unknown
  std::optional<std::chrono::seconds> action;
};

TEST(FinishEstimate, ReckonsTheLastFinishAndTheActionFromTheReadingsOrSaysUnknown) {
  // Sharing for 30 minutes, a warning of 30 s and no latest time: a finish at 600 s puts the
  // action at 600 + 1800 + 30 = 2430 s.
  const EstimatePlan plain{30min, 30s, std::nullopt};
  const auto steady = [](std::uint64_t size, std::uint64_t perSecond) {
    // Bytes done at time t, held at the full size once it is reached. The inner function copies
    // size and perSecond, since the outer call's parameters are gone when it runs.
    return [=](std::chrono::seconds t) { return std::min<std::uint64_t>(size, perSecond * static_cast<std::uint64_t>(t.count())); };
  };
  const auto oneMB = steady(600 * kMB, kMB);
  const Series table[] = {
      {"steady 1 MB/s: done at 600 s, the action sharing and warning later", plain, 100s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(t))}; }, 600s, 600s + 30min + 30s},
      {"the last of two decides", plain, 100s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(t)), Row(L"b", 300 * kMB, steady(300 * kMB, 2 * kMB)(t))}; },
       600s, 600s + 30min + 30s},
      {"a single reading tells no rate", plain, 0s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(t))}; }, std::nullopt, std::nullopt},
      {"a stall over the whole window: unknown, never a guess", plain, 500s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(std::min(t, 100s)))}; }, std::nullopt, std::nullopt},
      {"a stall then a restart: known again, at the rate over the window", plain, 500s,
       // 100 MB by 100 s, nothing until 400 s, then 1 MB/s: 100 MB over the last 300 s, so the 400 MB
       // left take 1200 s
       [&](auto t) {
         // At 500 s this gives 200 MB, against 100 MB at 200 s where the window begins. The last
         // step alone would say 1 MB/s and a finish at 900 s, so the expected 1700 s shows that
         // the stall counts.
         const std::uint64_t done = t <= 100s ? oneMB(t) : t <= 400s ? 100 * kMB : 100 * kMB + oneMB(t - 400s);
         return std::vector{Row(L"a", 600 * kMB, done)};
       },
       500s + 1200s, 500s + 1200s + 30min + 30s},
      {"a row paused at the last reading makes the whole set unknown, however it moved before", plain, 100s,
       [&](auto t) {
         const ProgressReading b = Row(L"b", 600 * kMB, oneMB(t));
         return std::vector{Row(L"a", 600 * kMB, oneMB(t)), t < 100s ? b : Paused(b)};
       },
       std::nullopt, std::nullopt},
      {"a paused row that is complete waits for nothing", plain, 100s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(t)), Paused(Row(L"b", 600 * kMB, 600 * kMB))}; },
       600s, 600s + 30min + 30s},
      {"one row of unknown size", plain, 100s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(t)), Row(L"b", std::nullopt, oneMB(t))}; },
       std::nullopt, std::nullopt},
      {"one row of unknown progress", plain, 100s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(t)), Row(L"b", 600 * kMB, std::nullopt)}; },
       std::nullopt, std::nullopt},
      {"the live link's speed wins over the readings", plain, 100s,
       [&](auto t) { return std::vector{Live(Row(L"a", 600 * kMB, oneMB(t)), 5 * kMB)}; }, 100s + 100s, 200s + 30min + 30s},
      {"the live link says it stands still: unknown", plain, 100s,
       [&](auto t) { return std::vector{Live(Row(L"a", 600 * kMB, oneMB(t)), 0)}; }, std::nullopt, std::nullopt},
      {"a download that went back starts a new series", plain, 100s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, t < 100s ? 300 * kMB + oneMB(t) : 0)}; }, std::nullopt, std::nullopt},
      {"最晚 earlier than the finish comes first", EstimatePlan{30min, 30s, kWall0 + 1000s}, 100s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(t))}; }, 600s, 1000s},
      {"最晚 later than the action changes nothing", EstimatePlan{30min, 30s, kWall0 + 10h}, 100s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(t))}; }, 600s, 600s + 30min + 30s},
      {"no sharing minutes", EstimatePlan{0s, 30s, std::nullopt}, 100s,
       [&](auto t) { return std::vector{Row(L"a", 600 * kMB, oneMB(t))}; }, 600s, 630s},
      {"a rate that would take centuries is not known", plain, 100s,
       [&](auto t) { return std::vector{Row(L"a", ~std::uint64_t{0}, static_cast<std::uint64_t>(t.count()))}; },
       std::nullopt, std::nullopt},
  };
  for (const Series& series : table) {
    SCOPED_TRACE(series.what);
    // Declared before the estimate that reads it, and new for each case along with it, so no
    // reading carries over to the next case.
    fakes::FakeWallClock wall;
    FinishEstimate estimate(wall);
    estimate.Start(series.plan);
    for (std::chrono::seconds t = 0s; t <= series.until; t += 10s) ReadAt(estimate, wall, t, series.rows(t));
    const Estimate& result = estimate.Current();
    const auto at = [](std::optional<std::chrono::seconds> offset) {
      return offset ? std::optional<WallTime>(kWall0 + *offset) : std::nullopt;
    };
    EXPECT_EQ(result.finish, at(series.finish));
    EXPECT_EQ(result.action, at(series.action));
  }
}

TEST(FinishEstimate, ASlowerRateOverTheWindowMovesTheFinishLater) {
  fakes::FakeWallClock wall;
  FinishEstimate estimate(wall);
  estimate.Start({0s, 30s, std::nullopt});
  // 2 MB/s for 300 s, then 1 MB/s: the window forgets the faster start.
  std::uint64_t done = 0;
  std::optional<WallTime> early;
  for (std::chrono::seconds t = 0s; t <= 900s; t += 10s) {
    ReadAt(estimate, wall, t, {Row(L"a", 3000 * kMB, done)});
    if (t == 300s) early = estimate.Current().finish;
    // Grows after the reading, so the one at 300 s sees 30 steps of 20 MB, which is 600 MB. The 60
    // slower steps up to 900 s add 600 MB more, leaving 1800 of the 3000 MB.
    done += (t < 300s ? 2 : 1) * 10 * kMB;
  }
  ASSERT_TRUE(early);
  EXPECT_EQ(*early, kWall0 + 300s + 1200s);                       // 2400 MB left at 2 MB/s
  EXPECT_EQ(estimate.Current().finish, kWall0 + 900s + 1800s);    // 1800 MB left at 1 MB/s
}

TEST(FinishEstimate, WhileSharingTheActionIsExactAndANewWatchForgetsTheLast) {
  fakes::FakeWallClock wall;
  FinishEstimate estimate(wall);
  estimate.Start({30min, 30s, std::nullopt});
  ReadAt(estimate, wall, 0s, {Row(L"a", 100 * kMB, 0)});
  // 50 MB in 10 s is 5 MB/s, so the remaining 50 MB take another 10 s.
  ReadAt(estimate, wall, 10s, {Row(L"a", 100 * kMB, 50 * kMB)});
  EXPECT_EQ(estimate.Current().finish, kWall0 + 20s);

  // Done at 20 s; a minute into the sharing the action is its 29 minutes and the warning away.
  SharingAt(estimate, wall, 20s, 30min);
  // The action comes to 80 + 1740 + 30 = 1850 s, the same moment as 20 + 1800 + 30. It does not
  // drift while the sharing runs down, and the finish stays where it was.
  const Estimate& sharing = SharingAt(estimate, wall, 80s, 29min);
  EXPECT_EQ(sharing.finish, kWall0 + 20s);
  EXPECT_EQ(sharing.action, kWall0 + 80s + 29min + 30s);

  // 最晚 caps the sharing too.
  estimate.Start({30min, 30s, kWall0 + 15min});
  EXPECT_EQ(estimate.Current(), Estimate{});
  EXPECT_EQ(SharingAt(estimate, wall, 0s, 30min).action, kWall0 + 15min);
  estimate.DropDeadline();
  EXPECT_EQ(SharingAt(estimate, wall, 0s, 30min).action, kWall0 + 30min + 30s);

  // The readings of the last watch count no more: one reading is no rate.
  estimate.Start({30min, 30s, std::nullopt});
  // Had the 50 MB read at 10 s still counted, 10 MB in 10 s would have given a rate and a known
  // finish.
  EXPECT_EQ(ReadAt(estimate, wall, 20s, {Row(L"a", 100 * kMB, 60 * kMB)}).finish, std::nullopt);
}

TEST(FinishEstimate, ADownloadThatFinishedLeavesTheOthersToDecide) {
  fakes::FakeWallClock wall;
  FinishEstimate estimate(wall);
  estimate.Start({0s, 30s, std::nullopt});
  for (std::chrono::seconds t = 0s; t <= 50s; t += 10s) {
    const std::uint64_t step = static_cast<std::uint64_t>(t.count()) * kMB;
    std::vector<ProgressReading> rows{Row(L"fast", 100 * kMB, step), Paused(Row(L"held", 100 * kMB, 0))};
    // Up to 30 s the paused, incomplete row keeps the estimate unknown. A row absent from the
    // reading counts as finished, so from 40 s on the fast one alone decides: 50 MB left at 50 s,
    // at 1 MB/s.
    if (t >= 40s) rows.erase(rows.begin() + 1);  // its file went: it has finished
    ReadAt(estimate, wall, t, rows);
  }
  EXPECT_EQ(estimate.Current().finish, kWall0 + 100s);
  // Every file gone: finished now.
  EXPECT_EQ(ReadAt(estimate, wall, 60s, {}).finish, kWall0 + 60s);
}

TEST(FinishEstimate, IsNewsAtTheStartWhenItBecomesKnownOrUnknownAndWhenTheActionMovesMoreThanTenMinutes) {
  fakes::FakeWallClock wall;
  FinishEstimate estimate(wall, 100s);  // a window of one step: the rate is the one since the reading before
  estimate.Start({0s, 30s, std::nullopt});
  const struct {
    const char* what;
    std::uint64_t done;  // of 600 MB, read 100 s after the one before
    bool paused;
    bool news;
  } script[] = {
      {"the first of the watch, unknown as yet", 0, false, true},
      {"still unknown", 0, false, false},
      {"known: 1 MB/s, the finish 500 s on", 100 * kMB, false, true},
      {"the same rate", 200 * kMB, false, false},
      {"slower: 350 MB left at 0.5 MB/s, the finish 6 min 40 s later than told", 250 * kMB, false, false},
      {"slower still: 0.1 MB/s, far later", 260 * kMB, false, true},
      {"paused: unknown again", 260 * kMB, true, true},
      {"still paused", 260 * kMB, true, false},
  };
  std::chrono::seconds t = 0s;
  for (const auto& step : script) {
    SCOPED_TRACE(step.what);
    ProgressReading row = Row(L"a", 600 * kMB, step.done);
    row.paused = step.paused;
    ReadAt(estimate, wall, t, {row});
    // The known finishes are 700, 700, 1100 and 3900 s. The move of 400 s is under ten minutes and
    // no news, the one to 3900 s is. Without sharing minutes the action moves exactly as the
    // finish does.
    EXPECT_EQ(estimate.TakeNews(), step.news);
    t += 100s;
  }
  estimate.Start({0s, 30s, std::nullopt});
  EXPECT_TRUE(estimate.TakeNews()) << "a new watch tells its first estimate again";
}

TEST(ShowEstimate, PutsTheTimesOnTheLocalClockWithTheirDay) {
  fakes::FakeWallClock clock;
  // A whole number of days is midnight on the fake clock, so now is 23:50 of the day before and
  // ten minutes are enough to change the day.
  const WallTime midnight = WallTime{} + std::chrono::days(20000);
  const WallTime now = midnight - 10min;  // 23:50
  const struct {
    const char* what;
    Estimate estimate;
    // The number after each clock time counts calendar days from now: 02:10 is only 2 h 20 min
    // ahead, yet already day 1.
    EstimateShown shown;
  } cases[] = {
      {"both today", {now + 5min, now + 9min}, {LocalReading{{23, 55}, 0}, LocalReading{{23, 59}, 0}}},
      {"the finish today, the action after midnight", {now + 5min, now + 41min},
       {LocalReading{{23, 55}, 0}, LocalReading{{0, 31}, 1}}},
      {"both tomorrow", {midnight + 2h + 10min, midnight + 2h + 41min},
       {LocalReading{{2, 10}, 1}, LocalReading{{2, 41}, 1}}},
      {"unknown stays unknown", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowEstimate(c.estimate, clock, now), c.shown) << c.what;
}

}  // namespace
}  // namespace hx
