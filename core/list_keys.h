// What the keyboard does in the task list: Space ticks rows, typing a name's first letters moves to
// the row. The window reads the selection and the typed text and carries the answer to the view.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/task_list.h"

namespace hx {

// The rows whose tick Space changes, and the tick they all take. No rows: Space changes nothing.
struct SpaceToggle {
  std::vector<std::size_t> rows;
  bool checked = false;
};

// Space in the task list. `selected` are the selected rows in the view's order, `focused` the row
// with the focus rectangle. The selected rows (or, when none is selected, the focused row) all take
// the opposite of the focused row's tick; of the first selected row's when the focused row is not
// selected. Nothing changes when that row is not in the list; other rows past its end are left out.
SpaceToggle SpaceToggleFor(const TaskList& tasks, std::span<const std::size_t> selected,
                           std::optional<std::size_t> focused);

// Type-ahead search: the first row, from `start` on and round past the end to the rows before it,
// whose caption begins with `prefix` regardless of case (an empty prefix begins every caption). A
// start past the end counts on from the top (start modulo the row count). nullopt when no row
// matches or the list is empty.
std::optional<std::size_t> FindRowByPrefix(const TaskList& tasks, std::wstring_view prefix, std::size_t start);

// The upper-case form of a character for comparisons that ignore case: ASCII, Latin-1, Latin
// Extended-A, Greek, Cyrillic and the full-width Latin letters; every other character is itself.
wchar_t UpperCaseForCompare(wchar_t c) noexcept;

}  // namespace hx
