// Which of the listed downloads harlomyx-watch waits for: every one, or those --task names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/task_list.h"

namespace hx::watch {

struct TaskChoice {
  std::vector<std::size_t> rows;        // in the list's order, each once
  std::optional<std::wstring> missing;  // the first name no row answers to; then no rows
};

// No names: every row. Otherwise every row whose file ("001.part") or download name is one of
// `names`: a name two downloads share stands for both, or the watcher would power off with one of
// them still there.
TaskChoice ChooseTasks(const TaskList& tasks, const std::vector<std::wstring>& names);

}  // namespace hx::watch
