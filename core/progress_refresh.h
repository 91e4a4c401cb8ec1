// While the monitor watches, the ticked rows' names, sizes and progress are read again now and then,
// off the window's thread, so that the list shows how far each download has come. This decides when
// and which rows; the window only carries it out. What is read is shown and nothing more: the
// monitor never looks at it, and neither ticks nor completion change with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/monitor.h"
#include "core/task_list.h"

namespace hx {

// The least time between two readings of the same rows.
inline constexpr std::chrono::milliseconds kProgressRefreshInterval{10000};

// One re-reading: copies of the ticked rows (their names, paths and the companion files of their
// last reading) and their places in the list. The reader fills in the details of the copies whose
// companion files changed, and what it saw of those files; the others come back with empty details.
struct DetailsRound {
  std::vector<std::size_t> places;
  std::vector<TaskRow> rows;
};

class ProgressRefresh {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressRefresh(std::chrono::milliseconds interval = kProgressRefreshInterval) noexcept
      : interval_(interval) {}

  // A round is out: no second one begins until it is back or cancelled.
  bool Pending() const noexcept { return pending_; }

  // Every row's details have just been read (a listing): the next reading is one interval away.
  void Described(Clock::time_point now) noexcept { lastRead_ = now; }

  // Asked on every monitor tick: the round to read now, or nullopt. A round is due while watching
  // (not idle; not sharing either, when the finished downloads' files are gone), with no round out,
  // once at least one interval has passed since the last reading began, and only with a ticked row.
  std::optional<DetailsRound> Due(Clock::time_point now, MonitorState state, const TaskList& tasks);

  // The round that is out is given up (a listing replaces the rows): its answer must never reach
  // Apply (the caller abandons the job), and should one come all the same it changes nothing.
  void Cancel() noexcept { pending_ = false; }

  // Carries a round's details, and the companion files they were read from, into the list and
  // returns the places of the rows whose details changed.
  // Without a round out, or when it comes back after the monitor went idle, nothing changes. A row changes
  // only where the list still holds the same file at the same place, and only with details that
  // could be read: a file cut short or missing at this moment (the client rewrites it) leaves what
  // the row showed.
  std::vector<std::size_t> Apply(const DetailsRound& round, MonitorState state, TaskList& tasks);

 private:
  std::chrono::milliseconds interval_;
  std::optional<Clock::time_point> lastRead_;
  bool pending_ = false;
};

}  // namespace hx
