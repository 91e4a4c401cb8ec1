/*
 * Hands out copies of the ticked rows to be read elsewhere and merges the answer back into the
 * list. Due raises the pending flag, and no further round starts until Apply or Cancel lowers it.
 * The list may change in between, so Apply checks each remembered place against the row's path.
 */
#include "core/progress_refresh.h"

#include <utility>

namespace hx {
namespace {

bool Known(const TaskDetails& details) {
  return !details.Name.empty() || details.Size.has_value() || details.Percent.has_value() || details.State != TaskState::Unknown;
}

}  // namespace

std::optional<DetailsRound> ProgressRefresh::Due(Clock::time_point now, MonitorState state, const TaskList& tasks) {
  if (state != MonitorState::Watching || pending_) return std::nullopt;
  if (lastRead_ && now - *lastRead_ < interval_) return std::nullopt;
  DetailsRound round;
  for (std::size_t i = 0; i < tasks.Size(); ++i) {
    const TaskRow& row = tasks[i];
    if (!row.Checked) continue;
    round.places.push_back(i);
    // Details start empty, so a row the reader leaves alone fails Known in Apply and keeps what it
    // shows.
    round.rows.push_back(TaskRow{row.Caption, row.FullPath, row.Checked, {}, row.Companions});
  }
  if (round.rows.empty()) return std::nullopt;
  // Reached only with a ticked row, so an empty round does not use up the interval.
  lastRead_ = now;
  pending_ = true;
  return round;
}

std::vector<std::size_t> ProgressRefresh::Apply(const DetailsRound& round, MonitorState state, TaskList& tasks) {
  std::vector<std::size_t> changed;
  if (!pending_) return changed;
  pending_ = false;
  if (state == MonitorState::Idle) return changed;
  for (std::size_t k = 0; k < round.places.size() && k < round.rows.size(); ++k) {
    const std::size_t place = round.places[k];
    const TaskRow& read = round.rows[k];
    if (place >= tasks.Size() || tasks[place].FullPath != read.FullPath) continue;
    // Files that could not be read are tried again at the next reading, should they still differ.
    if (!Known(read.Details)) continue;
    // Stored even when the details turn out equal; otherwise the next round would carry outdated
    // companions.
    tasks.SetCompanions(place, read.Companions);
    if (tasks[place].Details == read.Details) continue;
    tasks.SetDetails(place, read.Details);
    changed.push_back(place);
  }
  return changed;
}

}  // namespace hx
