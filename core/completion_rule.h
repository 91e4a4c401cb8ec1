// "Is this download finished?" Each kind of evidence about a ticked row is one rule behind this
// interface; a row counts as gone only when every rule says so. A new kind of evidence is one new
// file and one line in CompletionRules().
#pragma once

#include <map>
#include <span>
#include <string>

#include "core/file_probe.h"
#include "core/path_style.h"
#include "core/task_list.h"

namespace hx {

enum class RowEvidence {
  Present,      // the download is still there
  Gone,         // it is gone for certain
  Unreachable,  // nothing can be said now (a lost share, an unplugged drive): never counts as gone
};

// The probes of one round, made off the window's thread, with what they learnt on the way: whether
// each directory probed during the round can be reached. Nothing is kept between rounds.
class RoundProbes {
 public:
  explicit RoundProbes(FileProbe& probe, PathStyle paths = PathStyle::Windows) : probe_(probe), paths_(paths) {}
  ProbeResult Probe(const std::wstring& path) { return probe_.Probe(path); }
  // The directory a row's path names, as DirectoryPart gives it for the round's paths.
  std::wstring DirectoryOf(const std::wstring& path) const { return DirectoryPart(path, paths_); }
  // Whether the directory (as DirectoryOf gives it) is there; the current directory always is.
  bool DirectoryReachable(const std::wstring& directory);

 private:
  FileProbe& probe_;
  PathStyle paths_;
  std::map<std::wstring, bool> reachable_;
};

class CompletionRule {
 public:
  virtual ~CompletionRule() = default;
  virtual RowEvidence Judge(const TaskRow& row, RoundProbes& probes) const = 0;
};

// The rules every round asks, in order; a rule that says other than Gone ends the asking for a row.
std::span<const CompletionRule* const> CompletionRules();

// What the rules make of one ticked row.
RowEvidence JudgeRow(const TaskRow& row, RoundProbes& probes);

}  // namespace hx
