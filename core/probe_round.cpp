#include "core/probe_round.h"

#include <exception>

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

std::wstring RoundFolder(const ProbeRound& round) {
  const std::vector<TaskRow>& rows = round.rows.Rows();
  return rows.empty() ? std::wstring() : DirectoryPart(rows.front().FullPath, round.paths);
}

RoundVerdict RunProbeRound(const ProbeRound& round, FileProbe& probe, StorageProbe* storage,
                           const std::atomic<bool>* abandoned) noexcept {
  RoundVerdict verdict;
  try {
    if (storage != nullptr) {
      verdict.storage = storage->Identify(RoundFolder(round));
      if (abandoned != nullptr && abandoned->load(std::memory_order_relaxed)) return RoundVerdict{};
      // Other storage under the folder (a drive unmounted from it) or none: the empty folder left
      // behind says nothing about the downloads, so no row is probed and none counts as gone.
      if (round.checksStorage && (!verdict.storage || !round.storage || *verdict.storage != *round.storage)) {
        verdict.storageLost = true;
        verdict.complete = true;
        return verdict;
      }
    }
    AbandonableProbe guarded(probe, abandoned);
    // One walk of the rows, by the rules of AllTasksGone; a row copied without its name (a tick's)
    // needs none.
    verdict.rows = TickedRowsEvidence(round.rows, guarded, round.paths);
    const std::vector<TaskRow>& rows = round.rows.Rows();
    verdict.allGone = true;
    for (std::size_t i = 0; i < verdict.rows.size(); ++i) {
      if (verdict.rows[i] != RowEvidence::Gone) {
        verdict.allGone = false;
      } else if (round.withNames) {
        verdict.gone.push_back(rows[i].Caption);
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
