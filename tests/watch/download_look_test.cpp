// The watcher's own look at its downloads: gone (finished or cancelled by canceled.met) and paused,
// path by path for a few, from the folder's listing for many.
#include "watch/download_look.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/native/part_met_files.h"
#include "tests/watch/temp_folder.h"

namespace hx::watch {
namespace {

// The test's folder, and a file written into it.
struct Folder : testing::TempFolder {
  void Write(const std::string& name, const testing::Bytes& bytes) const {
    std::ofstream(path + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
  }
};

FileHash Hash(std::uint8_t first) {
  FileHash hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(first + i);
  return hash;
}

TEST(LookAtDownloads, GoneCancelledAndPausedForAFewAndForMany) {
  constexpr std::uint8_t kStatus = 0x14;  // the .part.met's status tag: 1 paused, 0 downloading
  for (const std::size_t count : {std::size_t{6}, kLookListingFrom + 50}) {
    SCOPED_TRACE(count);
    Folder folder;
    std::vector<DownloadLook> looks;
    for (std::size_t i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%03zu.part", i + 1);
      looks.push_back({i + 10, folder.path + "/" + name, std::nullopt});
      if (i > 2) folder.Write(name, {});
    }
    // 001 to 003 are gone: 001's hash is in canceled.met, 002's is not, 003's is not known.
    looks[0].hash = Hash(1);
    looks[1].hash = Hash(2);
    folder.Write("canceled.met", {0x21, 0x01, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // 004 is paused, 005 downloads; 006 on is not read again (no hash from the start).
    looks[3].hash = Hash(4);
    looks[4].hash = Hash(5);
    folder.Write("004.part.met", testing::MetFile().Number(kStatus, 1).Build());
    folder.Write("005.part.met", testing::MetFile().Number(kStatus, 0).Build());
    folder.Write("006.part.met", testing::MetFile().Number(kStatus, 1).Build());
    const std::vector<std::string> places = {folder.path + "/nowhere/canceled.met", folder.path + "/canceled.met"};

    const std::vector<DownloadSeen> gone = {{10, true, true, false}, {11, true, false, false}, {12, true, false, false}};
    std::vector<DownloadSeen> expected = gone;
    expected.push_back({13, false, false, true});
    expected.push_back({14, false, false, false});
    EXPECT_EQ(LookAtDownloads(looks, places, false), expected);
    // The last look reads no pause.
    EXPECT_EQ(LookAtDownloads(looks, places, true), gone);
    const std::atomic<bool> abandoned{true};
    EXPECT_TRUE(LookAtDownloads(looks, places, false, &abandoned).empty());
  }
}

TEST(LookAtDownloads, AFolderThatCannotBeListedIsLookedAtPathByPath) {
  // Many downloads in a folder that is gone: each is gone, as a stat() of it says.
  std::vector<DownloadLook> looks;
  for (std::size_t i = 0; i <= kLookListingFrom; ++i) looks.push_back({i, "/nonexistent/hx-look/" + std::to_string(i) + ".part", {}});
  const std::vector<DownloadSeen> seen = LookAtDownloads(looks, {}, false);
  ASSERT_EQ(seen.size(), looks.size());
  for (const DownloadSeen& one : seen) EXPECT_TRUE(one.gone && !one.cancelled);
}

}  // namespace
}  // namespace hx::watch
