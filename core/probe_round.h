// The monitor's file probes, made off the window's thread. A round copies what it needs (the ticked
// rows), runs the probes elsewhere and records every answer; the monitor then decides on the window's
// thread from the recorded answers, exactly as it would from the probes themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/file_probe.h"
#include "core/task_list.h"

namespace hx {

// The answers of one round. A path the round did not probe answers Unreachable: an unfinished or
// abandoned round can never look like finished downloads.
class ProbeAnswers final : public FileProbe {
 public:
  ProbeResult Probe(const std::wstring& path) override;
  void Record(const std::wstring& path, ProbeResult result) { answers_.insert_or_assign(path, result); }
  std::size_t Size() const noexcept { return answers_.size(); }

 private:
  std::unordered_map<std::wstring, ProbeResult> answers_;
};

// What one round has to look at: its generation and a copy of the ticked rows.
struct ProbeRound {
  std::uint64_t generation = 0;
  TaskList rows;  // ticked rows only
};

// A round of the ticked rows of `tasks` (copies them).
ProbeRound MakeProbeRound(std::uint64_t generation, const TaskList& tasks);

// Makes the probes a monitor decision over the round's rows needs and records their answers. Once
// `abandoned` is set, no further probe is made (the round's result will be dropped anyway). Any
// failure ends the round early with the answers gathered so far.
ProbeAnswers RunProbeRound(const ProbeRound& round, FileProbe& probe,
                           const std::atomic<bool>* abandoned = nullptr) noexcept;

}  // namespace hx
