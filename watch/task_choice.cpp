/*
 * Checks the wanted names against the listed rows before collecting any row index, so one
 * unmatched name yields no rows.
 */
#include "watch/task_choice.h"

#include <algorithm>

namespace hx::watch {

TaskChoice ChooseTasks(const TaskList& tasks, const std::vector<std::wstring>& names) {
  TaskChoice choice;
  const auto named = [&](const TaskRow& row, const std::wstring& name) {
    return row.Caption == name || (!row.Details.Name.empty() && row.Details.Name == name);
  };
  for (const std::wstring& name : names) {
    if (std::none_of(tasks.Rows().begin(), tasks.Rows().end(), [&](const TaskRow& row) { return named(row, name); })) {
      choice.missing = name;
      return choice;
    }
  }
  // Rows are the outer loop, so a row that two of the names match is still added once.
  for (std::size_t i = 0; i < tasks.Size(); ++i) {
    if (names.empty() || std::any_of(names.begin(), names.end(), [&](const std::wstring& name) { return named(tasks[i], name); })) {
      choice.rows.push_back(i);
    }
  }
  return choice;
}

}  // namespace hx::watch
