/*
 * Turns a single probe of a row's path into evidence, asking about its directory only when nothing
 * is found there.
 */
#include "core/part_file_rule.h"

namespace hx {

RowEvidence PartFileRule::Judge(const TaskRow& row, RoundProbes& probes) const {
  switch (probes.Probe(row.FullPath)) {
    case ProbeResult::File:
      return RowEvidence::Present;
    case ProbeResult::Directory:
      return RowEvidence::Gone;
    case ProbeResult::NotFound:
      return probes.DirectoryReachable(probes.DirectoryOf(row.FullPath)) ? RowEvidence::Gone : RowEvidence::Unreachable;
    case ProbeResult::Unreachable:
      break;
  }
  // Also catches any value no case lists, so an unexpected result never counts as Gone.
  return RowEvidence::Unreachable;
}

}  // namespace hx
