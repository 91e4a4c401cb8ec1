#include "core/probe_round.h"

#include <algorithm>
#include <exception>

#include "core/completion_rule.h"
#include "core/monitor.h"

namespace hx {

namespace {

// Passes each probe on until the round is abandoned; from then on every answer is Unreachable (which
// never counts as gone) and the round is marked incomplete.
class AbandonableProbe final : public FileProbe {
 public:
  AbandonableProbe(FileProbe& inner, const std::atomic<bool>* abandoned) : inner_(inner), abandoned_(abandoned) {}

  ProbeResult Probe(const std::wstring& path) override {
    if (abandoned_ != nullptr && abandoned_->load(std::memory_order_relaxed)) {
      cutShort_ = true;
      return ProbeResult::Unreachable;
    }
    return inner_.Probe(path);
  }
  bool CutShort() const noexcept { return cutShort_; }

 private:
  FileProbe& inner_;
  const std::atomic<bool>* abandoned_;
  bool cutShort_ = false;
};

}  // namespace

ProbeRound MakeProbeRound(const TaskList& tasks, bool withNames) {
  std::vector<TaskRow> ticked;
  ticked.reserve(tasks.CheckedCount());
  for (const TaskRow& row : tasks.Rows()) {
    if (!row.Checked) continue;
    // A tick needs the paths only: a copy of each name would cost as much again.
    ticked.push_back(TaskRow{withNames ? row.Caption : std::wstring(), row.FullPath, true});
  }
  ProbeRound round;
  round.withNames = withNames;
  round.rows.Replace(std::move(ticked));
  return round;
}

RoundVerdict RunProbeRound(const ProbeRound& round, FileProbe& probe, StorageProbe* storage,
                           const std::atomic<bool>* abandoned) noexcept {
  RoundVerdict verdict;
  try {
    std::vector<std::wstring> lost;
    if (storage != nullptr) {
      std::optional<FolderStorages> found = IdentifyFolders(FoldersOf(round.rows, round.paths), *storage, abandoned);
      if (!found) return RoundVerdict{};
      verdict.storages = std::move(*found);
      // Other storage under a folder (a drive unmounted from it) or none: the empty folder left
      // behind says nothing about its downloads, so none of its rows is probed or counts as gone.
      if (round.checksStorage) lost = LostFolders(round.storages, verdict.storages);
      verdict.storageLost = !lost.empty();
      if (verdict.storageLost && lost.size() == verdict.storages.size()) {
        verdict.complete = true;
        return verdict;
      }
    }
    AbandonableProbe guarded(probe, abandoned);
    RoundProbes probes(guarded, round.paths);
    const std::vector<TaskRow>& rows = round.rows.Rows();
    verdict.rows.reserve(rows.size());
    verdict.allGone = true;
    for (const TaskRow& row : rows) {
      if (!row.Checked) continue;
      // A row copied without its name (a tick's) needs none.
      const bool reachable = lost.empty() || std::find(lost.begin(), lost.end(), DirectoryPart(row.FullPath, round.paths)) == lost.end();
      const RowEvidence evidence = reachable ? JudgeRow(row, probes) : RowEvidence::Unreachable;
      verdict.rows.push_back(evidence);
      if (evidence != RowEvidence::Gone) {
        verdict.allGone = false;
      } else if (round.withNames) {
        verdict.gone.push_back(row.Caption);
      }
    }
    verdict.complete = !guarded.CutShort();
  } catch (const std::exception&) {
    verdict = RoundVerdict{};  // a round cut short decides nothing
  }
  if (!verdict.complete) {
    verdict.allGone = false;
    verdict.gone.clear();
    verdict.rows.clear();
  }
  return verdict;
}

}  // namespace hx
