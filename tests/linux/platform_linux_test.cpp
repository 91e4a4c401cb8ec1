// The Linux operations on a real temporary directory: listing, probing, the settings file, text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/monitor.h"
#include "core/probe_round.h"
#include "core/task_list.h"
#include "core/texts.h"
#include "platform/evidence_linux.h"
#include "platform/files_linux.h"
#include "platform/logind_linux.h"
#include "platform/part_met_linux.h"
#include "platform/profile_linux.h"
#include "platform/text_linux.h"
#include "settings/settings.h"
#include "tests/native/fakes.h"
#include "tests/native/part_met_files.h"

namespace hx::lnx {
namespace {

namespace fs = std::filesystem;
using fakes::ListOf;
using fakes::Row;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hx-linux-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::wstring WPath(const std::string& name) const { return FromUtf8(Path(name)); }
  void Touch(const std::string& name, const std::string& bytes = "") const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Contents(const std::string& name) const { return ReadFileBytes(Path(name)).value_or("<missing>"); }

  std::string dir_;
};

// ---- text ----

TEST(Utf8, RoundTripsEveryByteSequenceAFileNameCanHold) {
  const std::string cases[] = {
      "001.part", "下载/电驴.part", "\xF0\x9F\x98\x80.part",  // 4-byte form
      "bad\xFF\xFE.part",                                     // not UTF-8 at all
      "cut\xE4\xB8.part",                                     // a sequence cut short
      "\xC0\xAF",                                             // overlong "/"
      "\xED\xA0\x80",                                         // an encoded surrogate
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(ToUtf8(FromUtf8(bytes)), bytes);
  }
  EXPECT_EQ(FromUtf8("下载"), L"下载");
  EXPECT_EQ(FromUtf8("a\xFF"), std::wstring(L"a") + static_cast<wchar_t>(0xDCFF));
}

// ---- directory search and the task list ----

TEST_F(TempDir, ListsPartFilesWithAndWithoutTheFinalSlash) {
  Touch("001.part");
  Touch("001.part.met");
  Touch("001.part.met.bak");
  Touch(".hidden.part");
  Touch("下载.part");
  fs::create_directory(Path("folder.part"));
  ASSERT_EQ(::symlink(Path("folder.part").c_str(), Path("link-to-folder.part").c_str()), 0);
  Touch("notes.txt");

  LinuxDirectorySearcher searcher;
  std::vector<std::wstring> names;
  for (const TaskRow& row : ListPartFiles(PartMask(FromUtf8(dir_ + "/")), searcher)) {
    EXPECT_EQ(row.FullPath, FromUtf8(dir_ + "/") + row.Caption);
    EXPECT_FALSE(row.Checked);
    names.push_back(row.Caption);
  }
  EXPECT_THAT(names, UnorderedElementsAre(L"001.part", L".hidden.part", L"下载.part"));
}

TEST_F(TempDir, AMaskWithAPrefixSearchesTheParentForNamesStartingWithIt) {
  fs::create_directory(Path("Temp"));
  Touch("Temp/inside.part");
  Touch("Temp1.part");
  Touch("Other.part");
  LinuxDirectorySearcher searcher;
  const auto rows = ListPartFiles(PartMask(FromUtf8(dir_ + "/Temp")), searcher);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].FullPath, WPath("Temp1.part"));
}

TEST_F(TempDir, AMissingOrUnreadableDirectoryListsNothing) {
  LinuxDirectorySearcher searcher;
  EXPECT_TRUE(ListPartFiles(PartMask(WPath("missing/")), searcher).empty());
  if (::geteuid() != 0) {  // root reads every directory
    fs::create_directory(Path("closed"));
    Touch("closed/001.part");
    fs::permissions(Path("closed"), fs::perms::none);
    EXPECT_TRUE(ListPartFiles(PartMask(WPath("closed/")), searcher).empty());
  }
}

// ---- file probe ----

TEST_F(TempDir, ProbeTellsFilesDirectoriesAbsenceAndUnreachablePaths) {
  Touch("001.part");
  fs::create_directory(Path("dir.part"));
  const struct {
    std::string name;
    ProbeResult expected;
  } cases[] = {
      {"001.part", ProbeResult::File},
      {"dir.part", ProbeResult::Directory},
      {"gone.part", ProbeResult::NotFound},
      {"001.part/child", ProbeResult::Unreachable},  // ENOTDIR: the way there is broken
      {"link.part", ProbeResult::File},
      {"dangling.part", ProbeResult::Unreachable},   // its target may be on a drive unmounted
  };
  fs::create_symlink(Path("001.part"), Path("link.part"));
  fs::create_symlink(Path("nowhere/001.part"), Path("dangling.part"));
  LinuxFileProbe probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(probe.Probe(WPath(c.name)), c.expected);
  }
}

TEST_F(TempDir, NamesWithAColonCompleteWhenTheyAreGone) {
  Touch("Episode 1: Pilot.part");
  LinuxDirectorySearcher searcher;
  TaskList tasks;
  tasks.Replace(ListPartFiles(PartMask(FromUtf8(dir_ + "/")), searcher));
  ASSERT_EQ(tasks.Size(), 1u);
  EXPECT_EQ(tasks[0].FullPath, WPath("Episode 1: Pilot.part"));
  tasks.TickAll();
  LinuxFileProbe probe;
  EXPECT_FALSE(AllTasksGone(tasks, probe));
  fs::remove(Path("Episode 1: Pilot.part"));
  EXPECT_TRUE(AllTasksGone(tasks, probe));
}

TEST_F(TempDir, AVanishedDirectoryIsNeverCompletion) {
  fs::create_directory(Path("Temp"));
  Touch("Temp/001.part");
  TaskList tasks;
  tasks.Replace({TaskRow{L"001.part", WPath("Temp/001.part"), true}});
  LinuxFileProbe probe;
  EXPECT_FALSE(AllTasksGone(tasks, probe));
  fs::remove_all(Path("Temp"));  // the whole directory goes (unmounted disk, deleted by hand)
  EXPECT_FALSE(AllTasksGone(tasks, probe));
  fs::create_directory(Path("Temp"));  // back, without the file: that is completion
  EXPECT_TRUE(AllTasksGone(tasks, probe));
}

// ---- the storage under the download folder ----

TEST_F(TempDir, TheStorageOfAFolderIsTheSameEachTimeAndNoneWithoutAFolder) {
  fs::create_directory(Path("Temp"));
  Touch("file");
  LinuxStorageProbe storage;
  const std::optional<StorageIdentity> temp = storage.Identify(WPath("Temp"));
  ASSERT_TRUE(temp.has_value());
  EXPECT_EQ(storage.Identify(WPath("Temp/")), temp);
  EXPECT_EQ(storage.Identify(FromUtf8(dir_)), temp) << "one file system";
  EXPECT_EQ(storage.Identify(WPath("missing/")), std::nullopt);
  EXPECT_EQ(storage.Identify(WPath("file")), std::nullopt) << "not a folder";
  EXPECT_TRUE(storage.Identify(L"").has_value()) << "the current directory";
  // Where the kernel gives no mount ID, the mount table gives the same one.
  struct stat info {};
  ASSERT_EQ(::stat(dir_.c_str(), &info), 0);
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(dir_.c_str(), nullptr), &std::free);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(MountIdFromMountInfo(ReadFileBytes("/proc/self/mountinfo").value_or(""), resolved.get(), major(info.st_dev),
                                 minor(info.st_dev)),
            temp->mount);
  if (const auto proc = storage.Identify(L"/proc/")) {
    EXPECT_NE(*proc, *temp);
  }
}

// Kernels without a mount ID from statx: the mount is looked up in the mount table.
TEST(MountIdFromMountInfo, TakesTheDeepestMountOfTheDeviceHoldingThePath) {
  const std::string table =
      "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "30 21 8:1 /srv /mnt/bind rw - ext4 /dev/sda1 rw\n"
      "31 21 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
      "32 21 0:40 / /mnt/my\\040disk rw - tmpfs tmpfs rw\n"
      "33 21 0:41 / /mnt/usb2 rw - tmpfs tmpfs rw\n"
      "34 21 0:42 / /mnt/usb2 rw - tmpfs tmpfs rw\n"
      "35 21 0:42 / /mnt/usb2 rw - tmpfs tmpfs rw\n"
      "broken line\n"
      "36 21 x:y / /x rw - tmpfs tmpfs rw\n";
  const struct {
    const char* path;
    unsigned major, minor;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"/home/u/Temp", 8, 1, 21},
      {"/mnt/bind/Temp", 8, 1, 30},
      {"/mnt/bindings", 8, 1, 21},  // a name that only starts like the mount point
      {"/mnt/usb/Temp", 8, 17, 31},
      {"/mnt/usb/Temp", 8, 1, 21},  // the empty folder of an unmounted drive: the root's mount
      {"/mnt/my disk/Temp", 0, 40, 32},
      {"/mnt/usb2", 0, 42, 35},  // mounted twice on one point: the later hides the earlier
      {"/mnt/usb2/a", 0, 41, 33},
      {"/elsewhere", 9, 9, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MountIdFromMountInfo(table, c.path, c.major, c.minor), c.id);
  }
}

// What the test below runs in a child in a private mount namespace: a tmpfs mounted on the download
// folder, a ticked .part on it and a link to another beside the folder; then the tmpfs is unmounted
// and the empty folder stays. An empty text is success; otherwise what went wrong. Refusals to make
// the namespace or to mount raise `refused`.
std::string UnmountedDriveRun(const std::string& base, bool& refused) {
  if (::unshare(CLONE_NEWNS) != 0) {
    // Not root: a user namespace of one's own gives the right to mount there.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      refused = true;
      return "unshare: " + std::string(std::strerror(errno));
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Nothing done here reaches the mounts of the rest of the system.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    refused = true;
    return "private mounts refused";
  }
  const std::string folder = base + "/usb";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
    refused = true;
    return "mount refused";
  }
  std::ofstream(folder + "/001.part") << "x";
  std::ofstream(folder + "/002.part") << "x";
  if (::symlink((folder + "/002.part").c_str(), (base + "/linked.part").c_str()) != 0) return "symlink failed";

  const std::wstring dir = FromUtf8(folder + "/");
  LinuxFileProbe files;
  LinuxStorageProbe storage;
  const std::optional<StorageIdentity> atStart = storage.Identify(dir);
  if (!atStart) return "the mounted folder has no identity";
  const auto tick = [&] {
    ProbeRound round = MakeProbeRound(ListOf({Row(dir + L"001.part", true)}), false);
    round.paths = PathStyle::Posix;
    round.checksStorage = true;
    round.storages = {{dir, atStart}};
    return RunProbeRound(round, files, &storage);
  };
  if (const RoundVerdict before = tick(); !before.complete || before.allGone || before.storageLost) {
    return "the mounted drive's file is not there";
  }
  if (files.Probe(FromUtf8(base + "/linked.part")) != ProbeResult::File) return "the link does not lead to its file";

  if (::umount(folder.c_str()) != 0) return "umount: " + std::string(std::strerror(errno));
  if (files.Probe(dir + L"001.part") != ProbeResult::NotFound || files.Probe(dir) != ProbeResult::Directory) {
    return "the empty folder is not as the drive's absence leaves it";
  }
  if (!AllTasksGone(ListOf({Row(dir + L"001.part", true)}), files, PathStyle::Posix)) {
    return "the files alone do not look gone: the case shows nothing";
  }
  const std::optional<StorageIdentity> after = storage.Identify(dir);
  if (!after || *after == *atStart) return "the empty folder has the drive's identity";
  if (const RoundVerdict lost = tick(); !lost.complete || lost.allGone || !lost.storageLost) {
    return "the unmounted drive counts as finished downloads";
  }
  if (files.Probe(FromUtf8(base + "/linked.part")) != ProbeResult::Unreachable) {
    return "a link into the drive is not unreachable";
  }
  return {};
}

// The download folder is the mount point of a drive that is unmounted while watching: the empty
// folder is left, every file in it looks gone, and yet the rows are unreachable, not finished.
TEST_F(TempDir, AnUnmountedDriveUnderTheFolderIsUnreachableNotFinished) {
  fs::create_directory(Path("usb"));
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::close(report[0]);
    bool refused = false;
    const std::string failure = UnmountedDriveRun(dir_, refused);
    const ssize_t written = ::write(report[1], failure.data(), failure.size());
    ::_exit(written == static_cast<ssize_t>(failure.size()) ? (refused ? 77 : failure.empty() ? 0 : 1) : 2);
  }
  ::close(report[1]);
  std::string failure;
  char buffer[256];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    failure.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here: " << failure;
  EXPECT_EQ(WEXITSTATUS(status), 0) << failure;
}

// ---- settings file ----

// What aMule leaves beside a download, read as the listing reads it: the name, size and progress
// from the .part.met, its backup when the .part.met is cut short, and nothing from what is not a
// plain file of a sane size.
TEST_F(TempDir, DownloadsAreDescribedFromTheirPartMet) {
  const testing::Bytes met = testing::EmuleStyle("Ubuntu 24.04 桌面版.iso", 6'000'000'000, 4).Build();
  const auto write = [&](const std::string& name, const testing::Bytes& bytes) {
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
  };
  Touch("001.part");
  write("001.part.met", met);
  Touch("002.part");
  write("002.part.met", testing::Bytes(met.begin(), met.begin() + 40));  // being rewritten
  write("002.part.met.backup", testing::EmuleStyle("备份.mkv", 1000, 0, "002.part").Build());
  Touch("003.part");
  ASSERT_EQ(::mkfifo(Path("003.part.met").c_str(), 0600), 0);
  Touch("004.part");
  write("004.part.met", testing::Bytes(kPartMetMaxBytes + 1, 0xE0));

  LinuxDirectorySearcher searcher;
  LinuxPartMetSource source;
  std::vector<TaskRow> rows = ListPartFiles(PartMask(FromUtf8(dir_ + "/")), searcher);
  std::sort(rows.begin(), rows.end(), [](const TaskRow& a, const TaskRow& b) { return a.Caption < b.Caption; });
  DescribeRows(rows, source, {});
  ASSERT_EQ(rows.size(), 4u);
  const auto shown = [](const TaskDetails& d) { return std::make_tuple(d.Name, d.Size, d.Percent); };
  EXPECT_EQ(shown(rows[0].Details), std::make_tuple(L"Ubuntu 24.04 桌面版.iso", std::optional<std::uint64_t>(6'000'000'000), std::optional(50)));
  EXPECT_EQ(shown(rows[1].Details), std::make_tuple(L"备份.mkv", std::optional<std::uint64_t>(1000), std::optional(100)));
  EXPECT_EQ(rows[1].Details.StoredName, L"备份.mkv");  // what tells where it went once finished
  EXPECT_TRUE(rows[1].Details.Hash.has_value());
  EXPECT_EQ(rows[2].Details, TaskDetails{});
  EXPECT_EQ(rows[3].Details, TaskDetails{});
}

TEST(SettingsPathFor, FollowsTheXdgRules) {
  const struct {
    const char* xdg;
    const char* home;
    const wchar_t* expected;
  } cases[] = {
      {"/home/u/cfg", "/home/u", L"/home/u/cfg/harlomyx/setting.ini"},
      {nullptr, "/home/u", L"/home/u/.config/harlomyx/setting.ini"},
      {"", "/home/u", L"/home/u/.config/harlomyx/setting.ini"},
      {"relative/cfg", "/home/u", L"/home/u/.config/harlomyx/setting.ini"},
      {"/home/用户/配置", "/home/用户", L"/home/用户/配置/harlomyx/setting.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg == nullptr ? "(unset)" : c.xdg);
    EXPECT_EQ(SettingsPathFor(c.xdg, c.home), c.expected);
  }
}

TEST_F(TempDir, SettingsRoundTripInUtf8AndCreateTheDirectory) {
  LinuxProfileStore store;
  const std::wstring file = WPath("cfg/harlomyx/setting.ini");
  EXPECT_EQ(ReadSettings(store, file).shareTime, L"30");  // no file: the defaults, nothing created
  EXPECT_FALSE(fs::exists(Path("cfg")));

  WriteSettings(store, file, Settings{L"/home/用户/.aMule/Temp/", L"45"});
  EXPECT_EQ(Contents("cfg/harlomyx/setting.ini"),
            "[setting]\nDownloaddir=/home/用户/.aMule/Temp/\nshareTime=45\nAction=poweroff\nCloseClient=1\n"
            "CloseClientSeconds=60\nAllTempDirs=1\n");
  const Settings read = ReadSettings(store, file);
  EXPECT_EQ(read.downloadDir, L"/home/用户/.aMule/Temp/");
  EXPECT_EQ(read.shareTime, L"45");
}

TEST_F(TempDir, AWriteKeepsOtherLinesAndAddsNoSecondSection) {
  Touch("setting.ini", "\xEF\xBB\xBF# mine\r\n[other]\r\nDownloaddir=/keep\r\n[Setting]\r\nshareTime=10\r\nextra=1\r\n\r\n[last]\r\nx=y\r\n");
  LinuxProfileStore store;
  EXPECT_EQ(ReadSettings(store, WPath("setting.ini")).shareTime, L"10");  // BOM, CRLF, case of names
  WriteSettings(store, WPath("setting.ini"), Settings{L"/data/Temp/", L"5", PowerAction::Sleep});
  EXPECT_EQ(Contents("setting.ini"),
            "\xEF\xBB\xBF# mine\r\n[other]\r\nDownloaddir=/keep\r\n[Setting]\r\nshareTime=5\r\nextra=1\r\n"
            "Downloaddir=/data/Temp/\r\nAction=sleep\r\nCloseClient=1\r\nCloseClientSeconds=60\r\nAllTempDirs=1\r\n\r\n[last]\r\nx=y\r\n");
  EXPECT_EQ(ReadSettings(store, WPath("setting.ini")).action, PowerAction::Sleep);
}

// A file saved by another editor keeps its form through a write: its mark, its line endings, UTF-16,
// and bytes that are not UTF-8 at all.
TEST_F(TempDir, AWriteKeepsTheEncodingAndLineEndingsOfTheFile) {
  const auto utf16 = [](std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  };
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"mark and CRLF", "\xEF\xBB\xBF[setting]\r\nshareTime=10\r\n", "\xEF\xBB\xBF[setting]\r\nshareTime=45\r\n"},
      {"CRLF without a mark", "; \xE6\x88\x91\r\n[setting]\r\nshareTime=10\r\n", "; \xE6\x88\x91\r\n[setting]\r\nshareTime=45\r\n"},
      {"UTF-16LE", utf16(u"[setting]\r\nshareTime=10\r\nx=\u4E0B\r\n"), utf16(u"[setting]\r\nshareTime=45\r\nx=\u4E0B\r\n")},
      {"bytes that are not UTF-8", "; caf\xE9\n[setting]\nshareTime=10\nold=\xFF\xFE\n",
       "; caf\xE9\n[setting]\nshareTime=45\nold=\xFF\xFE\n"},
  };
  LinuxProfileStore store;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Touch("setting.ini", c.before);
    EXPECT_EQ(store.Read(WPath("setting.ini"), kSettingsSection, kKeyShareTime, L"?"), L"10");
    ASSERT_TRUE(store.Write(WPath("setting.ini"), kSettingsSection, kKeyShareTime, L"45"));
    EXPECT_EQ(Contents("setting.ini"), c.after);
  }
}

// A dotfiles setup: setting.ini is a link (or a chain of links) to the file kept elsewhere. The write
// goes to that file, keeps its mode, and leaves the links as they were; a dangling link gets its
// target created.
TEST_F(TempDir, AWriteThroughALinkChangesTheFileItPointsTo) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name → what it holds
    std::string target;
    bool targetExists;
  } cases[] = {
      {"absolute link", {{"cfg/setting.ini", "<dir>/dotfiles/setting.ini"}}, "dotfiles/setting.ini", true},
      {"relative chain",
       {{"cfg/setting.ini", "../links/one.ini"}, {"links/one.ini", "two.ini"}, {"links/two.ini", "../dotfiles/setting.ini"}},
       "dotfiles/setting.ini",
       true},
      {"dangling link", {{"cfg/setting.ini", "../dotfiles/new/setting.ini"}}, "dotfiles/new/setting.ini", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(Path("cfg"));
    fs::create_directories(Path("links"));
    fs::create_directories(Path("dotfiles"));
    if (c.targetExists) {
      Touch(c.target, "[setting]\nshareTime=10\n");
      fs::permissions(Path(c.target), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    for (const auto& [link, holds] : c.links) {
      std::string text = holds;
      if (text.starts_with("<dir>")) text.replace(0, 5, dir_);
      ASSERT_EQ(::symlink(text.c_str(), Path(link).c_str()), 0) << link;
    }

    LinuxProfileStore store;
    WriteSettings(store, WPath("cfg/setting.ini"), Settings{L"/data/Temp/", L"45"});

    for (const auto& [link, holds] : c.links) EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
    const std::string close = "CloseClient=1\nCloseClientSeconds=60\nAllTempDirs=1\n";
    EXPECT_EQ(Contents(c.target), c.targetExists ? "[setting]\nshareTime=45\nDownloaddir=/data/Temp/\nAction=poweroff\n" + close
                                                 : "[setting]\nDownloaddir=/data/Temp/\nshareTime=45\nAction=poweroff\n" + close);
    EXPECT_EQ(ReadSettings(store, WPath("cfg/setting.ini")).shareTime, L"45");
    struct stat info {};
    ASSERT_EQ(::stat(Path(c.target).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.targetExists ? 0640u : 0600u);
    std::vector<std::string> beside;  // no temporary file is left behind
    for (const auto& entry : fs::directory_iterator(fs::path(Path(c.target)).parent_path())) {
      beside.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(beside, ElementsAre("setting.ini"));
  }
}

TEST_F(TempDir, AWriteAsRootKeepsTheOwnerOfTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file away";
  Touch("setting.ini", "[setting]\nshareTime=10\n");
  ASSERT_EQ(::chown(Path("setting.ini").c_str(), 65534, 65534), 0);
  LinuxProfileStore store;
  ASSERT_TRUE(store.Write(WPath("setting.ini"), kSettingsSection, kKeyShareTime, L"45"));
  struct stat info {};
  ASSERT_EQ(::stat(Path("setting.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(Contents("setting.ini"), "[setting]\nshareTime=45\n");
}

// The rule behind it, for root and for another user alike.
TEST(IsReadOnlyMode, NoWriteBitOrTheOwnCallersBitOff) {
  constexpr uid_t kRoot = 0;
  constexpr uid_t kUser = 1000;
  const struct {
    mode_t mode;
    uid_t owner;
    uid_t caller;
    bool readOnly;
  } cases[] = {
      {0444, kUser, kUser, true},   {0444, kUser, kRoot, true},  {0444, kRoot, kRoot, true},
      {0400, kRoot, kRoot, true},   {0464, kUser, kUser, true},  {0464, kRoot, kRoot, true},
      {0464, kUser, kRoot, false},  // someone else's file that its group may write: access() decides
      {0644, kUser, kUser, false},  {0644, kUser, kRoot, false}, {0200, kUser, kUser, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode << " owner " << std::dec << c.owner << " caller " << c.caller);
    EXPECT_EQ(IsReadOnlyMode(S_IFREG | c.mode, c.owner, c.caller), c.readOnly);
  }
}

// A file its owner made read-only is not replaced, even by root (whom access() lets write anything):
// the write fails, the file keeps its text and its mode, and the window is told.
TEST_F(TempDir, AReadOnlyFileIsNotReplaced) {
  const struct {
    fs::perms mode;
    bool writable;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},  // 0444
      {fs::perms::owner_read, false},                                                     // 0400
      {fs::perms::owner_read | fs::perms::group_all, false},  // 0470: the owner's own write bit is off
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},  // 0640
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Touch("setting.ini", "[setting]\nshareTime=10\n");
    fs::permissions(Path("setting.ini"), c.mode);
    LinuxProfileStore store;
    if (c.writable) {
      EXPECT_NO_THROW(WriteSettings(store, WPath("setting.ini"), Settings{L"/x/", L"45"}));
      EXPECT_EQ(ReadSettings(store, WPath("setting.ini")).shareTime, L"45");
    } else {
      try {
        WriteSettings(store, WPath("setting.ini"), Settings{L"/x/", L"45"});
        ADD_FAILURE() << "the write went through";
      } catch (const AppError& error) {
        EXPECT_EQ(error.Text(), text::kUnableToWrite + WPath("setting.ini"));
      }
      EXPECT_EQ(Contents("setting.ini"), "[setting]\nshareTime=10\n");
    }
    EXPECT_EQ(static_cast<int>(fs::status(Path("setting.ini")).permissions()), static_cast<int>(c.mode));
    fs::permissions(Path("setting.ini"), fs::perms::owner_all, fs::perm_options::add);
    fs::remove(Path("setting.ini"));
  }
}

TEST_F(TempDir, AnUnwritableDirectoryFailsTheWriteAndKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  Touch("setting.ini", "[setting]\nshareTime=7\n");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  LinuxProfileStore store;
  EXPECT_FALSE(store.Write(WPath("setting.ini"), kSettingsSection, kKeyShareTime, L"8"));
  EXPECT_EQ(Contents("setting.ini"), "[setting]\nshareTime=7\n");
}

TEST_F(TempDir, AWriteIntoAPathThatCannotBeADirectoryFails) {
  Touch("blocker");  // a file where the settings directory should be: fails for root too
  LinuxProfileStore store;
  EXPECT_THROW(WriteSettings(store, WPath("blocker/harlomyx/setting.ini"), Settings{L"/x/", L"30"}), std::exception);
}

// ---- first use ----

TEST_F(TempDir, ProposesAmulesTempDirThenItsDefaultThenNothing) {
  const std::string home = dir_;
  EXPECT_EQ(ProposedAmuleDirectory(home.c_str()), L"");
  fs::create_directories(Path(".aMule/Temp"));
  EXPECT_EQ(ProposedAmuleDirectory(home.c_str()), WPath(".aMule/Temp/"));
  Touch(".aMule/amule.conf", "[eMule]\nNick=x\nTempDir=/srv/amule/临时\n");
  EXPECT_EQ(ProposedAmuleDirectory(home.c_str()), L"/srv/amule/临时/");
  Touch(".aMule/amule.conf", "[eMule]\nNick=x\n");  // no TempDir: the default directory again
  EXPECT_EQ(ProposedAmuleDirectory(home.c_str()), WPath(".aMule/Temp/"));
}

// ---- what became of a vanished download ----

TEST_F(TempDir, AmulesFoldersAndCanceledMetTellWhatBecameOfEachDownload) {
  AmuleEvidence none("");
  EXPECT_FALSE(none.Places().has_value());
  AmuleEvidence evidence(dir_);
  EXPECT_FALSE(evidence.Places().has_value()) << "no amule.conf";

  fs::create_directories(Path("in"));
  fs::create_directories(Path("films"));
  fs::create_directories(Path("in/a folder.iso"));  // a folder of the name does not count
  fs::create_directories(Path(".aMule"));
  Touch(".aMule/amule.conf", "[eMule]\nIncomingDir=" + Path("in") +
                                 "\n[General]\nCount=1\n[Cat#1]\nTitle=Films\nIncoming=" + Path("films") + "\n");
  Touch("in/电影(0).avi", std::string(10, 'x'));
  Touch("films/片.mkv", std::string(7, 'x'));
  std::string canceled = {'\x21', 1, 0, 0, 0};
  canceled += std::string(16, '\x42');
  Touch(".aMule/canceled.met", canceled);

  FileHash cancelledHash;
  cancelledHash.fill(0x42);
  const std::vector<VanishedDownload> downloads = {
      {L"电影.avi", 10, std::nullopt}, {L"片.mkv", 7, std::nullopt},     {L"片.mkv", 8, std::nullopt},
      {L"x.iso", 1, cancelledHash},    {L"a folder.iso", 0, std::nullopt}};
  const auto fates = GatherFates(downloads, evidence);
  ASSERT_TRUE(fates.has_value());
  EXPECT_THAT(*fates, ElementsAre(DownloadFate::Finished, DownloadFate::Finished, DownloadFate::Unknown,
                                  DownloadFate::Cancelled, DownloadFate::Unknown));
  EXPECT_FALSE(evidence.List(WPath("missing")).has_value());
}

// ---- what the choice of action offers ----

// logind's answer to CanReboot, CanSuspend and CanHibernate, each answer given to all three.
// Files the program reads from outside (the clients' configuration, setting.ini): a device or a FIFO
// in a file's place neither fills the memory nor blocks, and a file past the bound is not read.
TEST_F(TempDir, ReadFileBytesTakesOnlyARegularFileOfBoundedSize) {
  Touch("small", "abc");
  Touch("exact", std::string(8, 'x'));
  Touch("larger", std::string(9, 'x'));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Path("zero"));
  fs::create_directory(Path("folder"));
  const struct {
    const char* name;
    std::optional<std::string> bytes;
  } cases[] = {
      {"small", "abc"}, {"exact", std::string(8, 'x')}, {"larger", std::nullopt}, {"fifo", std::nullopt},
      {"zero", std::nullopt}, {"folder", std::nullopt}, {"missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadFileBytes(Path(c.name), 8), c.bytes) << c.name;
  // Files under /proc claim no size: they are read to their end all the same.
  EXPECT_THAT(ReadFileBytes("/proc/self/mountinfo").value_or(""), ::testing::HasSubstr(" / "));
}

TEST(OfferedActions, FollowLogindsAnswersAndOfferWhatWasNotAnswered) {
  const struct {
    PowerAvailability answer;
    Unavailable reboot, sleep, hibernate;
  } cases[] = {
      {PowerAvailability::Yes, Unavailable::No, Unavailable::No, Unavailable::No},
      {PowerAvailability::Challenge, Unavailable::No, Unavailable::No, Unavailable::No},
      {PowerAvailability::No, Unavailable::NotAllowed, Unavailable::NotAllowed, Unavailable::NotAllowed},
      {PowerAvailability::NotAvailable, Unavailable::NotAllowed, Unavailable::NoSleepState,
       Unavailable::HibernationOff},
      {PowerAvailability::Unknown, Unavailable::No, Unavailable::No, Unavailable::No},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    const hx::PowerAvailability offered = OfferedActions(c.answer, c.answer, c.answer);
    EXPECT_EQ(offered.reboot, c.reboot);
    EXPECT_EQ(offered.sleep, c.sleep);
    EXPECT_EQ(offered.hibernate, c.hibernate);
  }
  // Each answer goes to its own action.
  const hx::PowerAvailability mixed =
      OfferedActions(PowerAvailability::Yes, PowerAvailability::NotAvailable, PowerAvailability::No);
  EXPECT_EQ(mixed.reboot, Unavailable::No);
  EXPECT_EQ(mixed.sleep, Unavailable::NoSleepState);
  EXPECT_EQ(mixed.hibernate, Unavailable::NotAllowed);
}

}  // namespace
}  // namespace hx::lnx
