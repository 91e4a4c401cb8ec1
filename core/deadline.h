// 最晚 ("at the latest"): a time of day by which the action comes even when the ticked downloads are
// not finished, and the wall clock it is measured by.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace hx {

struct ClockTime {
  int hour = 0;    // 0 … 23
  int minute = 0;  // 0 … 59
  bool operator==(const ClockTime&) const = default;
};

// "07:30" or "7:30": one or two ASCII digits for the hour (0 to 23), ":", two for the minutes (00 to
// 59). Nothing for anything else ("24:00", "07:60", "7.30", full-width digits).
std::optional<ClockTime> ClockTimeFromText(std::wstring_view text);
// "07:30", as setting.ini stores it and the status line shows it.
std::wstring ClockTimeText(ClockTime time);

using WallTime = std::chrono::system_clock::time_point;

// Where a time of day falls: the instant, and whether it is on the day after the one asked from.
struct DeadlineInstant {
  WallTime at;
  bool tomorrow = false;
  bool operator==(const DeadlineInstant&) const = default;
};

// How the local clock reads at an instant, and how many days after a given day that is.
struct LocalReading {
  ClockTime time;
  int days = 0;  // 0: the same day, 1: the next, …
  bool operator==(const LocalReading&) const = default;
};

// The clock on the wall, which the user may set, the network may correct and a time zone or a
// daylight-saving change may move: deadlines are instants compared with Now() at each tick.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual WallTime Now() = 0;
  // The first instant after `from` at which the local clock reads `time`: today while it is still
  // ahead, otherwise tomorrow.
  virtual DeadlineInstant Next(WallTime from, ClockTime time) = 0;
  // The local clock at `at`, its day counted from the day of `from`; none when no local time can be
  // had.
  virtual std::optional<LocalReading> Local(WallTime at, WallTime from) = 0;
};

// The computer's clock in its own time zone. Called on the window's thread only.
WallClock& SystemWallClock();

}  // namespace hx
