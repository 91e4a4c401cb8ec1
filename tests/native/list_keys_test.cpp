/*
 * Checks how key presses act on a task list: which rows a space toggle covers and the tick they
 * take, which row typed letters lead to, and how a letter is folded to upper case for comparing.
 * The tests run tables of cases. FourRows, with rows 1 and 3 ticked, serves both toggle tests, so
 * their expected ticks depend on its pattern. Row numbers count from 0.
 */
#include "core/list_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes.h"

namespace hx {
namespace {

using fakes::ListOf;
using fakes::Row;

// Four rows; the second and fourth ticked.
TaskList FourRows() {
  return ListOf({Row(L"T:\\001.part", false), Row(L"T:\\002.part", true), Row(L"T:\\003.part", false),
                 Row(L"T:\\004.part", true)});
}

// One lead row settles the tick for the whole selection: the focused row if it is selected,
// otherwise the first selected one. The new tick is the opposite of the lead's. With rows 0, 1 and
// 2 selected and the focus on ticked row 1, all three end up unticked.
TEST(SpaceToggleFor, TheRowsAndTheTickTheyTake) {
  const TaskList tasks = FourRows();
  const struct {
    const char* name;
    std::vector<std::size_t> selected;
    std::optional<std::size_t> focused;
    std::vector<std::size_t> rows;
    bool checked;
  } cases[] = {
      {"one selected unticked row is ticked", {0}, 0, {0}, true},
      {"one selected ticked row is unticked", {1}, 1, {1}, false},
      {"all follow the focused row (ticked)", {0, 1, 2}, 1, {0, 1, 2}, false},
      {"all follow the focused row (unticked)", {1, 2, 3}, 2, {1, 2, 3}, true},
      {"focus outside the selection: the first selected row leads", {1, 2}, 0, {1, 2}, false},
      {"no focus: the first selected row leads", {2, 3}, std::nullopt, {2, 3}, true},
      {"nothing selected: the focused row alone", {}, 3, {3}, false},
      {"rows past the end are left out", {2, 7}, 2, {2}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SpaceToggle toggle = SpaceToggleFor(tasks, c.selected, c.focused);
    EXPECT_EQ(toggle.rows, c.rows);
    EXPECT_EQ(toggle.checked, c.checked);
  }
}

// A lead past the end stops the toggle even when another selected row exists: {9, 1} leads with 9
// in a list of four, so row 1 does not step in. Only the rows are checked, since a tick means
// nothing without them.
TEST(SpaceToggleFor, ChangesNothingWithoutALeadRowInTheList) {
  const TaskList tasks = FourRows();
  const struct {
    const char* name;
    std::vector<std::size_t> selected;
    std::optional<std::size_t> focused;
  } cases[] = {
      {"no selection, no focus", {}, std::nullopt},
      {"focused row past the end", {}, 4},
      {"leading selected row past the end", {9, 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SpaceToggleFor(tasks, c.selected, c.focused).rows.empty());
  }
  EXPECT_TRUE(SpaceToggleFor(TaskList{}, std::vector<std::size_t>{0}, 0).rows.empty()) << "empty list";
}

TEST(FindRowByPrefix, FromTheStartRowRoundPastTheEnd) {
  // Prefixes are matched against the file name, not the path. Rows 0, 1 and 3 begin with "ab" in
  // mixed case, so the start row decides which of them is found.
  const TaskList tasks = ListOf({Row(L"T:\\abc.part", false), Row(L"T:\\Abd.part", false),
                                 Row(L"T:\\xyz.part", false), Row(L"T:\\ABE.part", false),
                                 Row(L"T:\\电影.part", false), Row(L"T:\\Ünïcode.part", false),
                                 Row(L"T:\\Фильм.part", false), Row(L"T:\\ＦＵＬＬ.part", false)});
  const struct {
    const wchar_t* prefix;
    std::size_t start;
    std::optional<std::size_t> row;
  } cases[] = {
      {L"ab", 0, 0},               // the start row itself
      {L"ab", 1, 1},               // case does not matter
      {L"ab", 2, 3},               // onwards from the start
      {L"ab", 4, 0},               // round past the end
      {L"AB", 11, 3},              // a start past the end counts on from the top: 11 is row 3
      {L"abe", 0, 3},              // the whole prefix counts
      {L"abc.part", 1, 0},         // a whole name
      {L"abc.partx", 0, std::nullopt},  // longer than every caption
      {L"q", 0, std::nullopt},     // no row begins so
      {L"电", 0, 4},               // Chinese as it is
      {L"üNÏ", 0, 5},              // Latin-1 letters in either case
      {L"фИЛ", 0, 6},              // Cyrillic
      {L"ｆｕｌ", 0, 7},           // full-width letters
      {L"", 2, 2},                 // an empty prefix: the start row
  };
  for (const auto& c : cases) {
    // The subtraction gives the case's index only because c is a reference into the array; a copy
    // would break it.
    SCOPED_TRACE(testing::Message() << "prefix #" << (&c - cases) << ", start " << c.start);
    EXPECT_EQ(FindRowByPrefix(tasks, c.prefix, c.start), c.row);
  }
  EXPECT_EQ(FindRowByPrefix(TaskList{}, L"a", 0), std::nullopt) << "empty list";
}

// One character folds to one character, so ß and ŉ, whose capitals take more than one, stay as
// they are. A fixed offset or parity will not do: ā (U+0101) is the odd one of its pair, ĺ
// (U+013A) the even one, and ÿ has its capital outside Latin-1.
TEST(UpperCaseForCompare, FoldsPairsAndLeavesTheRest) {
  const struct {
    wchar_t in, out;
  } cases[] = {
      {L'a', L'A'},   {L'z', L'Z'},   {L'A', L'A'},   {L'0', L'0'},   {L'.', L'.'},
      {L'é', L'É'},   {L'þ', L'Þ'},   {L'÷', L'÷'},   {L'ß', L'ß'},   {L'ÿ', L'Ÿ'},
      {L'ā', L'Ā'},   {L'ĺ', L'Ĺ'},   {L'ž', L'Ž'},   {L'ı', L'ı'},   {L'ŉ', L'ŉ'},
      {L'α', L'Α'},   {L'ς', L'Σ'},   {L'ω', L'Ω'},   {L'я', L'Я'},   {L'ё', L'Ё'},
      {L'ｚ', L'Ｚ'}, {L'电', L'电'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(UpperCaseForCompare(c.in)), static_cast<unsigned>(c.out))
        << "U+" << std::hex << static_cast<unsigned>(c.in);
  }
}

}  // namespace
}  // namespace hx
