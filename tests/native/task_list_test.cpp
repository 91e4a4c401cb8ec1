/*
 * Checks how a search mask becomes rows of downloads, and how ticks on those rows behave. A
 * listing runs the mask through a searcher, makes unticked rows of the plain files under the
 * mask's own directory part, then runs a second mask to find companion files and attach them to
 * their rows. The fake searcher supplies the entries and records masks opened, entries read and
 * stamps asked for, so the tests can check the work done as well as the result. Errors from the
 * searcher end a listing early but do not reach the caller.
 */
#include "core/task_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"

namespace hx {
namespace {

using fakes::FakeSearcher;
using fakes::ListOf;
using fakes::Row;
using ::testing::ElementsAre;

// Compares three fields only, so a row's companion files never decide a match; the test that needs
// them reads them separately.
MATCHER_P3(IsRow, caption, fullPath, checked, "") {
  return arg.Caption == caption && arg.FullPath == fullPath && arg.Checked == checked;
}

TEST(PartMask, AppendsThePatternWithoutAddingASeparator) {
  EXPECT_EQ(PartMask(L"D:\\eMule\\Temp\\"), L"D:\\eMule\\Temp\\*.part");
  EXPECT_EQ(PartMask(L"D:\\Temp"), L"D:\\Temp*.part");
  EXPECT_EQ(PartMask(L""), L"*.part");
}

// These cases pass no style. A colon then splits like a separator, so C:\ab:c is cut after "ab:",
// but in a path starting with "/" it belongs to the name, so "Episode 1: Pilot.part" stays whole.
// A backslash still separates after a leading "/", as in /eMule\Temp\*.part.
TEST(DirectoryPart, KeepsEverythingUpToTheLastSeparatorOrColon) {
  const struct {
    const wchar_t* mask;
    const wchar_t* dir;
  } cases[] = {
      {L"D:\\eMule\\Temp\\*.part", L"D:\\eMule\\Temp\\"},
      {L"D:\\Temp*.part", L"D:\\"},
      {L"D:*.part", L"D:"},
      {L"*.part", L""},
      {L"", L""},
      {L"\\\\server\\share\\下载\\*.part", L"\\\\server\\share\\下载\\"},
      {L"C:\\a:b\\c", L"C:\\a:b\\"},
      {L"C:\\ab:c", L"C:\\ab:"},
      // "/" separates like "\": Windows accepts both, and users type both.
      {L"D:/eMule/Temp/*.part", L"D:/eMule/Temp/"},
      {L"D:\\eMule/Temp/*.part", L"D:\\eMule/Temp/"},
      {L"D:/eMule/Temp\\*.part", L"D:/eMule/Temp\\"},
      {L"//server/share/下载/*.part", L"//server/share/下载/"},
      {L"//server/share\\Temp\\*.part", L"//server/share\\Temp\\"},
      {L"/eMule\\Temp\\*.part", L"/eMule\\Temp\\"},
      {L"D:/Temp*.part", L"D:/"},
      {L"/home/user/.aMule/Temp/*.part", L"/home/user/.aMule/Temp/"},
      {L"/home/user/Temp*.part", L"/home/user/"},
      {L"/*.part", L"/"},
      {L"/home/user/Temp/Episode 1: Pilot.part", L"/home/user/Temp/"},
      {L"/home/user/a:b/*.part", L"/home/user/a:b/"},
  };
  for (const auto& c : cases) {
    // The loop variable has to stay a reference: its distance from the start of the array is the
    // case number shown on failure, and a copy would lie outside the array.
    SCOPED_TRACE(::testing::Message() << "mask #" << (&c - cases));
    EXPECT_EQ(DirectoryPart(c.mask), c.dir);
  }
}

// On Linux ":" and "\" are ordinary characters of names, wherever they are and however the path
// starts; only "/" separates.
TEST(DirectoryPart, PosixPathsSplitAtTheLastSlashOnly) {
  const struct {
    const wchar_t* path;
    const wchar_t* dir;
  } cases[] = {
      {L"/home/user/Temp/a\\b.part", L"/home/user/Temp/"},
      {L"/home/user/Temp/a:b.part", L"/home/user/Temp/"},
      {L"/home/user/x\\y:z/001.part", L"/home/user/x\\y:z/"},
      {L"/srv/amule\\temp/*.part", L"/srv/amule\\temp/"},
      {L"Temp/C:\\001.part", L"Temp/"},   // relative: no drive letter on Linux
      {L"C:\\Temp\\001.part", L""},     // one name in the current directory
      {L"a:b.part", L""},
      {L"/001.part", L"/"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "path #" << (&c - cases));
    // The style is given explicitly here, so the form of the path has no say: C:\Temp\001.part
    // contains no "/" and therefore has an empty directory part.
    EXPECT_EQ(DirectoryPart(c.path, PathStyle::Posix), c.dir);
  }
  // Windows paths keep their separators.
  EXPECT_EQ(DirectoryPart(L"/home/user/Temp/a\\b.part", PathStyle::Windows), L"/home/user/Temp/a\\");
  // The path does not start with "/", so the colon counts as the last split point although a slash
  // comes before it.
  EXPECT_EQ(DirectoryPart(L"Temp/a:b.part", PathStyle::Windows), L"Temp/a:");
}

TEST(ListPartFiles, ListsFilesInSearchOrderAsUntickedRowsWithFullPaths) {
  FakeSearcher searcher;
  // "." and ".." come both as folders and as plain files, so skipping folders is not enough and
  // the names themselves must be refused. old.part is a folder, which its extension must not turn
  // into a row.
  searcher.entries = {{L".", true},         {L"..", true},         {L"002.part", false},
                      {L"old.part", true},  {L"001.part", false},  {L".", false},
                      {L"..", false},       {L"隐藏.part", false}};
  const auto rows = ListPartFiles(L"D:\\eMule\\Temp\\*.part", searcher);

  EXPECT_THAT(rows, ElementsAre(IsRow(L"002.part", L"D:\\eMule\\Temp\\002.part", false),
                                IsRow(L"001.part", L"D:\\eMule\\Temp\\001.part", false),
                                IsRow(L"隐藏.part", L"D:\\eMule\\Temp\\隐藏.part", false)));
  // One search for the rows, then one for their companion files.
  EXPECT_THAT(searcher.openedMasks, ElementsAre(L"D:\\eMule\\Temp\\*.part", L"D:\\eMule\\Temp\\*.part.met*"));
  EXPECT_TRUE(searcher.released);
}

TEST(ListPartFiles, GivesEachRowItsCompanionFilesWithTheStampsTheSearchGave) {
  using Paths = std::array<const wchar_t*, 3>;  // .part.met, .bak, .backup; nullptr: not seen
  const struct {
    const char* what;
    bool caseSensitive;
    std::vector<FoundEntry> entries;
    const wchar_t* row;
    // The position is the kind of companion, in the order given above, and matches the index into
    // the row's own files. An empty list leaves all three pointers null.
    Paths companions;
  } cases[] = {
      {"no companions", false, {{L"001.part", false}, {L"002.part.met", false}}, L"001.part", {}},
      {"only .bak, seen before its row", false, {{L"001.part.met.bak", false}, {L"001.part", false}}, L"001.part",
       {nullptr, L"D:\\T\\001.part.met.bak", nullptr}},
      {"only .backup", false, {{L"001.part", false}, {L"001.part.met.backup", false}}, L"001.part",
       {nullptr, nullptr, L"D:\\T\\001.part.met.backup"}},
      {"all three",
       false,
       {{L"001.part.met.backup", false}, {L"001.part", false}, {L"001.part.met", false}, {L"001.part.met.bak", false}},
       L"001.part",
       {L"D:\\T\\001.part.met", L"D:\\T\\001.part.met.bak", L"D:\\T\\001.part.met.backup"}},
      {"case variants, where case does not count",
       false,
       {{L"001.PART", false}, {L"001.part.MET", false}, {L"001.Part.Met.Bak", false}},
       L"001.PART",
       {L"D:\\T\\001.part.MET", L"D:\\T\\001.Part.Met.Bak", nullptr}},
      {"case variants, where case counts: other files",
       true,
       {{L"001.part", false}, {L"001.PART.met", false}, {L"001.part.met.bak", false}, {L"001.part.MET", false}},
       L"001.part",
       {nullptr, L"D:\\T\\001.part.met.bak", nullptr}},
      {"a folder named like a companion", false, {{L"001.part", false}, {L"001.part.met", true}}, L"001.part", {}},
      {"another row's companions", false, {{L"01.part.met", false}, {L"001.part", false}, {L"0011.part.met", false}},
       L"001.part", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSearcher searcher;
    searcher.caseSensitive = c.caseSensitive;
    searcher.entries = c.entries;
    // Every entry gets a stamp made from its own index, for example {3, 103} for the fourth, so a
    // stamp taken from the wrong entry cannot pass for the right one.
    for (std::size_t i = 0; i < searcher.entries.size(); ++i) searcher.entries[i].stamp = FileStamp{i, 100 + static_cast<std::int64_t>(i)};
    const std::vector<TaskRow> rows = ListPartFiles(L"D:\\T\\*.part", searcher);
    // This must stop the test on failure, because rows[0] is read below. It also shows that the
    // companion files did not become rows themselves.
    ASSERT_THAT(rows, ElementsAre(IsRow(c.row, std::wstring(L"D:\\T\\") + c.row, false)));
    std::vector<std::wstring> stampsAsked;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::optional<CompanionFile>& file = rows[0].Companions.files[i];
      // Checked in both directions before anything is dereferenced: a null expected path demands
      // that no companion was attached, and a non-null one that there is one to compare.
      ASSERT_EQ(file.has_value(), c.companions[i] != nullptr) << "companion " << i;
      if (!file) continue;
      EXPECT_EQ(file->path, c.companions[i]);
      // Its stamp is the one the search gave for that very entry.
      const auto seen = std::find_if(c.entries.begin(), c.entries.end(),
                                     [&](const FoundEntry& e) { return L"D:\\T\\" + e.name == file->path; });
      ASSERT_NE(seen, c.entries.end());
      // The case's entries carry no stamps of their own but stand in the same order as the
      // searcher's, so this position is the index from which the stamp was made.
      const auto index = static_cast<std::size_t>(seen - c.entries.begin());
      EXPECT_EQ(file->stamp, (FileStamp{index, 100 + static_cast<std::int64_t>(index)}));
      stampsAsked.push_back(seen->name);
    }
    // Stamps are asked for companions only (on Linux each costs a call), never for the rows.
    for (const std::wstring& name : searcher.stamped) EXPECT_FALSE(name.ends_with(L".part") || name.ends_with(L".PART"));
    // The searcher may have been asked for other stamps too; what counts is that each attached
    // companion's stamp was really requested.
    for (const std::wstring& name : stampsAsked) EXPECT_NE(std::find(searcher.stamped.begin(), searcher.stamped.end(), name), searcher.stamped.end());
  }
}

TEST(CompanionMask, ExtendsTheRowsPatternToTheirCompanionFiles) {
  // The trailing "*" lets one search cover .part.met, .part.met.bak and .part.met.backup.
  EXPECT_EQ(CompanionMask(L"D:\\eMule\\Temp\\*.part"), L"D:\\eMule\\Temp\\*.part.met*");
  EXPECT_EQ(CompanionMask(L"D:\\Temp\\abc*.part"), L"D:\\Temp\\abc*.part.met*");  // the typed prefix still narrows it
  EXPECT_EQ(CompanionMask(L"*.part"), L"*.part.met*");
  EXPECT_EQ(CompanionMask(L"D:\\Temp\\001.met"), L"");  // no rows of downloads, no companions
}

TEST(ListPartFiles, BuildsPathsFromTheMasksOwnDirectoryPart) {
  const struct {
    const wchar_t* mask;
    const wchar_t* expectedPath;
  } cases[] = {
      {L"D:\\Temp*.part", L"D:\\Temp1.part"},  // typed without the final "\": searched in D:\ .
      {L"*.part", L"Temp1.part"},              // empty directory text: bare names
      {L"E:*.part", L"E:Temp1.part"},
      {L"D:/eMule/Temp/*.part", L"D:/eMule/Temp/Temp1.part"},
      {L"D:\\eMule/Temp/*.part", L"D:\\eMule/Temp/Temp1.part"},
      {L"//server/share/Temp/*.part", L"//server/share/Temp/Temp1.part"},
      {L"\\\\server/share\\Temp/*.part", L"\\\\server/share\\Temp/Temp1.part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mask #" << (&c - cases));
    FakeSearcher searcher;
    searcher.entries = {{L"Temp1.part", false}};
    EXPECT_THAT(ListPartFiles(c.mask, searcher), ElementsAre(IsRow(L"Temp1.part", c.expectedPath, false)));
  }
}

TEST(ListPartFiles, NothingFoundGivesNoRows) {
  FakeSearcher searcher;
  searcher.finds = false;
  // An entry is on offer, so the empty result must come from the search finding nothing, and the
  // zero count shows that no entry was then read.
  searcher.entries = {{L"001.part", false}};
  EXPECT_TRUE(ListPartFiles(L"X:\\missing\\*.part", searcher).empty());
  EXPECT_EQ(searcher.nextCalls, 0u);
}

TEST(ListPartFiles, ASearchFailingHalfWayKeepsTheRowsFoundSoFar) {
  FakeSearcher searcher;
  searcher.entries = {{L"001.part", false}, {L"002.part", false}, {L"003.part", false}};
  // Counted from 0: the first two entries become rows and the third read throws. The listing
  // swallows the exception and returns the two rows it has.
  searcher.throwAt = 2;
  const auto rows = ListPartFiles(L"D:\\T\\*.part", searcher);
  EXPECT_THAT(rows, ElementsAre(IsRow(L"001.part", L"D:\\T\\001.part", false),
                                IsRow(L"002.part", L"D:\\T\\002.part", false)));
  EXPECT_TRUE(searcher.released);
}

TEST(ListPartFiles, OpenThrowingEndsQuietly) {
  class ThrowingSearcher final : public DirectorySearcher {
   public:
    // This fails before there is any search to read from. The exception must not leave
    // ListPartFiles, which returns an empty list instead.
    std::unique_ptr<DirectorySearch> Open(const std::wstring&) override { throw std::bad_alloc(); }
  } searcher;
  EXPECT_TRUE(ListPartFiles(L"D:\\T\\*.part", searcher).empty());
}

// Names run from 0.part to count - 1 in search order, so a row's index tells which name it must
// have: of 2000 files the last is 1999.part.
std::vector<FoundEntry> ManyFiles(int count) {
  std::vector<FoundEntry> entries;
  for (int i = 0; i < count; ++i) entries.push_back({std::to_wstring(i) + L".part", false});
  return entries;
}

TEST(ListPartFiles, KeepsTheWindowRespondingDuringALongListing) {
  FakeSearcher searcher;
  searcher.entries = ManyFiles(2000);
  int calls = 0;
  const auto rows = ListPartFiles(L"D:\\T\\*.part", searcher, [&] {
    ++calls;
    // True means carry on, so the callback may be called repeatedly and must not cost any rows.
    return true;
  });
  EXPECT_EQ(rows.size(), 2000u);
  // A lower bound only, so the interval between calls can change without breaking the test.
  EXPECT_GE(calls, 2);  // more than once over 2000 entries
  EXPECT_EQ(rows.back().FullPath, L"D:\\T\\1999.part");
}

TEST(ListPartFiles, StopsWhenTheWindowAsksToAbandonTheListing) {
  FakeSearcher searcher;
  searcher.entries = ManyFiles(2000);
  int calls = 0;
  const auto rows = ListPartFiles(L"D:\\T\\*.part", searcher, [&] {
    ++calls;
    return false;
  });
  // The first false is final: the callback is not asked again, not even before the companion
  // search, which is skipped.
  EXPECT_EQ(calls, 1);
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.size(), 2000u);
  EXPECT_LT(searcher.nextCalls, 2000u);  // the rest of the directory is not read
  EXPECT_EQ(searcher.openedMasks.size(), 1u);  // nor searched for companions
  // The rows kept are an unbroken run from the start of the search order, with none dropped or
  // reordered by the early stop.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Caption, std::to_wstring(i) + L".part");
  }
  EXPECT_TRUE(searcher.released);
}

TEST(TaskList, TickAllAndUntickAllSetEveryRow) {
  // One of the three rows is ticked beforehand, so an operation that flipped ticks instead of
  // setting them would leave two ticked, not three.
  TaskList list = ListOf({Row(L"D:\\T\\1.part", false), Row(L"D:\\T\\2.part", true),
                          Row(L"D:\\T\\3.part", false)});
  list.TickAll();
  EXPECT_EQ(list.CheckedCount(), 3u);
  for (const auto& row : list.Rows()) EXPECT_TRUE(row.Checked);

  list.UntickAll();
  EXPECT_EQ(list.CheckedCount(), 0u);
  for (const auto& row : list.Rows()) EXPECT_FALSE(row.Checked);
  EXPECT_EQ(list[1].FullPath, L"D:\\T\\2.part");  // rows keep their order and paths
}

TEST(TaskList, TickAllOnAnEmptyListDoesNothing) {
  TaskList list;
  list.TickAll();
  list.UntickAll();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.CheckedCount(), 0u);
}

TEST(TaskList, SetCheckedChangesOneRowAndIgnoresIndexesPastTheEnd) {
  TaskList list = ListOf({Row(L"1.part", false), Row(L"2.part", false)});
  list.SetChecked(1, true);
  // Index 2 equals the row count and is the first one out of range; like 99 it is ignored, neither
  // growing the list nor ticking another row.
  list.SetChecked(2, true);
  list.SetChecked(99, true);
  EXPECT_FALSE(list[0].Checked);
  EXPECT_TRUE(list[1].Checked);
  EXPECT_EQ(list.CheckedCount(), 1u);
  list.SetChecked(1, false);
  EXPECT_EQ(list.CheckedCount(), 0u);
}

TEST(TaskList, ReplaceForgetsEveryEarlierRowAndTick) {
  // Both old rows are ticked, so a tick remembered by position would show up on the new first row.
  TaskList list = ListOf({Row(L"1.part", true), Row(L"2.part", true)});
  list.Replace({Row(L"3.part", false)});
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_EQ(list[0].Caption, L"3.part");
  EXPECT_EQ(list.CheckedCount(), 0u);
}

}  // namespace
}  // namespace hx
