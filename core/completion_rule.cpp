/*
 * Judges a row by asking the rules in turn until one objects, while the RoundProbes passed along
 * remembers which directories could be reached.
 */
#include "core/completion_rule.h"

#include <array>

#include "core/part_file_rule.h"

namespace hx {

bool RoundProbes::DirectoryReachable(const std::wstring& directory) {
  if (directory.empty()) return true;  // the current directory
  const auto known = reachable_.find(directory);
  if (known != reachable_.end()) return known->second;
  const bool reachable = probe_.Probe(directory) == ProbeResult::Directory;
  // A failed answer is kept as well, so a lost share costs one directory probe a round, not one
  // for each row.
  reachable_.emplace(directory, reachable);
  return reachable;
}

std::span<const CompletionRule* const> CompletionRules() {
  static const PartFileRule partFile;
  static const std::array<const CompletionRule*, 1> rules = {&partFile};
  return rules;
}

RowEvidence JudgeRow(const TaskRow& row, RoundProbes& probes) {
  for (const CompletionRule* rule : CompletionRules()) {
    const RowEvidence evidence = rule->Judge(row, probes);
    if (evidence != RowEvidence::Gone) return evidence;
  }
  return RowEvidence::Gone;
}

}  // namespace hx
