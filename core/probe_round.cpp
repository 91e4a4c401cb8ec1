#include "core/probe_round.h"

#include <exception>
#include <vector>

#include "core/monitor.h"

namespace hx {

namespace {

// Passes each probe on and records its answer.
class RecordingProbe final : public FileProbe {
 public:
  RecordingProbe(FileProbe& inner, ProbeAnswers& answers, const std::atomic<bool>* abandoned)
      : inner_(inner), answers_(answers), abandoned_(abandoned) {}

  ProbeResult Probe(const std::wstring& path) override {
    if (abandoned_ != nullptr && abandoned_->load(std::memory_order_relaxed)) return ProbeResult::Unreachable;
    const ProbeResult result = inner_.Probe(path);
    answers_.Record(path, result);
    return result;
  }

 private:
  FileProbe& inner_;
  ProbeAnswers& answers_;
  const std::atomic<bool>* abandoned_;
};

}  // namespace

ProbeResult ProbeAnswers::Probe(const std::wstring& path) {
  const auto found = answers_.find(path);
  return found == answers_.end() ? ProbeResult::Unreachable : found->second;
}

ProbeRound MakeProbeRound(std::uint64_t generation, const TaskList& tasks) {
  std::vector<TaskRow> ticked;
  ticked.reserve(tasks.CheckedCount());
  for (const TaskRow& row : tasks.Rows()) {
    if (row.Checked) ticked.push_back(row);
  }
  ProbeRound round;
  round.generation = generation;
  round.rows.Replace(std::move(ticked));
  return round;
}

ProbeAnswers RunProbeRound(const ProbeRound& round, FileProbe& probe, const std::atomic<bool>* abandoned) noexcept {
  ProbeAnswers answers;
  try {
    RecordingProbe recording(probe, answers, abandoned);
    // The same walk as the decision that will read the answers: the same probes, in the same order.
    AllTasksGone(round.rows, recording);
  } catch (const std::exception&) {
    // Unrecorded paths answer Unreachable: a round cut short decides nothing.
  }
  return answers;
}

}  // namespace hx
