// The rule users rely on: a download is finished when its ".part" file is no longer there, in a
// directory that still is.
#pragma once

#include "core/completion_rule.h"

namespace hx {

class PartFileRule final : public CompletionRule {
 public:
  // A file at the path: Present. A directory there: Gone (not a download file any more). Nothing
  // there: Gone only while the row's directory can be reached, so that an unplugged drive or a lost
  // share never looks like finished downloads. A path that cannot be examined: Unreachable.
  RowEvidence Judge(const TaskRow& row, RoundProbes& probes) const override;
};

}  // namespace hx
