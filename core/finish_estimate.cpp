/*
 * Turns successive progress readings into the time the slowest download ends and the time the
 * action follows. Start sets the plan and clears the state; each Read then extends a history per
 * download, from which TimeLeft takes a rate when there is no live speed, and the longest time
 * left gives the finish. Sharing replaces that with a countdown to the action, and TakeNews
 * compares the result with the one last told.
 */
#include "core/finish_estimate.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace hx {
namespace {

// Whole seconds for `bytes` at `perSecond`, rounded up; none when the rate is no rate.
std::optional<std::chrono::seconds> SecondsFor(std::uint64_t bytes, double perSecond) {
  if (!(perSecond > 0)) return std::nullopt;
  const double seconds = std::ceil(static_cast<double>(bytes) / perSecond);
  // Beyond any watch anyone waits for (and beyond what a time point holds): not known.
  constexpr double kTenYears = 10.0 * 366 * 24 * 3600;
  if (!(seconds < kTenYears)) return std::nullopt;
  return std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

}  // namespace

EstimateShown ShowEstimate(const Estimate& estimate, WallClock& clock, WallTime now) {
  EstimateShown shown;
  if (estimate.finish) shown.finish = clock.Local(*estimate.finish, now);
  if (estimate.action) shown.action = clock.Local(*estimate.action, now);
  return shown;
}

void FinishEstimate::Start(EstimatePlan plan) {
  plan_ = plan;
  sharing_ = false;
  history_.clear();
  estimate_ = {};
  told_.reset();
}

std::optional<std::chrono::seconds> FinishEstimate::TimeLeft(const ProgressReading& row,
                                                             const std::vector<Point>& points) const {
  if (!row.size || !row.done) return std::nullopt;
  // Tested before the pause, so a paused download that is complete needs 0 seconds, and before the
  // subtraction, which is unsigned and would wrap.
  if (*row.done >= *row.size) return std::chrono::seconds(0);
  if (row.paused) return std::nullopt;
  const std::uint64_t left = *row.size - *row.done;
  // A live speed of 0 gives none here; the history is not tried instead.
  if (row.liveSpeed) return SecondsFor(left, static_cast<double>(*row.liveSpeed));
  if (points.size() < 2) return std::nullopt;
  const Point& first = points.front();
  const Point& last = points.back();
  // With 100 bytes done at 0 s and 700 at 60 s the rate is 10 bytes a second, and 95 bytes left
  // take 9.5 s, rounded up to 10.
  const double span = std::chrono::duration<double>(last.at - first.at).count();
  if (last.done <= first.done || !(span > 0)) return std::nullopt;
  return SecondsFor(left, static_cast<double>(last.done - first.done) / span);
}

WallTime FinishEstimate::Capped(WallTime action) const {
  return plan_.deadline && *plan_.deadline < action ? *plan_.deadline : action;
}

const Estimate& FinishEstimate::Read(Clock::time_point now, const std::vector<ProgressReading>& rows) {
  std::unordered_set<std::wstring> present;
  // No rows leave this at 0, so the finish is now; one row without a time empties it for the whole
  // reading.
  std::optional<std::chrono::seconds> longest = std::chrono::seconds(0);
  for (const ProgressReading& row : rows) {
    present.insert(row.key);
    std::vector<Point>& points = history_[row.key];
    if (row.done) {
      // A download that went back (the client checks it again, or it began anew) starts a new series.
      if (!points.empty() && *row.done < points.back().done) points.clear();
      points.push_back(Point{now, *row.done});
      const auto old = std::find_if(points.begin(), points.end(), [&](const Point& p) { return now - p.at <= window_; });
      points.erase(points.begin(), old);
    }
    const std::optional<std::chrono::seconds> left = TimeLeft(row, points);
    if (!left) {
      longest.reset();
    } else if (longest) {
      longest = std::max(*longest, *left);
    }
  }
  std::erase_if(history_, [&](const auto& entry) { return !present.contains(entry.first); });

  estimate_.finish = longest ? std::optional<WallTime>(clock_.Now() + *longest) : std::nullopt;
  estimate_.action.reset();
  if (estimate_.finish) estimate_.action = Capped(*estimate_.finish + plan_.sharing + plan_.warning);
  return estimate_;
}

const Estimate& FinishEstimate::Sharing(std::chrono::seconds left) {
  const WallTime wall = clock_.Now();
  // Only the first call after Start fixes the finish; later ones move just the action.
  if (!sharing_) {
    sharing_ = true;
    history_.clear();
    estimate_.finish = wall;  // the downloads are done now
  }
  estimate_.action = Capped(wall + std::max(left, std::chrono::seconds(0)) + plan_.warning);
  return estimate_;
}

// Measured from the estimate last told, not the last one reckoned, so small moves add up: 6
// minutes later is no news, another 6 makes 12 and is. Exactly 10 is none.
bool FinishEstimate::TakeNews() {
  const auto moved = [&] {
    if (!told_ || told_->action.has_value() != estimate_.action.has_value()) return true;
    if (!estimate_.action) return false;
    const auto by = *estimate_.action - *told_->action;
    return by > kEstimateNewsMove || -by > kEstimateNewsMove;
  };
  if (!moved()) return false;
  told_ = estimate_;
  return true;
}

}  // namespace hx
