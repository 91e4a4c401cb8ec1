// The monitor's file probes, made off the window's thread. A round copies what it needs (the ticked
// rows' paths), makes the probes elsewhere and judges them there with the monitor's own rules; the
// monitor then takes the verdict on the window's thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/file_probe.h"
#include "core/task_list.h"

namespace hx {

// What one round has to look at: a copy of the ticked rows (their paths; their names too when a
// start check has to name the rows it finds gone).
struct ProbeRound {
  bool withNames = false;
  TaskList rows;  // ticked rows only
};

// A round of the ticked rows of `tasks` (copies them).
ProbeRound MakeProbeRound(const TaskList& tasks, bool withNames);

// What a round found, by the rules of AllTasksGone and TickedRowsGone.
struct RoundVerdict {
  bool complete = false;           // every probe was made and answered
  bool allGone = false;            // no ticked row's file is there (never true unless complete)
  std::vector<std::wstring> gone;  // with names: the rows that count as gone, in the list's order
};

// Makes the round's probes and judges them. Once `abandoned` is set, no further probe is made and the
// round is incomplete (its result will be dropped anyway); any failure leaves it incomplete too.
RoundVerdict RunProbeRound(const ProbeRound& round, FileProbe& probe,
                           const std::atomic<bool>* abandoned = nullptr) noexcept;

}  // namespace hx
