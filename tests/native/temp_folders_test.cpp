// Which folders a listing watches: the folder box's, and eMule's other temporary folders with it when
// it is one of them; and each folder's storage, so that one drive unplugged does not count its
// downloads as finished.
#include "core/temp_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/folder_storage.h"
#include "core/probe_round.h"
#include "fakes.h"

namespace hx {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Folders = std::vector<std::wstring>;

// The box's folder stays first and exactly as typed; the client's other folders follow in their
// own order, each once and ending in a separator. In the TempDirs case six entries shrink to two:
// `e:\TEMP\` and `E:/Temp/` repeat `E:\Temp`, the empty entry is dropped, and the last one is the
// box itself. Folders are compared whole, so `D:\Te` doesn't match `D:\Temp` and is watched alone.
TEST(ChooseWatchedFolders, TheBoxsFolderAloneOrWithTheClientsOthers) {
  const Folders three = {L"D:\\eMule\\Temp\\", L"E:\\Temp\\", L"F:\\下载\\Temp\\"};
  const struct {
    const char* name;
    std::wstring box;
    // An absent list and an empty one both leave the box's folder alone.
    std::optional<Folders> client;  // none: eMule's configuration missing or unreadable
    bool all;
    Folders watched;
    // The client's distinct folders besides the box's, counted even with `all` off, where only the
    // box is watched; 0 when the box is not one of the client's.
    std::size_t others;
  } cases[] = {
      {"the first of eMule's folders", L"D:\\eMule\\Temp\\", three, true,
       {L"D:\\eMule\\Temp\\", L"E:\\Temp\\", L"F:\\下载\\Temp\\"}, 2},
      {"another of them, typed otherwise: kept as typed, first", L"e:/temp", three, true,
       {L"e:/temp", L"D:\\eMule\\Temp\\", L"F:\\下载\\Temp\\"}, 2},
      {"a folder outside eMule's list", L"G:\\Other\\", three, true, {L"G:\\Other\\"}, 0},
      {"the check box off", L"E:\\Temp\\", three, false, {L"E:\\Temp\\"}, 2},
      {"eMule's configuration missing or unreadable", L"D:\\eMule\\Temp\\", std::nullopt, true, {L"D:\\eMule\\Temp\\"}, 0},
      {"eMule names no temporary folder", L"D:\\eMule\\Temp\\", Folders{}, true, {L"D:\\eMule\\Temp\\"}, 0},
      {"eMule has one temporary folder", L"D:\\eMule\\Temp\\", Folders{L"D:\\eMule\\Temp"}, true, {L"D:\\eMule\\Temp\\"}, 0},
      {"the same folder twice in TempDirs", L"D:\\Temp\\",
       Folders{L"D:\\Temp", L"E:\\Temp", L"e:\\TEMP\\", L"E:/Temp/", L"", L"D:\\Temp\\"}, true, {L"D:\\Temp\\", L"E:\\Temp\\"}, 1},
      {"a TempDirs entry that is a prefix of another", L"D:\\Temp\\", Folders{L"D:\\Temp", L"D:\\Temp2", L"D:\\Temp\\2"},
       true, {L"D:\\Temp\\", L"D:\\Temp2\\", L"D:\\Temp\\2\\"}, 2},
      {"a box whose text is a prefix of eMule's folder", L"D:\\Te", Folders{L"D:\\Temp", L"E:\\Temp"}, true, {L"D:\\Te"}, 0},
      {"an empty box", L"", three, true, {L""}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WatchedFolders watched = ChooseWatchedFolders(FolderChoice{c.box, c.all, PathStyle::Windows}, c.client);
    EXPECT_EQ(watched.folders, c.watched);
    EXPECT_EQ(watched.others, c.others);
  }
}

// Under Posix rules `/srv/a` and `/srv/A` are two folders, so both others count. A backslash is an
// ordinary character of the name: `/srv/b\` still lacks a separator and becomes `/srv/b\/`.
TEST(ChooseWatchedFolders, OnLinuxCaseCountsAndOnlySlashSeparates) {
  const Folders client = {L"/srv/a", L"/srv/A/", L"/srv/b\\"};
  const WatchedFolders watched = ChooseWatchedFolders(FolderChoice{L"/srv/a/", true, PathStyle::Posix}, client);
  EXPECT_EQ(watched.folders, (Folders{L"/srv/a/", L"/srv/A/", L"/srv/b\\/"}));
  EXPECT_EQ(watched.others, 2u);
  // Extra separators at the end don't make another folder.
  EXPECT_TRUE(SameFolder(L"/srv/a", L"/srv/a//", PathStyle::Posix));
  EXPECT_FALSE(SameFolder(L"/srv/a", L"/srv/A", PathStyle::Posix));
  // Windows rules ignore case, the kind of slash and a missing final one all at once.
  EXPECT_TRUE(SameFolder(L"D:\\A", L"d:/a/", PathStyle::Windows));
  EXPECT_FALSE(SameFolder(L"D:\\Temp", L"D:\\Temp2", PathStyle::Windows));
}

TEST(ListingMask, TheTextAsTypedOnWindowsAndAFolderOnLinux) {
  // The pattern is appended with no separator added, so this mask finds files in `D:\` whose names
  // begin with `Temp`. That is why the box's text must be kept as typed.
  EXPECT_EQ(ListingMask(L"D:\\Temp", PathStyle::Windows), L"D:\\Temp*.part");
  EXPECT_EQ(ListingMask(L"~/Temp", PathStyle::Posix), L"~/Temp/*.part");
  EXPECT_EQ(ListingMask(L"", PathStyle::Posix), L"*.part");
}

// ---- each folder's storage ----

class TableStorage final : public StorageProbe {
 public:
  // A folder left out and one mapped to nullopt give the same answer: no identity.
  std::map<std::wstring, std::optional<StorageIdentity>> identities;
  std::optional<StorageIdentity> Identify(const std::wstring& folder) override {
    const auto it = identities.find(folder);
    return it == identities.end() ? std::nullopt : it->second;
  }
};

// A bare file name such as `4.part` belongs to the empty folder, which is listed like the others.
TEST(FolderStorage, EachFolderOnceInTheOrderOfItsFirstRow) {
  const TaskList rows = fakes::ListOf({fakes::Row(L"D:\\T\\1.part", true), fakes::Row(L"E:\\T\\2.part", true),
                                       fakes::Row(L"D:\\T\\3.part", true), fakes::Row(L"4.part", true)});
  EXPECT_THAT(FoldersOf(rows, PathStyle::Windows), ElementsAre(L"D:\\T\\", L"E:\\T\\", L""));
  TableStorage probe;
  probe.identities = {{L"D:\\T\\", StorageIdentity{1, 0}}};
  // Set before the call, so the round stops with no result at all rather than a partial one.
  std::atomic<bool> abandoned{true};
  EXPECT_FALSE(IdentifyFolders({L"D:\\T\\"}, probe, &abandoned).has_value()) << "an abandoned round asks none";
  // `E:\T\` is unknown to the probe yet keeps its entry, without an identity; LostFolders needs it
  // to report the folder as lost.
  EXPECT_EQ(IdentifyFolders({L"D:\\T\\", L"E:\\T\\"}, probe),
            (FolderStorages{{L"D:\\T\\", StorageIdentity{1, 0}}, {L"E:\\T\\", std::nullopt}}));
}

// A missing file is evidence only if its folder is still on the storage seen at the start. With E:
// unplugged both files answer NotFound, but `E:\T\` now has no identity: its row becomes
// Unreachable, the D: row stays Gone, and allGone is false.
TEST(FolderStorage, OnlyTheRowsOfAFolderOnItsStorageOfTheStartMayCountAsGone) {
  const StorageIdentity d{1, 0}, e{2, 0}, usb{3, 0};
  const std::wstring dFile = L"D:\\T\\1.part", eFile = L"E:\\T\\2.part";
  const struct {
    const char* name;
    std::optional<StorageIdentity> dNow, eNow;  // at the start D: and E:
    bool dGone, eGone;                          // the files as the folders now show them
    std::vector<std::wstring> lost;
    bool allGone;
    // One entry for each row in list order, but empty when every folder is lost, since the round
    // then probes no row.
    std::vector<RowEvidence> rows;
  } cases[] = {
      {"both present, both gone", d, e, true, true, {}, true, {RowEvidence::Gone, RowEvidence::Gone}},
      {"both present, one still there", d, e, true, false, {}, false, {RowEvidence::Gone, RowEvidence::Present}},
      {"the second unplugged: its empty folder says nothing", d, std::nullopt, true, true, {L"E:\\T\\"}, false,
       {RowEvidence::Gone, RowEvidence::Unreachable}},
      {"the second on other storage (another disk at its letter)", d, usb, true, true, {L"E:\\T\\"}, false,
       {RowEvidence::Gone, RowEvidence::Unreachable}},
      {"the first unplugged, the second present and there", std::nullopt, e, true, false, {L"D:\\T\\"}, false,
       {RowEvidence::Unreachable, RowEvidence::Present}},
      {"both unplugged: no row is probed", std::nullopt, std::nullopt, true, true, {L"D:\\T\\", L"E:\\T\\"}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison is checked by itself first, then the same identities go through a whole
    // round.
    EXPECT_EQ(LostFolders({{L"D:\\T\\", d}, {L"E:\\T\\", e}}, {{L"D:\\T\\", c.dNow}, {L"E:\\T\\", c.eNow}}), c.lost);

    ProbeRound tick = MakeProbeRound(fakes::ListOf({fakes::Row(dFile, true), fakes::Row(eFile, true)}), false);
    tick.checksStorage = true;
    // The identities as of the start; `storage` below gives the ones found now.
    tick.storages = {{L"D:\\T\\", d}, {L"E:\\T\\", e}};
    fakes::FakeProbe files;
    // Both folders answer as directories in every case, even on lost storage, so only the identity
    // can tell a lost folder from one whose downloads are gone.
    files.answers = {{L"D:\\T\\", ProbeResult::Directory}, {L"E:\\T\\", ProbeResult::Directory},
                     {dFile, c.dGone ? ProbeResult::NotFound : ProbeResult::File},
                     {eFile, c.eGone ? ProbeResult::NotFound : ProbeResult::File}};
    TableStorage storage;
    storage.identities = {{L"D:\\T\\", c.dNow}, {L"E:\\T\\", c.eNow}};

    const RoundVerdict verdict = RunProbeRound(tick, files, &storage);

    // Lost storage is an answer too: the round still counts as complete.
    EXPECT_TRUE(verdict.complete);
    EXPECT_EQ(verdict.allGone, c.allGone);
    EXPECT_EQ(verdict.storageLost, !c.lost.empty());
    EXPECT_EQ(verdict.rows, c.rows);
    for (const std::wstring& folder : c.lost) {
      // The prefix also covers the folder's own path, so not even the directory may be probed once
      // its storage is lost.
      for (const std::wstring& probed : files.probed) EXPECT_FALSE(probed.starts_with(folder)) << "probed on lost storage";
    }
  }
}

// A folder counts as kept only when both identities exist and are equal.
TEST(FolderStorage, AFolderNotExaminedAtTheStartIsNeverTakenOnTrust) {
  EXPECT_THAT(LostFolders({{L"D:\\T\\", StorageIdentity{1, 0}}}, {{L"D:\\T\\", StorageIdentity{1, 0}}}), IsEmpty());
  EXPECT_THAT(LostFolders({}, {{L"D:\\T\\", StorageIdentity{1, 0}}}), ElementsAre(L"D:\\T\\"));
  // Two empty optionals compare equal, so a plain comparison would pass this folder as unchanged;
  // with no identity on either side it must be lost.
  EXPECT_THAT(LostFolders({{L"D:\\T\\", std::nullopt}}, {{L"D:\\T\\", std::nullopt}}), ElementsAre(L"D:\\T\\"));
}

}  // namespace
}  // namespace hx
