// When will it be done: the time the last ticked download finishes and the time the action comes,
// reckoned from the downloads' progress as it is read again while watching. Never a guess: a
// download that does not move, is paused, or whose size or progress is not known makes the finish
// unknown. Shown only; the monitor never looks at it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/deadline.h"

namespace hx {

// The span of readings a download's rate is taken over.
inline constexpr std::chrono::seconds kEstimateWindow{300};
// How far the action's time moves before a log tells it again.
inline constexpr std::chrono::minutes kEstimateNewsMove{10};

// One ticked download as one reading saw it.
struct ProgressReading {
  std::wstring key;                         // the row's full path: the same download from reading to reading
  std::optional<std::uint64_t> size;        // bytes, when known
  std::optional<std::uint64_t> done;        // bytes done, when known
  bool paused = false;                      // paused or stopped: it does not finish by itself
  std::optional<std::uint64_t> liveSpeed;   // the client's own word, bytes per second, while it answers
};

// What stays the same for a whole watch.
struct EstimatePlan {
  std::chrono::seconds sharing{0};                // the sharing minutes
  std::chrono::seconds warning{30};               // the warning's length
  std::optional<WallTime> deadline;               // 最晚's instant, while it is armed
  bool operator==(const EstimatePlan&) const = default;
};

struct Estimate {
  std::optional<WallTime> finish;  // the last ticked download's end; none when unknown
  std::optional<WallTime> action;  // the request; none when unknown
  bool operator==(const Estimate&) const = default;
};

// An estimate as the status line shows it: its times on the local clock, their days counted from
// today's ("明天 02:10").
struct EstimateShown {
  std::optional<LocalReading> finish;  // none: not known
  std::optional<LocalReading> action;
  bool operator==(const EstimateShown&) const = default;
};
EstimateShown ShowEstimate(const Estimate& estimate, WallClock& clock, WallTime now);

class FinishEstimate {
 public:
  using Clock = std::chrono::steady_clock;

  // `clock` tells the finish's and the action's time, and must outlive the estimate.
  explicit FinishEstimate(WallClock& clock, std::chrono::seconds window = kEstimateWindow)
      : clock_(clock), window_(window) {}

  // A watch begins: the readings of the last one are dropped.
  void Start(EstimatePlan plan);
  // 最晚 fired or was dropped: the action no longer waits for it.
  void DropDeadline() noexcept { plan_.deadline.reset(); }

  // One reading of every ticked download whose file is still there, taken at `now`; the estimate
  // is reckoned again from it. A download left out has finished.
  const Estimate& Read(Clock::time_point now, const std::vector<ProgressReading>& rows);

  // The downloads are done and the sharing has `left` to go: the action's time is exact, and the
  // finish is when the sharing began.
  const Estimate& Sharing(std::chrono::seconds left);

  const Estimate& Current() const noexcept { return estimate_; }
  // The current estimate on the local clock, as of now.
  EstimateShown Shown() const { return ShowEstimate(estimate_, clock_, clock_.Now()); }

  // Whether the estimate is news since it was last told: the first of a watch, one that became
  // known or unknown, or an action that moved more than kEstimateNewsMove. Asking takes the news.
  bool TakeNews();

 private:
  struct Point {
    Clock::time_point at;
    std::uint64_t done = 0;
  };
  // The time `row` still needs, by its readings within the window; none when it cannot be told.
  std::optional<std::chrono::seconds> TimeLeft(const ProgressReading& row, const std::vector<Point>& points) const;
  // `action`, or 最晚's instant when that comes first.
  WallTime Capped(WallTime action) const;

  WallClock& clock_;
  std::chrono::seconds window_;
  EstimatePlan plan_;
  bool sharing_ = false;
  std::unordered_map<std::wstring, std::vector<Point>> history_;  // by download, oldest first
  Estimate estimate_;
  std::optional<Estimate> told_;  // the last one TakeNews gave
};

}  // namespace hx
