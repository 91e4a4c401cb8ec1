/*
 * Works out which rows a Space press ticks and which row typed letters lead to, without changing
 * the list. SpaceToggleFor and FindRowByPrefix only read the TaskList and hand back row numbers,
 * so an answer holds only while the rows stay as they were. The search folds both sides through
 * UpperCaseForCompare, which turns one character into exactly one, so prefix and caption can be
 * compared position by position.
 */
#include "core/list_keys.h"

#include <algorithm>

namespace hx {

SpaceToggle SpaceToggleFor(const TaskList& tasks, std::span<const std::size_t> selected,
                           std::optional<std::size_t> focused) {
  std::vector<std::size_t> rows(selected.begin(), selected.end());
  if (rows.empty() && focused) rows.push_back(*focused);
  if (rows.empty()) return {};
  const bool focusedSelected = focused && std::find(rows.begin(), rows.end(), *focused) != rows.end();
  const std::size_t lead = focusedSelected ? *focused : rows.front();
  // Tested before the erase below: a lead past the end has no tick to invert, and reading
  // tasks[lead] would go out of range.
  if (lead >= tasks.Size()) return {};
  std::erase_if(rows, [&](std::size_t row) { return row >= tasks.Size(); });
  // One value for all rows, so mixed ticks come out equal: with the lead ticked, every row
  // returned is to be unticked.
  return {std::move(rows), !tasks[lead].Checked};
}

std::optional<std::size_t> FindRowByPrefix(const TaskList& tasks, std::wstring_view prefix, std::size_t start) {
  const std::size_t count = tasks.Size();
  if (count == 0) return std::nullopt;
  const auto beginsWithPrefix = [&](const std::wstring& caption) {
    return prefix.size() <= caption.size() &&
           std::equal(prefix.begin(), prefix.end(), caption.begin(), [](wchar_t a, wchar_t b) {
             return UpperCaseForCompare(a) == UpperCaseForCompare(b);
           });
  };
  for (std::size_t n = 0; n < count; ++n) {
    // With 5 rows and start 7 the order is 2, 3, 4, 0, 1. Reducing start first also keeps the sum
    // from wrapping when start is huge.
    const std::size_t row = (start % count + n) % count;
    if (beginsWithPrefix(tasks[row].Caption)) return row;
  }
  return std::nullopt;
}

wchar_t UpperCaseForCompare(wchar_t c) noexcept {
  const auto u = static_cast<unsigned>(c);
  const auto minus = [&](unsigned offset) { return static_cast<wchar_t>(u - offset); };
  if (u >= L'a' && u <= L'z') return minus(0x20);
  if (u < 0xE0) return c;
  if (u <= 0xFE) return u == 0xF7 ? c : minus(0x20);  // à..þ, not ÷
  if (u == 0xFF) return static_cast<wchar_t>(0x178);  // ÿ
  if (u <= 0x17F) {
    // Latin Extended-A: upper and lower case in pairs, the upper one first.
    if ((u >= 0x100 && u <= 0x137 && u != 0x131) || (u >= 0x14A && u <= 0x177)) return (u & 1) ? minus(1) : c;
    // In these two ranges the odd code is the upper case: 0x13A becomes 0x139, and 0x139 stays.
    if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return (u & 1) ? c : minus(1);
    return c;
  }
  // Final sigma has no capital of its own at 0x3A2, so it shares 0x3A3 with the ordinary sigma and
  // the two compare equal.
  if (u >= 0x3B1 && u <= 0x3C9) return u == 0x3C2 ? static_cast<wchar_t>(0x3A3) : minus(0x20);  // Greek
  if (u >= 0x430 && u <= 0x44F) return minus(0x20);                                                 // Cyrillic
  if (u >= 0x450 && u <= 0x45F) return minus(0x50);
  if (u >= 0xFF41 && u <= 0xFF5A) return minus(0x20);  // full-width a..z
  return c;
}

}  // namespace hx
