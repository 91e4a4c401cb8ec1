// The monitor's file probes, made off the window's thread. A round copies what it needs (the ticked
// rows' paths), makes the probes elsewhere and judges them there with the monitor's own rules; the
// monitor then takes the verdict on the window's thread.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/completion_rule.h"
#include "core/file_probe.h"
#include "core/folder_storage.h"
#include "core/path_style.h"
#include "core/storage_identity.h"
#include "core/task_list.h"

namespace hx {

// What one round has to look at: a copy of the ticked rows (their paths; their names too when a
// start check has to name the rows it finds gone).
struct ProbeRound {
  bool withNames = false;
  TaskList rows;  // ticked rows only
  PathStyle paths = PathStyle::Windows;  // how the rows' paths name their folder
  // A tick's: each row's folder must still be on the storage it was on when watching started
  // (`storages`; a folder missing there, or without an identity, could not be examined then).
  bool checksStorage = false;
  FolderStorages storages;
};

// A round of the ticked rows of `tasks` (copies them).
ProbeRound MakeProbeRound(const TaskList& tasks, bool withNames);

// What a round found, by the rules of AllTasksGone and TickedRowsGone.
struct RoundVerdict {
  bool complete = false;           // every probe was made and answered
  bool allGone = false;            // no ticked row's file is there (never true unless complete)
  std::vector<std::wstring> gone;  // with names: the rows that count as gone, in the list's order
  // What the rules made of each of the round's rows, in their order (a row counts as gone exactly
  // when its evidence is Gone); empty when no row was probed (every folder's storage was lost) or
  // the round was cut short.
  std::vector<RowEvidence> rows;
  // The storage each of the rows' folders was found on (empty: not asked).
  FolderStorages storages;
  // A tick found a folder on other storage than at the start, or could not examine it: that
  // folder's rows counted as unreachable, none as gone.
  bool storageLost = false;
};

// Makes the round's probes and judges them. With `storage`, the rows' folders are identified first;
// a round that checks the storage probes no row of a folder it finds changed or unknown. Once `abandoned` is
// set, no further probe is made and the round is incomplete (its result will be dropped anyway); any
// failure leaves it incomplete too.
RoundVerdict RunProbeRound(const ProbeRound& round, FileProbe& probe, StorageProbe* storage,
                           const std::atomic<bool>* abandoned = nullptr) noexcept;
inline RoundVerdict RunProbeRound(const ProbeRound& round, FileProbe& probe,
                                  const std::atomic<bool>* abandoned = nullptr) noexcept {
  return RunProbeRound(round, probe, nullptr, abandoned);
}

}  // namespace hx
