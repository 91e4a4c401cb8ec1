#include "core/deadline.h"

#include <ctime>

namespace hx {

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

class SystemClock final : public WallClock {
 public:
  WallTime Now() override { return std::chrono::system_clock::now(); }

  DeadlineInstant Next(WallTime from, ClockTime time) override {
    const std::time_t start = std::chrono::system_clock::to_time_t(from);
    for (int days = 0; days < 2; ++days) {
      // localtime's buffer is shared, but only the window's thread asks.
      const std::tm* local = std::localtime(&start);
      if (local == nullptr) break;
      std::tm at = *local;
      at.tm_mday += days;  // mktime carries it into the next month or year
      at.tm_hour = time.hour;
      at.tm_min = time.minute;
      at.tm_sec = 0;
      at.tm_isdst = -1;  // as the day has it: a daylight-saving change between now and then counts
      const std::time_t instant = std::mktime(&at);
      if (instant == static_cast<std::time_t>(-1)) break;
      const WallTime candidate = std::chrono::system_clock::from_time_t(instant);
      if (candidate > from) return {candidate, days > 0};
    }
    // No local time to be had: a day from now, never in the past.
    return {from + std::chrono::hours(24), true};
  }

  std::optional<LocalReading> Local(WallTime at, WallTime from) override {
    const std::optional<std::tm> there = LocalTm(at), here = LocalTm(from);
    if (!there || !here) return std::nullopt;
    const auto day = [](const std::tm& t) {
      return std::chrono::sys_days(std::chrono::year(t.tm_year + 1900) / (t.tm_mon + 1) / t.tm_mday);
    };
    return LocalReading{ClockTime{there->tm_hour, there->tm_min},
                        static_cast<int>((day(*there) - day(*here)).count())};
  }

 private:
  static std::optional<std::tm> LocalTm(WallTime at) {
    const std::time_t instant = std::chrono::system_clock::to_time_t(at);
    // localtime's buffer is shared, but only the window's thread asks.
    const std::tm* local = std::localtime(&instant);
    if (local == nullptr) return std::nullopt;
    return *local;
  }
};

}  // namespace

std::optional<ClockTime> ClockTimeFromText(std::wstring_view text) {
  const std::size_t colon = text.find(L':');
  if (colon == std::wstring_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != colon && !IsDigit(text[i])) return std::nullopt;
  }
  ClockTime time;
  for (std::size_t i = 0; i < colon; ++i) time.hour = time.hour * 10 + (text[i] - L'0');
  time.minute = (text[colon + 1] - L'0') * 10 + (text[colon + 2] - L'0');
  if (time.hour > 23 || time.minute > 59) return std::nullopt;
  return time;
}

std::wstring ClockTimeText(ClockTime time) {
  const auto two = [](int n) { return std::wstring{static_cast<wchar_t>(L'0' + n / 10), static_cast<wchar_t>(L'0' + n % 10)}; };
  return two(time.hour) + L":" + two(time.minute);
}

WallClock& SystemWallClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace hx
