// The Windows platform layer against the real system: directory searches and probes on fixture
// folders, setting.ini through the private-profile functions, the harmless power-off steps, message
// boxes and the folder browser answered from a second thread, the tray icon and DPI queries.
// Nothing here ever asks Windows to power off, log off or suspend.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/task_list.h"
#include "core/texts.h"
#include "core/utf8.h"
#include "platform/dialogs_win.h"
#include "platform/dpi_win.h"
#include "platform/evidence_win.h"
#include "platform/files_win.h"
#include "platform/owners_win.h"
#include "platform/part_met_win.h"
#include "platform/power_win.h"
#include "platform/profile_win.h"
#include "platform/tray_win.h"
#include "settings/settings.h"
#include "tests/win/test_util_win.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using hx::ProbeResult;
using hx::win::WinDirectorySearcher;
using hx::win::WinFileProbe;
using hx::win::WinProfileStore;

// A name the usual ANSI code pages cannot hold: CJK, a Latin letter with diaeresis and an emoji
// (a surrogate pair).
constexpr wchar_t kNonAnsiName[] = L"下载ü😀.part";

// A fresh folder under the system's temporary directory, removed with everything in it at the end.
class TempFolder {
 public:
  // The final "\" is added once here, so names can simply be appended to the path everywhere else.
  TempFolder() : path_(hx::win::test::FreshTempFolder(L"hx_platform_").wstring() + L"\\") {}
  // A copy would remove the same folder a second time, possibly while the first object is still in
  // use.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // With an error_code, opening the iterator and removing the tree report failure through the
    // variable instead of throwing out of the destructor.
    std::error_code error;
    // Read-only, hidden and system files cannot be deleted until their attributes are cleared.
    for (const auto& entry : fs::recursive_directory_iterator(path_, error)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(path_, error);
  }

  // The folder's path, ending in "\".
  const std::wstring& Path() const { return path_; }
  // This is plain concatenation and adds no separator of its own: a name in a subfolder must bring
  // its "\" with it, and an empty name gives the folder's path itself.
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

  // CREATE_NEW refuses a name that already exists, so a test must delete a file before adding it
  // again. The function returns void because the ASSERT macros need that, and a failed one leaves
  // only this helper, not the calling test.
  void AddFile(const std::wstring& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL,
               const std::string& bytes = {}) const {
    const std::wstring full = path_ + name;
    HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DWORD written = 0;
    // Without bytes nothing is written and the new file stays empty. The write works even for a
    // read-only file, since that attribute does not bind the handle that created it.
    const BOOL ok = bytes.empty() ||
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The handle is closed before the result is checked, so a failed write does not leave the file
    // open and block the folder's removal.
    CloseHandle(file);
    ASSERT_TRUE(ok);
  }
  void AddFolder(const std::wstring& name) const {
    ASSERT_TRUE(CreateDirectoryW((path_ + name).c_str(), nullptr)) << "error " << GetLastError();
  }

 private:
  std::wstring path_;
};

// Binary mode keeps "\r\n" and any mark at the start as they are on disk. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string FileBytes(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True for folders as well as files, since both have attributes.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Ansi(const std::wstring& text) {
  // The first call only measures and the second converts. The length is passed explicitly, so no
  // terminating NUL is counted or stored. Characters the code page lacks are replaced without an
  // error, which the AnsiCanHold test below makes use of.
  const int needed = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), needed, nullptr,
                      nullptr);
  return bytes;
}

// Every entry a search returns, in its order.
std::vector<hx::FoundEntry> SearchAll(const std::wstring& mask) {
  std::vector<hx::FoundEntry> entries;
  WinDirectorySearcher searcher;
  // A mask that cannot be searched gives an empty list here, the same as one without a match.
  // Tests that must tell the two apart call Open themselves.
  if (auto search = searcher.Open(mask)) {
    hx::FoundEntry entry;
    while (search->Next(entry)) entries.push_back(entry);
  }
  return entries;
}

using Row = std::pair<std::wstring, std::wstring>;  // caption, full path

// Collecting into a multiset leaves the order out of the comparison, as the order of a directory
// search depends on the file system, yet a row listed twice still shows.
std::multiset<Row> ListedRows(const std::wstring& mask) {
  WinDirectorySearcher searcher;
  std::multiset<Row> rows;
  for (const auto& row : hx::ListPartFiles(mask, searcher)) {
    EXPECT_FALSE(row.Checked) << "new rows start unticked";
    rows.emplace(row.Caption, row.FullPath);
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Directory search and file probe

class PlatformFilesTest : public ::testing::Test {
 protected:
  TempFolder dir;
};

// The folder x.part fits the mask by name and can only be left out by what it is, while the two
// .part.met names must fail on the name. Hidden, system and read-only files must all stay in.
TEST_F(PlatformFilesTest, ListsEveryPartFileWithAnyAttributeButNoFolderOrCompanion) {
  dir.AddFile(L"001.part");
  dir.AddFile(L"001.part.met");
  dir.AddFile(L"002.part");
  dir.AddFile(L"hidden.part", FILE_ATTRIBUTE_HIDDEN);
  dir.AddFile(L"system.part", FILE_ATTRIBUTE_SYSTEM);
  dir.AddFile(L"readonly.part", FILE_ATTRIBUTE_READONLY);
  dir.AddFolder(L"x.part");
  dir.AddFile(L"001.part.met.bak");

  const std::multiset<Row> expected = {
      {L"001.part", dir / L"001.part"},           {L"002.part", dir / L"002.part"},
      {L"hidden.part", dir / L"hidden.part"},     {L"system.part", dir / L"system.part"},
      {L"readonly.part", dir / L"readonly.part"},
  };
  EXPECT_EQ(ListedRows(hx::PartMask(dir.Path())), expected);
}

TEST_F(PlatformFilesTest, SearchReportsFoldersAsFoldersAndFilesAsFiles) {
  dir.AddFile(L"a.part");
  dir.AddFolder(L"x.part");

  // The searcher reports folders too. Leaving them out is the work of ListPartFiles, so this test
  // looks one layer below the one above.
  std::set<std::pair<std::wstring, bool>> found;
  for (const auto& entry : SearchAll(dir / L"*.part")) found.emplace(entry.name, entry.isDirectory);
  EXPECT_EQ(found, (std::set<std::pair<std::wstring, bool>>{{L"a.part", false}, {L"x.part", true}}));
}

// The folder exists and can be searched, and its only file has ".part" in the middle of the name.
// Both layers must answer with nothing.
TEST_F(PlatformFilesTest, SearchOfEmptyFolderOrNoMatchFindsNothing) {
  dir.AddFile(L"001.part.met");
  EXPECT_TRUE(SearchAll(dir / L"*.part").empty());
  EXPECT_TRUE(ListedRows(dir / L"*.part").empty());
}

TEST_F(PlatformFilesTest, UnusableMasksGiveNoSearchAndNoRows) {
  dir.AddFile(L"001.part");
  // 40000 characters go past the limit of about 32767 that Windows sets even for its long path
  // form.
  const std::wstring tooLong = dir.Path() + std::wstring(40000, L'a') + L"\\*.part";
  std::wstring withNul = dir.Path() + L"*.part";
  withNul.insert(withNul.find(L"*.part"), 1, L'\0');  // the part before the NUL alone would list the folder
  const struct {
    const char* what;
    std::wstring mask;
  } cases[] = {
      {"missing folder", dir.Path() + L"missing\\*.part"},
      {"missing drive-like folder", L"Q:\\no such folder at all\\*.part"},
      {"folder name holding wildcards", dir.Path() + L"a*?b\\*.part"},
      {"invalid characters", dir.Path() + L"a<>|\"\\*.part"},
      {"path too long", tooLong},
      {"embedded NUL", withNul},
      {"empty", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WinDirectorySearcher searcher;
    // A mask that cannot be used must give no search object at all, and ListPartFiles must turn
    // that into an empty list instead of failing.
    EXPECT_EQ(searcher.Open(c.mask), nullptr);
    EXPECT_TRUE(ListedRows(c.mask).empty());
  }
}

// One name outside the code page stands next to a plain one, so a conversion to ANSI anywhere on
// the way would lose or change exactly one row. The probe must then find the file by the path that
// the listing gave.
TEST_F(PlatformFilesTest, NamesOutsideTheAnsiCodePageAreListedAndProbed) {
  dir.AddFile(kNonAnsiName);
  dir.AddFile(L"002.part");

  const std::multiset<Row> expected = {{kNonAnsiName, dir / kNonAnsiName}, {L"002.part", dir / L"002.part"}};
  EXPECT_EQ(ListedRows(hx::PartMask(dir.Path())), expected);

  WinFileProbe probe;
  EXPECT_EQ(probe.Probe(dir / kNonAnsiName), ProbeResult::File);
}

TEST_F(PlatformFilesTest, FolderWithNonAnsiNameIsSearched) {
  // Here the characters outside the code page are in the folder part, so they have to survive in
  // the mask passed to the search and not just in the names it returns.
  const std::wstring folder = L"电驴 temp ü😀";
  dir.AddFolder(folder);
  dir.AddFile(folder + L"\\001.part");

  const std::multiset<Row> expected = {{L"001.part", dir / (folder + L"\\001.part")}};
  EXPECT_EQ(ListedRows(hx::PartMask(dir / (folder + L"\\"))), expected);
}

TEST_F(PlatformFilesTest, ProbeTellsFileFolderAbsentAndUnreachable) {
  dir.AddFile(L"001.part");
  dir.AddFile(L"hidden.part", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
  dir.AddFolder(L"x.part");
  std::wstring withNul = dir / L"001.part";
  // The NUL goes directly before the file name. Cut off there, the path would name the existing
  // folder and the probe would answer Directory instead of Unreachable.
  withNul.insert(withNul.find(L"001.part"), 1, L'\0');

  // NotFound is kept for a file that is missing from a folder that is there. When the folder
  // itself is missing, or the path cannot be used, nothing is known about the file and the answer
  // is Unreachable.
  const struct {
    const char* what;
    std::wstring path;
    ProbeResult expected;
  } cases[] = {
      {"file", dir / L"001.part", ProbeResult::File},
      {"hidden system read-only file", dir / L"hidden.part", ProbeResult::File},
      {"folder", dir / L"x.part", ProbeResult::Directory},
      {"missing file in an existing folder", dir / L"002.part", ProbeResult::NotFound},
      {"file in a missing folder", dir / L"missing\\001.part", ProbeResult::Unreachable},
      {"file in a missing folder on a missing drive", L"Q:\\no such folder\\001.part", ProbeResult::Unreachable},
      {"file name with invalid characters", dir / L"a<>|\".part", ProbeResult::Unreachable},
      {"embedded NUL", withNul, ProbeResult::Unreachable},
  };
  WinFileProbe probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(probe.Probe(c.path), c.expected);
  }
}

TEST_F(PlatformFilesTest, ProbeSeesTheFileGoAway) {
  dir.AddFile(L"001.part");
  // The same probe object is asked before and after the deletion, so an answer remembered from the
  // first call would fail the test.
  WinFileProbe probe;
  ASSERT_EQ(probe.Probe(dir / L"001.part"), ProbeResult::File);
  ASSERT_TRUE(DeleteFileW((dir / L"001.part").c_str()));
  EXPECT_EQ(probe.Probe(dir / L"001.part"), ProbeResult::NotFound);
}

// The storage under the download folder: the same each time it is asked, none where there is no
// folder to open.
TEST_F(PlatformFilesTest, StorageOfAFolderIsTheSameEachTimeAndNoneWithoutAFolder) {
  dir.AddFolder(L"Temp");
  dir.AddFile(L"001.part");
  std::wstring withNul = dir / L"Temp";
  // The NUL lands inside the folder's name, between "Te" and "mp". The other rows fail because
  // there is nothing to open or because it is a file, this one because of the path's form.
  withNul.insert(withNul.size() - 2, 1, L'\0');
  hx::win::WinStorageProbe storage;
  const std::optional<hx::StorageIdentity> temp = storage.Identify(dir / L"Temp\\");
  ASSERT_TRUE(temp.has_value());
  // The final "\" makes no difference to the answer, and the folder above, on the same volume,
  // must compare equal as well.
  EXPECT_EQ(storage.Identify(dir / L"Temp"), temp);
  EXPECT_EQ(storage.Identify(dir / L""), temp) << "one volume";
  EXPECT_TRUE(storage.Identify(L"").has_value()) << "the current directory";
  const struct {
    const char* what;
    std::wstring folder;
  } none[] = {
      {"missing folder", dir / L"missing\\"},
      {"a file", dir / L"001.part"},
      {"missing drive", L"Q:\\no such folder\\"},
      {"embedded NUL", withNul},
  };
  for (const auto& c : none) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(storage.Identify(c.folder), std::nullopt);
  }
}

// ---------------------------------------------------------------------------------------------
// The client's .part.met files and the ANSI code page

TEST_F(PlatformFilesTest, PartMetReaderReadsWholeFilesUpToTheCapAndNothingElse) {
  // The first byte lies above 0x7F, so a reader that treated the file as text or mixed up signed
  // and unsigned bytes would show in the comparison at the end.
  const std::string small = "\xE0small";
  dir.AddFile(L"001.part.met", FILE_ATTRIBUTE_NORMAL, small);
  dir.AddFile(L"002.part.met", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, std::string(4096, 'x'));
  dir.AddFile(L"empty.part.met");
  dir.AddFolder(L"folder.part.met");
  hx::win::WinPartMetSource source;
  const struct {
    std::wstring path;
    // The cap is inclusive and never shortens a file: 4096 bytes under a cap of 4096 are read
    // whole, while under 4095 the result is nullopt and not the first 4095 bytes.
    std::size_t cap;
    std::optional<std::size_t> size;  // nullopt: nothing read
  } cases[] = {
      {dir / L"001.part.met", 1024, small.size()},
      {dir / L"002.part.met", 4096, 4096},                // exactly the cap
      {dir / L"002.part.met", 4095, std::nullopt},        // one byte over
      {dir / L"empty.part.met", 1024, 0},
      {dir / L"missing.part.met", 1024, std::nullopt},
      {dir / L"folder.part.met", 1024, std::nullopt},
      {dir / L"nowhere\\001.part.met", 1024, std::nullopt},
      {std::wstring(dir / L"001.part.met") + L'\0' + L"x", 1024, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each wide character is simply cut to a byte, which is good enough for a trace message and is
    // used for nothing else.
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    const auto bytes = source.Read(c.path, c.cap);
    // An empty file must give a value of size 0, and a file that could not be read must give none.
    // Stopping here on a mismatch also keeps the dereferences below valid.
    ASSERT_EQ(bytes.has_value(), c.size.has_value());
    if (bytes) {
      EXPECT_EQ(bytes->size(), *c.size);
    }
  }
  const auto bytes = source.Read(dir / L"001.part.met", 1024);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), small);
}

TEST_F(PlatformFilesTest, PartMetReaderNeverStandsInTheClientsWay) {
  // The client holds the file open for writing while we read, and deletes and re-creates it after.
  dir.AddFile(L"001.part.met", FILE_ATTRIBUTE_NORMAL, "old");
  // This handle has write and delete access, so a reader that does not share both when it opens
  // the file would be refused with a sharing violation.
  HANDLE client = CreateFileW((dir / L"001.part.met").c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  hx::win::WinPartMetSource source;
  const auto bytes = source.Read(dir / L"001.part.met", 1024);
  // The client's handle is closed before anything is asserted. It must not be left over after a
  // failure, and the deletion below is meant to test the reader's handles alone.
  CloseHandle(client);
  ASSERT_TRUE(bytes.has_value()) << "readable while the client has it open";
  EXPECT_EQ(bytes->size(), 3u);
  EXPECT_TRUE(DeleteFileW((dir / L"001.part.met").c_str())) << "and nothing of ours is left holding it";
  // CREATE_NEW succeeds only when the name is really free. A handle still open in the reader could
  // keep the deleted file's name occupied.
  dir.AddFile(L"001.part.met", FILE_ATTRIBUTE_NORMAL, "new!");
  // The same source object now has to report 4 bytes instead of 3, so it may not hold on to what
  // it read before.
  EXPECT_EQ(source.Read(dir / L"001.part.met", 1024)->size(), 4u);
}

TEST(PlatformAnsi, DecodesNamesOfTheSystemCodePage) {
  EXPECT_EQ(hx::win::AnsiToWide(""), std::wstring());
  EXPECT_EQ(hx::win::AnsiToWide("ubuntu.iso"), L"ubuntu.iso");
  // A name as an old client wrote it on a Chinese system, or on a Western one.
  const struct {
    UINT codePage;
    std::string bytes;
    std::wstring name;
  } pages[] = {
      {936, "\xB5\xE7\xD3\xB0 \xBA\xCF\xBC\xAF.mkv", L"\u7535\u5f71 \u5408\u96c6.mkv"},
      {1252, "caf\xE9 \x80.mkv", L"caf\u00e9 \u20ac.mkv"},
  };
  // Only the sample for this machine's own code page can be checked. Under 936 the bytes B5 E7
  // together make U+7535, and under 1252 the single byte 80 makes U+20AC.
  const auto page = std::find_if(std::begin(pages), std::end(pages), [](const auto& p) { return p.codePage == GetACP(); });
  // The skip leaves the test, so the iterator below is dereferenced only when a sample was found.
  if (page == std::end(pages)) GTEST_SKIP() << "no sample for code page " << GetACP();
  EXPECT_EQ(hx::win::AnsiToWide(page->bytes), page->name);
}

TEST(PlatformExecutablePath, IsTheFullPathOfThisExecutable) {
  const std::wstring path = hx::win::ExecutablePath();
  // Without at least four characters the subtraction below would wrap around and substr would
  // throw.
  ASSERT_GT(path.size(), 4u);
  EXPECT_EQ(path.substr(path.size() - 4), L".exe");
  EXPECT_NE(path.find(L":\\"), std::wstring::npos) << "a full path with a drive";
  WinFileProbe probe;
  EXPECT_EQ(probe.Probe(path), ProbeResult::File);
  // The + 1 keeps the last "\" in the cut, so the file name can follow directly.
  EXPECT_EQ(hx::SettingsPath(path), path.substr(0, path.find_last_of(L'\\') + 1) + L"setting.ini");
}

// ---------------------------------------------------------------------------------------------
// setting.ini

class PlatformProfileTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, and ini is built from dir, so dir has
  // to come first. Only the path is made here: setting.ini does not exist until a test writes it.
  TempFolder dir;
  WinProfileStore store;
  std::wstring ini = dir / L"setting.ini";
};

// Both levels are checked. The store hands back whatever fallback it is given, while ReadSettings
// supplies its own, an empty directory and "30". Reading must not create the file as a side
// effect.
TEST_F(PlatformProfileTest, ReadingAMissingFileGivesTheFallbacksAndCreatesNothing) {
  EXPECT_EQ(store.Read(ini, hx::kSettingsSection, hx::kKeyDownloadDir, L""), L"");
  EXPECT_EQ(store.Read(ini, hx::kSettingsSection, hx::kKeyShareTime, L"30"), L"30");
  const hx::Settings settings = hx::ReadSettings(store, ini);
  EXPECT_EQ(settings.downloadDir, L"");
  EXPECT_EQ(settings.shareTime, L"30");
  EXPECT_FALSE(Exists(ini));
}

// setting.ini as Notepad saves it (UTF-8 by default on Windows 10/11, with a mark on request, or
// "Unicode"): the Chinese directory reads back as it is, and writing keeps the file's encoding, its
// other lines and its one [setting] section.
TEST_F(PlatformProfileTest, ReadsAndRewritesAFileTheUserSavedAsUnicode) {
  const auto utf8 = [](const std::wstring& text) {
    std::string bytes(static_cast<std::size_t>(
                          WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                        static_cast<int>(bytes.size()), nullptr, nullptr);
    return bytes;
  };
  const auto utf16 = [](const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  };
  // The file as the user saved it, and as the program writes it back (the action's and the client's
  // close's keys join its section, after the two the user had).
  const auto file = [](const std::wstring& dir, const wchar_t* minutes, const wchar_t* action = L"") {
    return L"; 我的设置\r\n[setting]\r\nDownloaddir=" + dir + L"\r\nshareTime=" + minutes + L"\r\n" + action +
           L"[other]\r\nkeep=这个\r\n";
  };
  const std::wstring before = L"D:\\电驴\\Temp\\", after = L"E:\\下载\\incoming😀\\";
  const struct {
    const char* name;
    std::string mark;
    std::function<std::string(const std::wstring&)> encode;
  } cases[] = {
      {"UTF-8", "", utf8},
      {"UTF-8 with mark", "\xEF\xBB\xBF", utf8},
      {"UTF-16LE with mark", "\xFF\xFE", utf16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(ini.c_str());
    dir.AddFile(L"setting.ini", FILE_ATTRIBUTE_NORMAL, c.mark + c.encode(file(before, L"45")));
    hx::Settings read = hx::ReadSettings(store, ini);
    EXPECT_EQ(read.downloadDir, before);
    EXPECT_EQ(read.shareTime, L"45");

    hx::WriteSettings(store, ini, hx::Settings{after, L"60"});
    EXPECT_EQ(FileBytes(ini),
              c.mark + c.encode(file(after, L"60", L"Action=poweroff\r\nCloseClient=1\r\nCloseClientSeconds=60\r\nAllTempDirs=1\r\n")));
    read = hx::ReadSettings(store, ini);
    EXPECT_EQ(read.downloadDir, after);
    EXPECT_EQ(read.shareTime, L"60");
    EXPECT_FALSE(Exists(ini + L".new"));
  }
}

TEST_F(PlatformProfileTest, MissingSectionOrKeyGivesTheFallback) {
  // shareTime stands in both sections with different values. Reading 45 and not 1 shows that the
  // section is respected and not just the first matching key taken.
  dir.AddFile(L"setting.ini", FILE_ATTRIBUTE_NORMAL, "[other]\r\nshareTime=1\r\n[setting]\r\nshareTime=45\r\n");
  EXPECT_EQ(store.Read(ini, hx::kSettingsSection, hx::kKeyShareTime, L"30"), L"45");
  EXPECT_EQ(store.Read(ini, hx::kSettingsSection, hx::kKeyDownloadDir, L"none"), L"none");
  EXPECT_EQ(store.Read(ini, L"missing", hx::kKeyShareTime, L"30"), L"30");
}

TEST_F(PlatformProfileTest, NewFileIsAnsiTextWithTheSectionAndBothKeys) {
  // A character the ANSI code page holds beyond ASCII shows whether the file is ANSI or UTF-8.
  std::wstring wide = L"C:\\Temp\\";
  for (const wchar_t* candidate : {L"é", L"中", L"ä"}) {
    // A candidate is of use only if the code page can hold it and the code page is not UTF-8,
    // where its bytes would be the same in either encoding. If none fits, the plain ASCII path
    // stays and the remaining checks still apply.
    if (store.AnsiCanHold(candidate) && GetACP() != CP_UTF8) {
      wide = std::wstring(L"C:\\Temp") + candidate + L"\\";
      break;
    }
  }
  ASSERT_TRUE(store.Write(ini, hx::kSettingsSection, hx::kKeyDownloadDir, wide));
  ASSERT_TRUE(store.Write(ini, hx::kSettingsSection, hx::kKeyShareTime, L"45"));

  const std::string bytes = FileBytes(ini);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_FALSE(bytes[0] == '\xFF' && bytes[1] == '\xFE') << "a UTF-16 byte-order mark";
  EXPECT_EQ(bytes.find('\0'), std::string::npos) << "UTF-16 text";
  // Two separate writes must end up under a single section header, in the order they were made,
  // with "\r\n" after each line and nothing else in the file.
  EXPECT_EQ(bytes, "[setting]\r\n" + Ansi(L"Downloaddir=" + wide) + "\r\nshareTime=45\r\n");
  EXPECT_EQ(store.Read(ini, hx::kSettingsSection, hx::kKeyDownloadDir, L""), wide);
}

TEST_F(PlatformProfileTest, WritingKeepsTheFilesOtherLines) {
  // The file already has Downloaddir but no shareTime, so the first write must replace a line and
  // the second must add one.
  dir.AddFile(L"setting.ini", FILE_ATTRIBUTE_NORMAL,
              "[window]\r\nleft=10\r\ntop=20\r\n[setting]\r\nDownloaddir=D:\\old\\\r\nextra=keep me\r\n");
  ASSERT_TRUE(store.Write(ini, hx::kSettingsSection, hx::kKeyDownloadDir, L"E:\\new\\"));
  ASSERT_TRUE(store.Write(ini, hx::kSettingsSection, hx::kKeyShareTime, L"15"));

  const std::string bytes = FileBytes(ini);
  for (const char* line : {"[window]", "left=10", "top=20", "[setting]", "extra=keep me", "Downloaddir=E:\\new\\",
                           "shareTime=15"}) {
    EXPECT_NE(bytes.find(line), std::string::npos) << line;
  }
  // The old value must be gone: a second Downloaddir line next to the first would pass the loop
  // above.
  EXPECT_EQ(bytes.find("D:\\old"), std::string::npos);
  EXPECT_EQ(store.Read(ini, L"window", L"top", L""), L"20");
  EXPECT_EQ(store.Read(ini, hx::kSettingsSection, L"extra", L""), L"keep me");
}

TEST_F(PlatformProfileTest, LongValuesReadBackWhole) {
  // Around the buffer sizes a growing read goes through.
  for (const std::size_t length : {0u, 1u, 254u, 255u, 256u, 257u, 511u, 512u, 1023u, 1024u, 5000u}) {
    SCOPED_TRACE(length);
    std::wstring value;
    // The letters run through the alphabet again and again, so a piece that is missing, doubled or
    // out of place changes the text and not just its length.
    for (std::size_t i = 0; i < length; ++i) value += static_cast<wchar_t>(L'a' + i % 26);
    ASSERT_TRUE(store.Write(ini, hx::kSettingsSection, hx::kKeyDownloadDir, value));
    // With a 256-character buffer the private-profile function returns 255 both for a value that
    // just fits and for one that was cut, which is why the lengths sit so close together. The
    // stored empty value must read back empty and not as the fallback.
    EXPECT_EQ(store.Read(ini, hx::kSettingsSection, hx::kKeyDownloadDir, L"fallback"), value);
  }
}

TEST_F(PlatformProfileTest, WriteThatCannotReachTheFileFails) {
  // A folder with the file's name blocks the write on any account, whatever rights the test runs
  // with.
  dir.AddFolder(L"setting.ini");
  EXPECT_FALSE(store.Write(ini, hx::kSettingsSection, hx::kKeyDownloadDir, L"C:\\x\\")) << "setting.ini is a folder";
  EXPECT_FALSE(store.Write(dir / L"missing\\setting.ini", hx::kSettingsSection, hx::kKeyShareTime, L"30"))
      << "missing folder";
}

TEST_F(PlatformProfileTest, FailedWriteBecomesTheUnableToWriteError) {
  dir.AddFolder(L"setting.ini");
  try {
    hx::WriteSettings(store, ini, hx::Settings{L"C:\\x\\", L"30"});
    // Reached only when WriteSettings returns normally. An exception of another type is not caught
    // here and the test framework reports it as a failure.
    ADD_FAILURE() << "no error";
  } catch (const hx::AppError& error) {
    // The message is the fixed text followed directly by the path, with no full stop. The error
    // box adds that when it shows the text, as the dialog test below checks.
    EXPECT_EQ(error.Text(), std::wstring(hx::text::kUnableToWrite) + ini);
  }
}

TEST_F(PlatformProfileTest, AnsiCanHold) {
  const bool utf8 = GetACP() == CP_UTF8;  // then every character fits
  const struct {
    const wchar_t* text;
    bool expected;
  } cases[] = {
      {L"", true},
      {L"C:\\Program Files\\eMule\\Temp\\", true},
      {L"30", true},
      {L"😀", utf8},
      {L"C:\\dl😀\\", utf8},
      {L"\xD800", utf8},  // a lone surrogate has no ANSI form
  };
  for (const auto& c : cases) {
    // The index comes from the distance between addresses in the array, as the texts themselves
    // may not be printable in a narrow message.
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(store.AnsiCanHold(c.text), c.expected);
  }
}

// "Holds" means exactly: the text comes back unchanged from the ANSI code page. A best-fit look-alike
// (ā written as a, ∞ as 8) is not holding it.
TEST_F(PlatformProfileTest, AnsiCanHoldOnlyWhatComesBackUnchanged) {
  for (const wchar_t* text : {L"é", L"ü", L"ā", L"∞", L"½", L"Ω", L"中", L"电驴", L"ß", L"€", L"ı"}) {
    // The expected answer is worked out on the spot by converting there and back, so the test
    // holds for whichever code page the machine uses. A look-alike comes back as a different
    // character and so counts as not held.
    const std::string bytes = Ansi(text);
    // The extra unit keeps the buffer from being empty. The conversion then reports the real
    // length and the string is cut to it.
    std::wstring back(bytes.size() + 1, L'\0');
    back.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                             back.data(), static_cast<int>(back.size()))));
    SCOPED_TRACE(testing::Message() << "code page " << GetACP() << ", U+" << std::hex
                                    << static_cast<unsigned>(text[0]));
    EXPECT_EQ(store.AnsiCanHold(text), back == text);
  }
}

TEST_F(PlatformProfileTest, SettingsWithNonAnsiDirectoryRoundTrip) {
  const hx::Settings written{std::wstring(L"D:\\") + kNonAnsiName + L"\\电驴\\", L"45"};
  hx::WriteSettings(store, ini, written);

  // How the path is written in the file is left open here. What counts is that it comes back whole
  // and that the file does not turn into UTF-16 to hold it.
  const hx::Settings read = hx::ReadSettings(store, ini);
  EXPECT_EQ(read.downloadDir, written.downloadDir);
  EXPECT_EQ(read.shareTime, written.shareTime);

  const std::string bytes = FileBytes(ini);
  EXPECT_EQ(bytes.find('\0'), std::string::npos) << "the file stays ANSI";
  EXPECT_NE(bytes.find("shareTime=45"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Power-off steps (never the request itself)

TEST(PlatformPowerTest, VersionQueryReportsTheNtFamily) {
  hx::win::SystemPowerCalls api;
  EXPECT_EQ(api.PlatformId(), std::optional<DWORD>(VER_PLATFORM_WIN32_NT));
}

// EnablePrivilege takes no arguments: it works on the token and the privilege that the two calls
// before it stored in the object, so the order matters. An account without the right is a normal
// outcome and gets an answer other than Failed, so the test does not depend on who runs it.
TEST(PlatformPowerTest, PrivilegeStepsSucceedOrReportTheMissingRight) {
  hx::win::SystemPowerCalls api;
  ASSERT_TRUE(api.OpenProcessToken(hx::win::kTokenAccess));
  ASSERT_TRUE(api.LookupPrivilege(hx::win::kShutdownPrivilege));
  EXPECT_NE(api.EnablePrivilege(), hx::win::AdjustResult::Failed);
  // A second token replaces the first.
  ASSERT_TRUE(api.OpenProcessToken(hx::win::kTokenAccess));
  EXPECT_NE(api.EnablePrivilege(), hx::win::AdjustResult::Failed);
}

TEST(PlatformPowerTest, EnablingFailsWithoutAToken) {
  hx::win::SystemPowerCalls api;
  ASSERT_TRUE(api.LookupPrivilege(hx::win::kShutdownPrivilege));
  // The privilege was looked up, so the missing token is the only thing that can make this fail.
  EXPECT_EQ(api.EnablePrivilege(), hx::win::AdjustResult::Failed);
}

TEST(PlatformPowerTest, EnablingFailsWithATokenOpenedOnlyForQuerying) {
  hx::win::SystemPowerCalls api;
  // TOKEN_QUERY alone opens the token but does not include the right to adjust privileges, so the
  // failure must come from the last step and not from this one.
  ASSERT_TRUE(api.OpenProcessToken(TOKEN_QUERY));
  ASSERT_TRUE(api.LookupPrivilege(hx::win::kShutdownPrivilege));
  EXPECT_EQ(api.EnablePrivilege(), hx::win::AdjustResult::Failed);
}

TEST(PlatformPowerTest, UnknownPrivilegeNameIsNotFound) {
  hx::win::SystemPowerCalls api;
  // The lookup goes by name in the system's own list, so a made-up name must be refused here,
  // before any token is involved.
  EXPECT_FALSE(api.LookupPrivilege(L"SeNoSuchPrivilege"));
}

TEST(PlatformPowerTest, SystemRequiredFollowsTheFlag) {
  // SetThreadExecutionState answers with the state it replaces, which shows what the call before it set.
  hx::win::SetSystemRequired(true);
  // This call sets the same state again while reading it, so the release that follows still has
  // something to clear.
  const EXECUTION_STATE whileRequired = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  hx::win::SetSystemRequired(false);
  // ES_CONTINUOUS on its own clears earlier requirements, so the test leaves none behind on this
  // thread.
  const EXECUTION_STATE afterRelease = SetThreadExecutionState(ES_CONTINUOUS);
  EXPECT_EQ(whileRequired & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(afterRelease & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
}

// ---------------------------------------------------------------------------------------------
// Message boxes and the folder browser, answered from a second thread

struct DialogSeen {
  // Filled in by the answering thread and read by the test only after that thread has been joined,
  // so it needs no lock.
  bool found = false;
  std::wstring caption;
  std::vector<std::wstring> texts;  // of the static controls
  std::set<int> buttons;            // visible push buttons by id
  bool hasIcon = false;             // a visible static showing an icon
};

// The visible dialog boxes of one thread of this process.
struct DialogSearch {
  DWORD threadId;
  std::set<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<DialogSearch*>(param);
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  // "#32770" is the window class Windows uses for dialog boxes. A box that is not visible yet is
  // passed over and picked up by a later poll.
  if (GetWindowThreadProcessId(window, nullptr) == search->threadId && wcscmp(name, L"#32770") == 0 &&
      IsWindowVisible(window)) {
    search->found.insert(window);
  }
  // TRUE keeps the enumeration going, so every matching box is collected and not just the first.
  return TRUE;
}

std::set<HWND> DialogsOfThread(DWORD threadId) {
  DialogSearch search{threadId, {}};
  // The enumeration finishes before EnumWindows returns, so passing the address of a local is
  // fine.
  EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK DescribeControl(HWND child, LPARAM param) {
  auto* seen = reinterpret_cast<DialogSeen*>(param);
  // Hidden controls are skipped, so the recorded texts and buttons are the ones a user would see.
  // TRUE moves on to the next control.
  if (!IsWindowVisible(child)) return TRUE;
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  if (_wcsicmp(name, L"Static") == 0) {
    // The type is only part of the style bits, so the mask has to come first. An icon control
    // counts only when it really holds an icon.
    if ((style & SS_TYPEMASK) == SS_ICON) {
      if (SendMessageW(child, STM_GETICON, 0, 0) != 0) seen->hasIcon = true;
    } else {
      wchar_t text[1024] = {};
      GetWindowTextW(child, text, 1024);
      seen->texts.emplace_back(text);
    }
  } else if (_wcsicmp(name, L"Button") == 0) {
    seen->buttons.insert(GetDlgCtrlID(child));
  }
  return TRUE;
}

DialogSeen Describe(HWND dialog) {
  DialogSeen seen;
  seen.found = true;
  wchar_t caption[256] = {};
  GetWindowTextW(dialog, caption, 256);
  seen.caption = caption;
  // This visits nested child windows too, so controls inside panels of the box are described as
  // well.
  EnumChildWindows(dialog, DescribeControl, reinterpret_cast<LPARAM>(&seen));
  return seen;
}

// Waits on a second thread for the next dialog box of the calling thread, describes it, lets `act`
// do something with it, then presses the button `answer`.
class DialogAnswerer {
 public:
  // The captures are evaluated on the constructing thread, before the modal call. That is how the
  // new thread learns whose boxes to watch and which ones were already open, so the answerer must
  // be created before the dialog is shown, and on the same thread.
  explicit DialogAnswerer(int answer, std::function<void(HWND)> act = {})
      : thread_([this, answer, act = std::move(act), owner = GetCurrentThreadId(),
                 before = DialogsOfThread(GetCurrentThreadId())] {
          // The time limit lets the thread end when no box appears, so the join does not wait for
          // ever.
          const auto end = std::chrono::steady_clock::now() + 20s;
          HWND dialog = nullptr;
          while (dialog == nullptr && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            for (HWND window : DialogsOfThread(owner)) {
              // Boxes that were open before the answerer was made are ignored, so a leftover one
              // is not answered by mistake.
              if (before.count(window) == 0) dialog = window;
            }
          }
          if (dialog == nullptr) return;  // no box came: Seen().found stays false
          std::this_thread::sleep_for(300ms);  // let the box finish its initialisation
          seen_ = Describe(dialog);
          if (act) act(dialog);
          // The message is posted, not sent, so this thread does not wait while the box closes. It
          // carries the id, the notification and the button's handle, as a real click would.
          PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, answer)));
        }) {}
  // Call after the modal call has returned.
  const DialogSeen& Seen() {
    // Joining makes everything the thread wrote to seen_ visible here. Called before the modal
    // call it would hold up the very thread that has to show the box, until the time limit ran
    // out.
    if (thread_.joinable()) thread_.join();
    return seen_;
  }
  ~DialogAnswerer() {
    // A test that stops at a failed ASSERT may never call Seen(), and destroying a std::thread
    // that is still joinable would end the process.
    if (thread_.joinable()) thread_.join();
  }

 private:
  // The thread starts as soon as thread_ is constructed and writes to seen_, so seen_ must be
  // declared first.
  DialogSeen seen_;
  std::thread thread_;
};

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(PlatformDialogsTest, InformationShowsTheTextUnderTheTitleWithOnlyOk) {
  hx::win::WinDialogs dialogs;
  // The call below blocks until the box closes, so without an answerer already waiting the test
  // would hang. Its button must be one the box has: here OK is the only one.
  DialogAnswerer answerer(IDOK);
  dialogs.Information(nullptr, hx::text::kNoTasks);
  const DialogSeen& seen = answerer.Seen();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, hx::text::kAppTitle);
  EXPECT_TRUE(Contains(seen.texts, hx::text::kNoTasks));
  EXPECT_EQ(seen.buttons, std::set<int>{IDOK});
  EXPECT_FALSE(seen.hasIcon);
}

TEST(PlatformDialogsTest, ErrorShowsTheDisplayTextWithTheErrorIcon) {
  hx::win::WinDialogs dialogs;
  DialogAnswerer answerer(IDOK);
  dialogs.Error(nullptr, L"Unable to write to C:\\Tools\\setting.ini");
  const DialogSeen& seen = answerer.Seen();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, hx::text::kAppTitle);
  // The text was passed without a full stop and the box shows it with one.
  EXPECT_TRUE(Contains(seen.texts, L"Unable to write to C:\\Tools\\setting.ini."));
  EXPECT_EQ(seen.buttons, std::set<int>{IDOK});
  EXPECT_TRUE(seen.hasIcon);
}

TEST(PlatformDialogsTest, AskYesNoAnswersTrueOnlyForYes) {
  const struct {
    int press;
    bool expected;
  } cases[] = {{IDYES, true}, {IDNO, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    hx::win::WinDialogs dialogs;
    // Each case needs its own answerer, because one finds, describes and answers a single box and
    // then its thread ends.
    DialogAnswerer answerer(c.press);
    EXPECT_EQ(dialogs.AskYesNo(nullptr, hx::text::kExitQuestion, hx::text::kExitQuestionCaption), c.expected);
    const DialogSeen& seen = answerer.Seen();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, hx::text::kExitQuestionCaption);
    EXPECT_TRUE(Contains(seen.texts, hx::text::kExitQuestion));
    // The exact set is compared, so an extra Cancel button would fail the test too.
    EXPECT_EQ(seen.buttons, (std::set<int>{IDYES, IDNO}));
    EXPECT_FALSE(seen.hasIcon);
  }
}

// The text of the folder tree's selected item.
BOOL CALLBACK FindTree(HWND child, LPARAM param) {
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  // TRUE goes on to the next child. The first tree view found is stored through param and FALSE
  // ends the search.
  if (wcscmp(name, WC_TREEVIEWW) != 0) return TRUE;
  *reinterpret_cast<HWND*>(param) = child;
  return FALSE;
}

std::wstring SelectedTreeText(HWND dialog) {
  HWND tree = nullptr;
  EnumChildWindows(dialog, FindTree, reinterpret_cast<LPARAM>(&tree));
  // An empty result stands for no tree yet, and below for no selection yet. The waiting loop in
  // the folder test treats both as a reason to try again.
  if (tree == nullptr) return {};
  const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (item == nullptr) return {};
  wchar_t text[MAX_PATH] = {};
  TVITEMW data{};
  data.mask = TVIF_TEXT;
  data.hItem = item;
  data.pszText = text;
  data.cchTextMax = MAX_PATH;
  // The item's text is written into our buffer by the tree's own thread. That works because the
  // dialog belongs to this process and shares its memory.
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  return text;
}

TEST(PlatformDialogsTest, ChooseFolderReturnsTheChosenPathWithoutFinalSeparator) {
  TempFolder dir;
  const std::wstring leaf = L"电驴 incoming ü";
  const std::wstring folder = dir / leaf;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

  const hx::win::ComApartment com;  // as the main window holds for its life
  hx::win::WinDialogs dialogs;
  // The function runs on the answering thread and uses leaf and folder by reference. Both are
  // declared before the answerer, whose destructor joins, so they outlive it.
  DialogAnswerer answerer(IDOK, [&](HWND dialog) {
    // Select the folder the way the browser's owner can, and wait until the tree shows it.
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (SelectedTreeText(dialog) != leaf && std::chrono::steady_clock::now() < end) {
      // TRUE says that the last argument is a path string and not an item list. The request is
      // repeated because the browser may still be filling its tree and not follow the first one.
      SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
      std::this_thread::sleep_for(200ms);
    }
  });
  const auto chosen = dialogs.ChooseFolder(nullptr, hx::text::kChooseFolderTitle);
  const DialogSeen& seen = answerer.Seen();
  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(Contains(seen.texts, hx::text::kChooseFolderTitle));
  ASSERT_TRUE(chosen.has_value());
  // The path must come back exactly as created, without a "\" at its end and with the characters
  // that ANSI cannot hold intact.
  EXPECT_EQ(*chosen, folder);
}

TEST(PlatformDialogsTest, ChooseFolderCancelledGivesNothing) {
  const hx::win::ComApartment com;
  hx::win::WinDialogs dialogs;
  DialogAnswerer answerer(IDCANCEL);
  EXPECT_EQ(dialogs.ChooseFolder(nullptr, hx::text::kChooseFolderTitle), std::nullopt);
  // An empty result alone could also mean that the browser never opened, so the test confirms that
  // there was a box to cancel.
  EXPECT_TRUE(answerer.Seen().found);
}

// ---------------------------------------------------------------------------------------------
// Tray icon

class PlatformTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A hidden top-level window, as the program's own icon owner is.
    owner = CreateWindowExW(0, L"STATIC", L"tray owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    // This is a shared system icon, so TearDown does not destroy it.
    icon = LoadIconW(nullptr, IDI_APPLICATION);
  }
  // TearDown runs after the test body, when a local TrayIcon has already been destroyed, so the
  // window still exists while the icon is being removed.
  void TearDown() override { DestroyWindow(owner); }

  // Whether the shell knows the icon: only a known icon can be modified.
  bool ShellHasIcon() const {
    // The shell identifies an icon by its window and id, so these must match what the tests pass
    // to Add. As a side effect a successful probe changes the tooltip to "probe".
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    nid.uID = kId;
    nid.uFlags = NIF_TIP;
    wcscpy_s(nid.szTip, L"probe");
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
  }
  // Goes straight to the shell and past the TrayIcon object, which therefore still believes that
  // its icon is there.
  void DeleteBehindItsBack() const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    nid.uID = kId;
    Shell_NotifyIconW(NIM_DELETE, &nid);
  }

  static constexpr UINT kId = 1;
  static constexpr UINT kCallback = WM_APP + 1;
  HWND owner = nullptr;
  HICON icon = nullptr;
};

TEST_F(PlatformTrayTest, AddShowBalloonAndRemove) {
  hx::win::TrayIcon tray;
  EXPECT_FALSE(tray.Visible());
  ASSERT_TRUE(tray.Add(owner, kId, kCallback, icon, hx::text::kAppTitle));
  EXPECT_TRUE(tray.Visible());
  EXPECT_TRUE(ShellHasIcon());
  EXPECT_TRUE(tray.ShowBalloon(hx::text::kBalloonTitle, hx::text::kHiddenBalloon));
  // Texts longer than the balloon's fields are cut, not refused.
  EXPECT_TRUE(tray.ShowBalloon(std::wstring(300, L'标').c_str(), std::wstring(1000, L'字')));

  tray.Remove();
  EXPECT_FALSE(tray.Visible());
  EXPECT_FALSE(ShellHasIcon());
  EXPECT_FALSE(tray.ShowBalloon(hx::text::kBalloonTitle, hx::text::kHiddenBalloon));
  // Remove must also forget what Readd would need. Otherwise a restart of the taskbar could bring
  // back an icon that the program took away.
  EXPECT_FALSE(tray.Readd()) << "a removed icon stays removed";
  EXPECT_FALSE(ShellHasIcon());
}

// Version 4 shows the standard tooltip only when every add and modify asks for it (NIF_SHOWTIP).
TEST_F(PlatformTrayTest, AsksTheShellForTheStandardTooltipUnderVersion4) {
  struct Call {
    DWORD message;
    UINT flags;
    UINT version;
    std::wstring tip;
  };
  std::vector<Call> calls;
  // The function given here takes the place of the shell call, so no real icon appears and each
  // request can be looked at. The fields are copied at once, because the data is only lent for the
  // length of the call.
  hx::win::TrayIcon tray([&](DWORD message, NOTIFYICONDATAW& data) {
    calls.push_back({message, data.uFlags, data.uVersion, data.szTip});
    return TRUE;
  });
  ASSERT_TRUE(tray.Add(owner, kId, kCallback, icon, hx::text::kAppTitle));
  EXPECT_TRUE(tray.ShowBalloon(hx::text::kBalloonTitle, hx::text::kHiddenBalloon));
  EXPECT_TRUE(tray.Readd());
  tray.Remove();

  // Add makes two calls, the icon and then its version. The balloon makes one, Readd repeats the
  // first two, and Remove makes the last: 2 + 1 + 2 + 1 = 6.
  ASSERT_EQ(calls.size(), 6u);
  const DWORD messages[] = {NIM_ADD, NIM_SETVERSION, NIM_MODIFY, NIM_ADD, NIM_SETVERSION, NIM_DELETE};
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].message, messages[i]) << "call " << i;
  // 0 and 3 are the positions of the two NIM_ADD calls, and the call after each sets the version.
  // The version has to be set again after Readd, because a newly added icon starts without it.
  for (const std::size_t add : {0u, 3u}) {
    SCOPED_TRACE(testing::Message() << "add #" << add);
    EXPECT_EQ(calls[add].flags & (NIF_TIP | NIF_SHOWTIP | NIF_ICON | NIF_MESSAGE),
              static_cast<UINT>(NIF_TIP | NIF_SHOWTIP | NIF_ICON | NIF_MESSAGE));
    EXPECT_EQ(calls[add].tip, hx::text::kAppTitle);
    EXPECT_EQ(calls[add + 1].version, static_cast<UINT>(NOTIFYICON_VERSION_4));
  }
  EXPECT_EQ(calls[2].flags & (NIF_INFO | NIF_SHOWTIP), static_cast<UINT>(NIF_INFO | NIF_SHOWTIP))
      << "a balloon does not take the tooltip away";
}

TEST_F(PlatformTrayTest, TheTaskbarsReturnIsLetThroughTheMessageFilter) {
  // The taskbar broadcasts this registered message when it is created. Windows holds messages from
  // less privileged processes back from an elevated program's window unless they are explicitly
  // allowed.
  EXPECT_TRUE(hx::win::AllowMessageFromLowerIntegrity(owner, RegisterWindowMessageW(L"TaskbarCreated")));
}

TEST_F(PlatformTrayTest, ReaddRestoresAnIconTheShellLost) {
  hx::win::TrayIcon tray;
  // The tooltip is longer than the shell's 128-character field, so both Add and Readd have to cope
  // with a text that must be cut.
  ASSERT_TRUE(tray.Add(owner, kId, kCallback, icon, std::wstring(200, L'x').c_str()));
  DeleteBehindItsBack();  // as when Explorer restarts
  // Without this check a deletion that did nothing would let the rest of the test pass for the
  // wrong reason.
  ASSERT_FALSE(ShellHasIcon());
  EXPECT_TRUE(tray.Readd());
  EXPECT_TRUE(ShellHasIcon());
}

TEST_F(PlatformTrayTest, DestructorRemovesTheIcon) {
  {
    hx::win::TrayIcon tray;
    ASSERT_TRUE(tray.Add(owner, kId, kCallback, icon, hx::text::kAppTitle));
  }
  // The window is still there after the object has gone, so the shell can be asked about the same
  // window and id.
  EXPECT_FALSE(ShellHasIcon());
}

// ---------------------------------------------------------------------------------------------
// eMule's configuration and incoming folders

// What UTF-16LE bytes eMule writes preferences.ini in.
std::string Utf16File(const std::wstring& text) {
  // The mark comes first, then each unit with its low byte before its high one: U+4E0B becomes 0B
  // 4E.
  std::string bytes = "\xFF\xFE";
  for (const wchar_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST_F(PlatformFilesTest, EmulesConfigurationProposesItsFolderAndTellsWhatBecameOfADownload) {
  dir.AddFolder(L"missing");
  dir.AddFolder(L"config");
  dir.AddFolder(L"下载");
  dir.AddFolder(L"分类");
  dir.AddFolder(L"下载\\sub.avi");  // a folder of the name does not count
  const std::vector<std::wstring> folders = {dir / L"missing\\", dir / L"config\\"};
  EXPECT_EQ(hx::win::ProposedEmuleDirectory(folders).directory, L"");
  EXPECT_FALSE(hx::win::EmuleEvidence(folders).Places().has_value());

  dir.AddFile(L"config\\preferences.ini", FILE_ATTRIBUTE_NORMAL,
              Utf16File(L"[eMule]\r\nTempDir=" + dir.Path() + L"临时\r\nIncomingDir=" + dir.Path() + L"下载\r\n"));
  dir.AddFile(L"config\\Category.ini", FILE_ATTRIBUTE_NORMAL,
              "[General]\r\nCount=1\r\n[Cat#1]\r\nIncoming=" + hx::utf8::Encode(dir.Path() + L"分类") + "\r\n");
  dir.AddFile(L"下载\\电影(1).AVI", FILE_ATTRIBUTE_NORMAL, std::string(10, 'x'));
  dir.AddFile(L"分类\\片.mkv", FILE_ATTRIBUTE_NORMAL, std::string(7, 'x'));
  const hx::DirectoryProposal proposed = hx::win::ProposedEmuleDirectory(folders);
  EXPECT_EQ(proposed.directory, dir.Path() + L"临时\\");
  EXPECT_EQ(hx::win::EmuleTempFolders(folders).TempFolders(), std::vector<std::wstring>{dir.Path() + L"临时\\"});
  EXPECT_FALSE(hx::win::EmuleTempFolders({dir / L"missing\\"}).TempFolders().has_value()) << "no preferences.ini";

  hx::win::EmuleEvidence evidence(folders);
  const std::vector<hx::VanishedDownload> downloads = {
      {L"电影.avi", 10, std::nullopt}, {L"片.mkv", 7, std::nullopt}, {L"片.mkv", 8, std::nullopt}, {L"sub.avi", 0, std::nullopt}};
  const auto fates = hx::GatherFates(downloads, evidence);
  ASSERT_TRUE(fates.has_value());
  EXPECT_EQ(*fates, (std::vector<hx::DownloadFate>{hx::DownloadFate::Finished, hx::DownloadFate::Finished,
                                                   hx::DownloadFate::Unknown, hx::DownloadFate::Unknown}));
  EXPECT_FALSE(evidence.List(dir / L"nowhere").has_value());

  // An eMule that keeps downloads in other temporary folders too: the first is proposed, and every
  // one of them is listed, each ending in "\\".
  dir.AddFolder(L"config2");
  dir.AddFile(L"config2\\preferences.ini", FILE_ATTRIBUTE_NORMAL,
              Utf16File(L"[eMule]\r\nTempDir=D:\\Temp\r\nTempDirs=D:\\Temp|E:\\Temp2|F:\\下载\\\r\n"));
  const hx::DirectoryProposal several = hx::win::ProposedEmuleDirectory({dir / L"config2\\"});
  EXPECT_EQ(several.directory, L"D:\\Temp\\");
  EXPECT_EQ(hx::win::EmuleTempFolders({dir / L"config2\\"}).TempFolders(),
            (std::vector<std::wstring>{L"D:\\Temp\\", L"E:\\Temp2\\", L"F:\\下载\\"}));
}

// aMule's amule.conf on Windows: where it is looked for, and the link it sets.
TEST(PlatformAmuleTest, ConfigurationFolderIsAmulesOwnInTheRoamingApplicationData) {
  PWSTR roaming = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
  // The text is copied before the buffer is released, because SHGetKnownFolderPath leaves it to
  // the caller to free it with CoTaskMemFree.
  const std::wstring expected = std::wstring(roaming) + L"\\aMule\\";
  CoTaskMemFree(roaming);
  EXPECT_EQ(hx::win::AmuleConfigFolder(), expected);
}

TEST_F(PlatformFilesTest, AmulesConfigurationSetsTheLinkOnlyWhenItsExternalConnectionsAreOn) {
  const std::string on = "[ExternalConnect]\r\nAcceptExternalConnections=1\r\nECAddress=\r\nECPort=4713\r\n"
                         "ECPassword=5f4dcc3b5aa765d61d8327deb882cf99\r\n";
  const struct {
    const char* what;
    std::string conf;  // none: no amule.conf
    bool linked;
  } cases[] = {
      {"no amule.conf", {}, false},
      {"External Connections on", "[eMule]\nTempDir=C:\\\\Temp\n" + on, true},
      {"saved with a byte order mark", "\xEF\xBB\xBF" + on, true},
      {"with bytes that are not UTF-8", "[eMule]\r\nNick=\xFF\xFE\x80\r\n" + on, true},
      {"External Connections off", "[ExternalConnect]\nAcceptExternalConnections=0\nECPort=4713\n", false},
      {"implausibly large", on + std::string(1024 * 1024, '#'), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = L"amule" + std::to_wstring(++n);
    dir.AddFolder(folder);
    if (!c.conf.empty()) dir.AddFile(folder + L"\\amule.conf", FILE_ATTRIBUTE_NORMAL, c.conf);
    // The folder as AmuleConfigFolder gives it, and without its final "\".
    for (const std::wstring& path : {dir / folder + L"\\", dir / folder}) {
      const auto settings = hx::win::AmuleLinkSettings(path);
      ASSERT_EQ(settings.has_value(), c.linked);
      if (!settings) continue;
      EXPECT_EQ(settings->host, "127.0.0.1");
      EXPECT_EQ(settings->port, 4713);
      EXPECT_EQ(settings->passwordMd5Hex, "5f4dcc3b5aa765d61d8327deb882cf99");
    }
  }
  EXPECT_FALSE(hx::win::AmuleLinkSettings(L"").has_value()) << "no folder: no link";
}

// ---------------------------------------------------------------------------------------------
// DPI

TEST(PlatformDpiTest, WindowAndScreenDpiAreUsable) {
  // Awareness is meant to be settled before a process creates its windows, so this comes before
  // the window below.
  hx::win::EnableDpiAwareness();  // harmless when already aware
  HWND window = CreateWindowExW(0, L"STATIC", L"dpi", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const UINT windowDpi = hx::win::DpiForWindow(window);
  DestroyWindow(window);
  // 96 DPI is a scale of 100 per cent and 960 would be 1000 per cent. The wide range lets the test
  // pass on whatever display it runs and still catches a zero or a wild value.
  EXPECT_GE(windowDpi, 96u);
  EXPECT_LE(windowDpi, 960u);
  const UINT screenDpi = hx::win::DpiForWindow(nullptr);  // no window: the screen's
  EXPECT_GE(screenDpi, 96u);
  EXPECT_LE(screenDpi, 960u);
}

TEST(PlatformDpiTest, ScaleRoundsToTheNearestPixel) {
  const struct {
    int length96;
    UINT dpi;
    int expected;
  } cases[] = {{379, 96, 379}, {379, 120, 474}, {350, 144, 525}, {13, 120, 16}, {21, 168, 37}, {0, 192, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length96 << " at " << c.dpi);
    // 379 at 120 DPI is 379 * 120 / 96 = 473.75 and becomes 474, while 13 gives 16.25 and becomes
    // 16. Plain integer division would turn the first into 473, and 21 at 168 DPI (36.75) into 36
    // instead of 37.
    EXPECT_EQ(hx::win::Scale(c.length96, c.dpi), c.expected);
  }
}

}  // namespace
