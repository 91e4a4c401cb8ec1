#include "settings/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "core/power_action.h"

namespace hx {
namespace {

using ::testing::ElementsAre;

// An in-memory profile file. Its ANSI code page holds exactly the characters below 0x80.
class FakeProfileStore final : public ProfileStore {
 public:
  using Key = std::tuple<std::wstring, std::wstring, std::wstring>;  // file, section, key
  // The file is part of the key, so one store can hold several files and show that a value was
  // looked up in the right one.
  std::map<Key, std::wstring> values;
  // Logs attempts, not successes: a key is added before the write can fail, so the size is also
  // the number of the current write.
  std::vector<std::wstring> writtenKeys;
  std::vector<std::wstring> readKeys;
  int failWriteNumber = 0;  // the n-th write (1-based) fails; 0: none fails
  bool readOnly = false;
  std::set<std::wstring> unicodeFiles;  // files the user saved as UTF-8 or UTF-16: they hold anything

  std::wstring Read(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                    const std::wstring& fallback) override {
    readKeys.push_back(key);
    const auto it = values.find({file, section, key});
    // The fallback is for a missing key only; a key that is present is returned as stored,
    // whatever its text.
    return it == values.end() ? fallback : it->second;
  }
  bool Write(const std::wstring& file, const wchar_t* section, const wchar_t* key,
             const std::wstring& value) override {
    writtenKeys.push_back(key);
    // The key has already been logged, so the first write compares as 1 and a failWriteNumber of 0
    // never matches. Returning here leaves the stored value as it was.
    if (readOnly || static_cast<int>(writtenKeys.size()) == failWriteNumber) return false;
    for (const wchar_t c : value) {
      // The caller has to encode before it writes. ADD_FAILURE marks the test as failed without
      // ending it, so the value is still stored afterwards.
      if (!unicodeFiles.contains(file) && !Holdable(c)) ADD_FAILURE() << "the ANSI file was given a character it cannot hold";
    }
    values[{file, section, key}] = value;
    return true;
  }
  bool AnsiCanHold(std::wstring_view text) override {
    for (const wchar_t c : text) {
      if (!Holdable(c)) return false;
    }
    return true;
  }
  bool FileCanHold(const std::wstring& file, std::wstring_view text) override {
    // A Unicode file takes any text; another file falls back to the code page rule.
    return unicodeFiles.contains(file) || AnsiCanHold(text);
  }

 private:
  // The cast to an unsigned type keeps the comparison right where wchar_t is signed, since a
  // negative value would otherwise count as below 0x80.
  static bool Holdable(wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; }
};

const std::wstring kFile = L"C:\\Tools\\Harlomyx\\setting.ini";

TEST(SettingsPath, IsBesideTheExecutable) {
  EXPECT_EQ(SettingsPath(L"C:\\Tools\\Harlomyx\\Harlomyx.exe"), L"C:\\Tools\\Harlomyx\\setting.ini");
  EXPECT_EQ(SettingsPath(L"D:\\工具\\关机.exe"), L"D:\\工具\\setting.ini");
  EXPECT_EQ(SettingsPath(L"\\\\server\\share\\a.exe"), L"\\\\server\\share\\setting.ini");
  // The file name replaces what follows the last backslash. A path that ends in one just gets the
  // name added, and the dot in the directory name is not taken for an extension. Without a
  // backslash, as in the next two cases, the bare file name remains.
  EXPECT_EQ(SettingsPath(L"C:\\a.b\\"), L"C:\\a.b\\setting.ini");
  EXPECT_EQ(SettingsPath(L"Harlomyx.exe"), L"setting.ini");
  EXPECT_EQ(SettingsPath(L""), L"setting.ini");
}

TEST(ReadSettings, MissingKeysReadAsTheDefaults) {
  FakeProfileStore store;
  const Settings settings = ReadSettings(store, kFile);
  EXPECT_EQ(settings.downloadDir, L"");
  EXPECT_EQ(settings.shareTime, L"30");
  EXPECT_EQ(settings.action, PowerAction::PowerOff);
  EXPECT_THAT(store.readKeys, ElementsAre(L"Downloaddir", L"shareTime", L"Action", L"OnDone", L"Latest", L"CloseClient",
                                              L"CloseClientSeconds", L"AllTempDirs"));
}

TEST(ReadSettings, ReadsSectionSettingOfTheGivenFileOnly) {
  FakeProfileStore store;
  store.values[{kFile, L"setting", L"shareTime"}] = L"45";
  // Decoys: the right key in another section, and below it the right section and key in a file
  // without the directory. A reader that ignores the section or shortens the path would pick one
  // of them up.
  store.values[{kFile, L"other", L"Downloaddir"}] = L"X:\\wrong\\";
  store.values[{L"setting.ini", L"setting", L"Downloaddir"}] = L"Y:\\wrong\\";
  const Settings settings = ReadSettings(store, kFile);
  EXPECT_EQ(settings.downloadDir, L"");
  EXPECT_EQ(settings.shareTime, L"45");

  store.values[{kFile, L"setting", L"Downloaddir"}] = L"D:\\eMule\\Temp\\";
  // The minutes are kept as text, so reading does not check whether they are a number.
  store.values[{kFile, L"setting", L"shareTime"}] = L"not a number";
  const Settings both = ReadSettings(store, kFile);
  EXPECT_EQ(both.downloadDir, L"D:\\eMule\\Temp\\");
  EXPECT_EQ(both.shareTime, L"not a number");
}

TEST(ReadSettings, OnDoneIsReadAsTypedAndNeverWritten) {
  FakeProfileStore store;
  EXPECT_EQ(ReadSettings(store, kFile).onDone, L"");
  store.values[{kFile, L"setting", L"OnDone"}] = L"curl -d \"下载完成\" https://ntfy.example/t";
  EXPECT_EQ(ReadSettings(store, kFile).onDone, L"curl -d \"下载完成\" https://ntfy.example/t");
  Settings settings{L"D:\\T\\", L"30"};
  settings.onDone = L"other";
  WriteSettings(store, kFile, settings);
  EXPECT_THAT(store.writtenKeys, ElementsAre(L"Downloaddir", L"shareTime", L"Action", L"CloseClient", L"CloseClientSeconds", L"AllTempDirs"));
  EXPECT_EQ((store.values[{kFile, L"setting", L"OnDone"}]), L"curl -d \"下载完成\" https://ntfy.example/t");
}

TEST(WriteSettings, WritesTheDirectoryThenTheMinutesThenTheActionThenTheClientsClose) {
  FakeProfileStore store;
  WriteSettings(store, kFile, Settings{L"D:\\eMule\\Temp\\", L"15", PowerAction::Hibernate});
  EXPECT_THAT(store.writtenKeys, ElementsAre(L"Downloaddir", L"shareTime", L"Action", L"CloseClient", L"CloseClientSeconds", L"AllTempDirs"));
  EXPECT_EQ((store.values[{kFile, L"setting", L"Downloaddir"}]), L"D:\\eMule\\Temp\\");
  EXPECT_EQ((store.values[{kFile, L"setting", L"shareTime"}]), L"15");
  EXPECT_EQ((store.values[{kFile, L"setting", L"Action"}]), L"hibernate");
  EXPECT_EQ((store.values[{kFile, L"setting", L"CloseClient"}]), L"1");
  EXPECT_EQ((store.values[{kFile, L"setting", L"CloseClientSeconds"}]), L"60");
}

// A value that is no setting is read as the default, said once, and written back as it was typed.
TEST(Settings, TheClientsCloseIsOnUnlessAPlainZeroAndItsBoundInRangeOrTheDefault) {
  const struct {
    const wchar_t* closeClient;  // nullptr: no key (a setting.ini of an earlier version)
    const wchar_t* seconds;
    bool close;
    int bound;
    bool badClose, badSeconds;  // told, and kept in the file as typed
  } cases[] = {
      {nullptr, nullptr, true, 60, false, false}, {L"1", L"60", true, 60, false, false},
      {L"0", L"120", false, 120, false, false},   {L"", L"", true, 60, false, false},
      {L"no", L"1", true, 1, true, false},        {L" 0", L"3600", true, 3600, true, false},
      {L"00", L"0", true, 60, true, true},        {L"1", L"3601", true, 60, false, true},
      {L"1", L"-5", true, 60, false, true},       {L"1", L"９０", true, 60, false, true},
      {L"1", L"1e3", true, 60, false, true},      {L"1", L"99999999999", true, 60, false, true},
      {L"0", L"090", false, 90, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    FakeProfileStore store;
    store.values[{kFile, L"setting", L"shareTime"}] = L"45";
    if (c.closeClient != nullptr) store.values[{kFile, L"setting", L"CloseClient"}] = c.closeClient;
    if (c.seconds != nullptr) store.values[{kFile, L"setting", L"CloseClientSeconds"}] = c.seconds;
    const Settings settings = ReadSettings(store, kFile);
    EXPECT_EQ(settings.closeClient, c.close);
    EXPECT_EQ(settings.closeClientSeconds, c.bound);
    EXPECT_EQ(settings.closeClientRejected, c.badClose ? c.closeClient : L"");
    EXPECT_EQ(settings.closeClientSecondsRejected, c.badSeconds ? c.seconds : L"");
    EXPECT_EQ(settings.shareTime, L"45") << "the other keys read as before";

    WriteSettings(store, kFile, settings);
    const Settings again = ReadSettings(store, kFile);
    EXPECT_EQ(again.closeClient, c.close);
    EXPECT_EQ(again.closeClientSeconds, c.bound);
    EXPECT_EQ(again.closeClientRejected, settings.closeClientRejected);
    EXPECT_EQ(again.closeClientSecondsRejected, settings.closeClientSecondsRejected);
  }
}

TEST(Settings, AllTempDirsIsOnUnlessAPlainZeroAndABadValueIsKeptAsTyped) {
  const struct {
    const wchar_t* stored;  // nullptr: no key (a setting.ini of an earlier version)
    bool all;
    bool bad;               // told, and kept in the file as typed
    const wchar_t* written;
  } cases[] = {
      {nullptr, true, false, L"1"}, {L"1", true, false, L"1"},  {L"0", false, false, L"0"},
      {L"", true, false, L"1"},     {L"yes", true, true, L"yes"}, {L" 0", true, true, L" 0"},
      {L"2", true, true, L"2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    FakeProfileStore store;
    store.values[{kFile, L"setting", L"Downloaddir"}] = L"D:\\Temp\\";
    if (c.stored != nullptr) store.values[{kFile, L"setting", L"AllTempDirs"}] = c.stored;
    const Settings settings = ReadSettings(store, kFile);
    EXPECT_EQ(settings.allTempDirs, c.all);
    EXPECT_EQ(settings.allTempDirsRejected, c.bad ? c.stored : L"");
    EXPECT_EQ(settings.downloadDir, L"D:\\Temp\\") << "the folder box's text reads as before";

    WriteSettings(store, kFile, settings);
    EXPECT_EQ((store.values[{kFile, L"setting", L"AllTempDirs"}]), c.written);
    EXPECT_EQ(store.writtenKeys.back(), L"AllTempDirs") << "after the existing keys";
    const Settings again = ReadSettings(store, kFile);
    EXPECT_EQ(again.allTempDirs, c.all);
    EXPECT_EQ(again.allTempDirsRejected, settings.allTempDirsRejected);
  }
}

TEST(Settings, TheActionKeyRoundTripsAndAnythingUnknownReadsAsPowerOff) {
  const struct {
    const wchar_t* stored;  // nullptr: no Action key (a setting.ini of an earlier version)
    PowerAction read;
  } cases[] = {
      {nullptr, PowerAction::PowerOff},     {L"poweroff", PowerAction::PowerOff},
      {L"reboot", PowerAction::Reboot},     {L"sleep", PowerAction::Sleep},
      {L"hibernate", PowerAction::Hibernate}, {L"", PowerAction::PowerOff},
      {L"Sleep", PowerAction::PowerOff},    {L"suspend", PowerAction::PowerOff},
      {L"sleep ", PowerAction::PowerOff},   {L"关机", PowerAction::PowerOff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    FakeProfileStore store;
    store.values[{kFile, L"setting", L"Downloaddir"}] = L"D:\\T\\";
    store.values[{kFile, L"setting", L"shareTime"}] = L"45";
    // A nullptr row leaves the key out altogether, which is a different case from a key with
    // unusable text.
    if (c.stored != nullptr) store.values[{kFile, L"setting", L"Action"}] = c.stored;
    const Settings settings = ReadSettings(store, kFile);
    EXPECT_EQ(settings.action, c.read);
    EXPECT_EQ(settings.downloadDir, L"D:\\T\\") << "the other keys read as before";
    EXPECT_EQ(settings.shareTime, L"45");
  }
  // Going through kPowerActions means that an action added to that list is tested for its round
  // trip without a new row here.
  for (const PowerAction action : kPowerActions) {
    FakeProfileStore store;
    WriteSettings(store, kFile, Settings{L"D:\\T\\", L"30", action});
    EXPECT_EQ(ReadSettings(store, kFile).action, action);
  }
}

// The attempts include the failing write and nothing after it: with write 2 failing, the directory
// is already stored, the minutes are not, and the action is never tried.
TEST(WriteSettings, AFailedWriteThrowsAndStopsThere) {
  const struct {
    int failingWrite;
    std::vector<std::wstring> attempted;
  } cases[] = {
      {1, {L"Downloaddir"}},
      {2, {L"Downloaddir", L"shareTime"}},
      {3, {L"Downloaddir", L"shareTime", L"Action"}},
      {4, {L"Downloaddir", L"shareTime", L"Action", L"CloseClient"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "failing write " << c.failingWrite);
    FakeProfileStore store;
    store.failWriteNumber = c.failingWrite;
    try {
      WriteSettings(store, kFile, Settings{L"D:\\T\\", L"30"});
      // Reached only if no exception was thrown; without it, a silent return would show just in
      // the list of attempts.
      ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
      // The message names the file but not the key, so it is the same for each row.
      EXPECT_EQ(e.Text(), L"Unable to write to C:\\Tools\\Harlomyx\\setting.ini");
    }
    EXPECT_EQ(store.writtenKeys, c.attempted);
  }
}

TEST(ProfileValue, TextTheCodePageHoldsIsStoredAsItIs) {
  FakeProfileStore store;
  // The marker *utf8* counts only in full and at the very start: L"utf8*x" lacks the first star
  // and L" *utf8*" begins with a blank, so both are plain text. A percent sign also stays single
  // as long as the value is not marked.
  for (const wchar_t* value : {L"", L"30", L"D:\\eMule\\Temp\\", L"100%", L"a*b", L"utf8*x", L" *utf8*"}) {
    EXPECT_EQ(EncodeProfileValue(value, store), value);
    EXPECT_EQ(DecodeProfileValue(value), value);
  }
}

// After the marker, each byte of the UTF-8 form outside printable ASCII becomes a percent sign and
// two hex digits: é is C3 A9 and is stored as *utf8*%C3%A9. The percent sign itself becomes %25,
// since decoding would otherwise take it for the start of an escape. Backslashes, colons and
// blanks stay readable.
TEST(ProfileValue, TextTheCodePageCannotHoldIsStoredAsMarkedAsciiAndReadsBackExactly) {
  FakeProfileStore store;
  const struct {
    const wchar_t* value;
    const wchar_t* stored;
  } cases[] = {
      {L"D:\\下载\\ünï😀\\", L"*utf8*D:\\%E4%B8%8B%E8%BD%BD\\%C3%BCn%C3%AF%F0%9F%98%80\\"},
      {L"é", L"*utf8*%C3%A9"},
      {L"100% ü", L"*utf8*100%25 %C3%BC"},
      {L"*utf8*D:\\", L"*utf8**utf8*D:\\"},  // a value that looks marked is marked again
      {L"tab\tü", L"*utf8*tab%09%C3%BC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    const std::wstring stored = EncodeProfileValue(c.value, store);
    EXPECT_EQ(stored, c.stored);
    // The encoded form must itself fit the code page, or storing it would lose characters just as
    // the raw text would.
    EXPECT_TRUE(store.AnsiCanHold(stored));
    EXPECT_EQ(DecodeProfileValue(stored), c.value);
  }
}

TEST(ProfileValue, LoneSurrogatesSurviveTheRoundTrip) {
  // Where wchar_t is wider than two bytes the test is skipped at this point. On Windows it has two
  // bytes and the rest runs.
  if constexpr (sizeof(wchar_t) != 2) GTEST_SKIP() << "only UTF-16 text can hold a lone surrogate";
  FakeProfileStore store;
  // The high surrogate D83D and the low one DC00 are separated by x, so they do not form a pair
  // and each has to survive alone.
  const std::wstring value{L'D', L':', L'\\', static_cast<wchar_t>(0xD83D), L'x', static_cast<wchar_t>(0xDC00)};
  const std::wstring stored = EncodeProfileValue(value, store);
  EXPECT_TRUE(store.AnsiCanHold(stored));
  EXPECT_EQ(DecodeProfileValue(stored), value);
}

TEST(ProfileValue, MarkedTextThatDoesNotDecodeIsReadUnchanged) {
  // Decoding is all or nothing: one bad spot returns the whole text, marker included. The cases
  // are escapes cut short, a digit that is not hex, UTF-8 that ends early or lacks its
  // continuation byte, a stray continuation byte, an overlong form (C0 AF), a code point above
  // 10FFFF (F4 90 80 80), a raw character outside ASCII, and a byte UTF-8 does not use.
  for (const wchar_t* stored : {L"*utf8*%", L"*utf8*%4", L"*utf8*%G1", L"*utf8*%C3", L"*utf8*%C3%28",
                                L"*utf8*%80", L"*utf8*%C0%AF", L"*utf8*%F4%90%80%80", L"*utf8*ü",
                                L"*utf8*%FF"}) {
    EXPECT_EQ(DecodeProfileValue(stored), stored);
  }
  EXPECT_EQ(DecodeProfileValue(L"*utf8*"), L"");
  EXPECT_EQ(DecodeProfileValue(L"*utf8*%c3%a9"), L"é");  // lower-case hex written by hand
}

TEST(Settings, WriteThenReadRoundTripsThroughTheAnsiFile) {
  FakeProfileStore store;
  // The minutes are full-width digits, so this also shows that encoding is applied to shareTime
  // and not just to the directory. The fake store would report either value if it arrived
  // unencoded.
  const Settings written{L"D:\\下载\\ünï😀\\", L"２０"};
  WriteSettings(store, kFile, written);
  const Settings read = ReadSettings(store, kFile);
  EXPECT_EQ(read.downloadDir, written.downloadDir);
  EXPECT_EQ(read.shareTime, written.shareTime);
}

TEST(Settings, AFileSavedAsUnicodeGetsEveryValueAsItIs) {
  FakeProfileStore store;
  const std::wstring unicodeFile = L"C:\\Tools\\Unicode\\setting.ini";
  store.unicodeFiles.insert(unicodeFile);
  const Settings written{L"D:\\下载\\", L"20"};
  WriteSettings(store, unicodeFile, written);
  // The same settings go to a second file in the same store, so the kind of file is the only
  // difference between the two results.
  WriteSettings(store, kFile, written);
  EXPECT_EQ((store.values[{unicodeFile, L"setting", L"Downloaddir"}]), L"D:\\下载\\");
  EXPECT_NE((store.values[{kFile, L"setting", L"Downloaddir"}]), L"D:\\下载\\") << "an ANSI file gets the marked form";
  // Reading gives the same directory from both files: plain text passes through decoding and
  // marked text is turned back.
  EXPECT_EQ(ReadSettings(store, unicodeFile).downloadDir, written.downloadDir);
  EXPECT_EQ(ReadSettings(store, kFile).downloadDir, written.downloadDir);
}

// The hour may have one or two digits and goes up to 23; the minutes need exactly two and go up to
// 59. So 7:30 is accepted, while 7:3, 007:30 and 24:00 are not, nor are seconds, a sign or
// full-width digits.
TEST(Settings, LatestIsATimeOfDayOrNoneAndABadValueIsToldNotTaken) {
  const struct {
    const wchar_t* stored;  // nullptr: no Latest key
    std::optional<ClockTime> read;
    bool rejected;  // there, but no time: told
  } cases[] = {
      {L"07:30", ClockTime{7, 30}, false}, {L"7:30", ClockTime{7, 30}, false},
      {L"00:00", ClockTime{0, 0}, false},  {L"23:59", ClockTime{23, 59}, false},
      {L"24:00", std::nullopt, true},      {L"07:60", std::nullopt, true},
      {L"abc", std::nullopt, true},        {L"", std::nullopt, false},
      {nullptr, std::nullopt, false},      {L"０７：３０", std::nullopt, true},
      {L"7:3", std::nullopt, true},        {L"007:30", std::nullopt, true},
      {L"07:30:00", std::nullopt, true},   {L"-1:30", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    FakeProfileStore store;
    store.values[{kFile, L"setting", L"shareTime"}] = L"45";
    store.values[{kFile, L"setting", L"Action"}] = L"reboot";
    if (c.stored != nullptr) store.values[{kFile, L"setting", L"Latest"}] = c.stored;
    const Settings settings = ReadSettings(store, kFile);
    EXPECT_EQ(settings.latest, c.read);
    // The rejected text is kept exactly as stored, so it can be shown. The stored pointer is used
    // only for rejected rows, so the nullptr row never reaches a string comparison.
    EXPECT_EQ(settings.latestRejected, c.rejected ? c.stored : L"");
    EXPECT_EQ(settings.shareTime, L"45") << "a bad Latest blocks nothing";
    EXPECT_EQ(settings.action, PowerAction::Reboot);
  }
}

TEST(Settings, LatestRoundTripsAfterTheOtherKeysAndAFileWithoutItKeepsItsLines) {
  FakeProfileStore store;
  store.values[{kFile, L"setting", L"Latest"}] = L"7:05";
  Settings settings = ReadSettings(store, kFile);
  WriteSettings(store, kFile, settings);
  EXPECT_THAT(store.writtenKeys, ElementsAre(L"Downloaddir", L"shareTime", L"Action", L"Latest", L"CloseClient", L"CloseClientSeconds", L"AllTempDirs"));
  EXPECT_EQ((store.values[{kFile, L"setting", L"Latest"}]), L"07:05");
  EXPECT_EQ(ReadSettings(store, kFile).latest, (ClockTime{7, 5}));

  settings.latest.reset();  // unticked: emptied
  store.writtenKeys.clear();
  WriteSettings(store, kFile, settings);
  EXPECT_THAT(store.writtenKeys, ElementsAre(L"Downloaddir", L"shareTime", L"Action", L"Latest", L"CloseClient", L"CloseClientSeconds", L"AllTempDirs"));
  EXPECT_EQ((store.values[{kFile, L"setting", L"Latest"}]), L"");
  EXPECT_EQ(ReadSettings(store, kFile).latest, std::nullopt);

  // A value that is no time is written back as it stands.
  store.values[{kFile, L"setting", L"Latest"}] = L"7.30";
  WriteSettings(store, kFile, ReadSettings(store, kFile));
  EXPECT_EQ((store.values[{kFile, L"setting", L"Latest"}]), L"7.30");

  FakeProfileStore without;
  WriteSettings(without, kFile, Settings{L"D:\\T\\", L"30", PowerAction::Sleep});
  EXPECT_THAT(without.writtenKeys, ElementsAre(L"Downloaddir", L"shareTime", L"Action", L"CloseClient", L"CloseClientSeconds", L"AllTempDirs"));
  EXPECT_FALSE(without.values.contains({kFile, L"setting", L"Latest"}));
}

}  // namespace
}  // namespace hx
