// Stand-ins for the wall clock 最晚 is measured by and for the download client's closer, shared by
// the native, Qt and Windows tests.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "core/client_closer.h"
#include "core/deadline.h"
#include "core/power.h"

namespace hx::fakes {

// A wall clock the test sets, its local time UTC.
class FakeWallClock final : public WallClock {
 public:
  FakeWallClock() = default;
  explicit FakeWallClock(WallTime start) : now(start) {}
  WallTime now{};
  WallTime Now() override { return now; }
  DeadlineInstant Next(WallTime from, ClockTime time) override {
    const WallTime today = std::chrono::floor<std::chrono::days>(from) + std::chrono::hours(time.hour) +
                           std::chrono::minutes(time.minute);
    if (today > from) return {today, false};
    return {today + std::chrono::days(1), true};
  }
  std::optional<LocalReading> Local(WallTime at, WallTime from) override {
    const auto day = std::chrono::floor<std::chrono::days>(at);
    const auto minutes = std::chrono::floor<std::chrono::minutes>(at - day).count();
    return LocalReading{ClockTime{static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)},
                        static_cast<int>((day - std::chrono::floor<std::chrono::days>(from)).count())};
  }
};

// A download client asked to close before the action: Start answers `answer`, and it has ended
// (or the closer's own bound is over) once the test sets `finished`, the close coming to `result`.
class ScriptedCloser final : public ClientCloser {
 public:
  Started answer = Started::Closing;
  bool finished = false;
  Outcome result = Outcome::Ended;
  std::vector<PowerAction> started;  // each Start's action
  int finishedAsked = 0;
  int abandoned = 0;

  Started Start(PowerAction action) noexcept override {
    started.push_back(action);
    return answer;
  }
  bool Finished() noexcept override {
    ++finishedAsked;
    return finished;
  }
  Outcome Result() noexcept override { return result; }
  void Abandon() noexcept override { ++abandoned; }
};

}  // namespace hx::fakes
