// Reading the client's .part.met: crafted files, broken ones, names in every encoding, and what the
// list shows from them.
#include "core/part_met.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "tests/native/part_met_files.h"

namespace hx {
namespace {

using testing::Bytes;
using testing::EmuleStyle;
using testing::kBom;
using testing::kName;
using testing::kPartName;
using testing::kSize;
using testing::kTransferred;
using testing::MetFile;

// This is above 0xFFFFFFFF (4294967295), so a size tag holds it only in the 64-bit type 0x0B.
// EmuleStyle given this size switches to version 0xE2 and writes 6114656256 / 9728000 + 1 = 629
// part hashes.
constexpr std::uint64_t kUbuntuSize = 6114656256;  // ubuntu-24.04-desktop-amd64.iso
// The first byte, 0xB5, is a UTF-8 continuation byte and can't start a character, so these 13
// bytes are never valid UTF-8 and must reach the ANSI decoder.
const std::string kGbkName = "\xB5\xE7\xD3\xB0 \xBA\xCF\xBC\xAF.mkv";  // "电影 合集.mkv" in code page 936
// There is no BOM here; cases that need one put kBom in front.
const std::string kUtf8Name = "\xE7\x94\xB5\xE5\xBD\xB1.mkv";         // "电影.mkv" in UTF-8

// The ANSI code page of a Chinese system, as far as the tests need it: it knows one name, and
// turns anything else into "?"s so that a wrong choice of decoder shows.
std::optional<std::wstring> FakeAnsi(std::string_view bytes) {
  // The whole string has to match, so a BOM left in front or one byte lost on the way already
  // gives question marks.
  if (bytes == kGbkName) return L"电影 合集.mkv";
  // One "?" per input byte, so the length of the result tells how many bytes the decoder was
  // handed.
  return std::wstring(bytes.size(), L'?');
}

// Gives the name as raw bytes, before any decoding. A refused file gives "<unreadable>", which
// keeps it apart from a file that parses but has no name tag and gives "".
std::string NameOf(const Bytes& file) {
  const auto info = ParsePartMet(file);
  return info ? info->nameBytes : "<unreadable>";
}

// ---- the parser ----

struct ParseCase {
  // Shown through SCOPED_TRACE when the case fails.
  const char* what;
  Bytes file;
  // An empty string means that the file is readable but has no usable name.
  std::optional<std::string> name;  // nullopt: the file is unreadable
  std::optional<std::uint64_t> size;
  // Unknown progress (nullopt) is a different result from nothing done (0).
  std::optional<std::uint64_t> done;
};

// Expected progress is the size minus the bytes covered by the gaps, with overlaps counted once
// and ends clipped to the size. Gaps 0 to 600 and 500 to 700 of 1000 cover 700 bytes and leave
// 300; a gap from 900 to 5000 covers 100 and leaves 900. Without a size, or with a gap that can't
// be paired or runs backwards, progress is unknown while the other facts are kept.
std::vector<ParseCase> ParseCases() {
  const std::string ubuntu = "ubuntu-24.04-desktop-amd64.iso";
  // The raw tags spell out little-endian fields. In the case of gaps in any order, gap 10 starts
  // at 0x2C 0x01 = 300 and ends at 0x90 0x01 = 400; with 100 to 200 and 500 to 600 that makes 300
  // bytes missing and 700 done. An unknown tag type ends the reading but keeps what came before
  // it, whereas a length that runs past the end of the file refuses the whole file.
  return {
      {"eMule: UTF-8 after a BOM, then the old clients' copy of the name",
       EmuleStyle(ubuntu, 1000, 0).Build(), kBom + ubuntu, 1000, 1000},
      {"aMule: UTF-8 without a BOM, tags named by ID",
       MetFile().String(kName, kUtf8Name).Number(kSize, 1000).Gap(0, 0, 570).Build(), kUtf8Name, 1000, 430},
      {"old client: code page 936 bytes, old-form tag names",
       MetFile().OldString(kName, kGbkName).OldString(kPartName, "001.part").Build(), kGbkName, std::nullopt,
       std::nullopt},
      {"short-string type (0x11..0x20)", MetFile().ShortString(kName, "a.iso").Number(kSize, 9).Build(), "a.iso", 9, 9},
      {"0xE2: a 64-bit size and 64-bit gaps",
       MetFile(0xE2).String(kName, ubuntu).Number(kSize, kUbuntuSize, 0x0B).Gap(0, 0, kUbuntuSize - 2629302190ULL, 0x0B).Build(),
       ubuntu, kUbuntuSize, 2629302190ULL},
      {"0xE0 may hold a 64-bit size too", MetFile().Number(kSize, kUbuntuSize, 0x0B).Build(), "", kUbuntuSize, kUbuntuSize},
      {"size as uint16; the transferred count (uint8 here) is not the progress",
       MetFile().Number(kSize, 700, 0x08).Number(kTransferred, 7, 0x09).Build(), "", 700, 700},
      {"size as uint8", MetFile().Number(kSize, 70, 0x09).Gap(0, 0, 7).Build(), "", 70, 63},
      {"one gap over the whole file: nothing done",
       MetFile().Number(kSize, 1000).Gap(0, 0, 1000).Build(), "", 1000, 0},
      {"the gap's end is the first byte after it: 570 missing of 1000",
       MetFile().Number(kSize, 1000).Gap(7, 0, 570).Build(), "", 1000, 430},
      {"gaps pair by their numbers, in any order",
       MetFile().Number(kSize, 1000).Gap(1, 100, 200).Gap(2, 500, 600).Raw({0x03, 3, 0, 0x09, '1', '0', 0x2C, 1, 0, 0})
           .Raw({0x03, 3, 0, 0x0A, '1', '0', 0x90, 1, 0, 0}).Build(),
       "", 1000, 700},
      {"overlapping gaps count once", MetFile().Number(kSize, 1000).Gap(0, 0, 600).Gap(1, 500, 700).Build(), "", 1000, 300},
      {"a gap past the end counts up to the end", MetFile().Number(kSize, 1000).Gap(0, 900, 5000).Build(), "", 1000, 900},
      {"a gap with no end: progress unknown", MetFile().Number(kSize, 1000).Raw({0x03, 2, 0, 0x09, '0', 5, 0, 0, 0}).Build(),
       "", 1000, std::nullopt},
      {"a gap that ends before it starts: progress unknown",
       MetFile().Number(kSize, 1000).Gap(0, 0, 10).Gap(1, 600, 500).Build(), "", 1000, std::nullopt},
      {"an empty gap", MetFile().Number(kSize, 1000).Gap(0, 500, 500).Build(), "", 1000, 1000},
      {"no gaps: every byte is there", MetFile().Number(kSize, 1000).Build(), "", 1000, 1000},
      {"gaps decide over the transferred count",
       MetFile().Number(kSize, 1000).Number(kTransferred, 999).Gap(0, 0, 1000).Build(), "", 1000, 0},
      {"no size: no progress", MetFile().String(kName, "a").Gap(0, 0, 10).Build(), "a", std::nullopt, std::nullopt},
      {"duplicate names: the first non-empty string wins",
       MetFile().Number(kName, 5).String(kName, "").String(kName, "first").String(kName, "second").Build(), "first",
       std::nullopt, std::nullopt},
      {"unknown tag type after the name: name and size kept, progress unknown",
       MetFile().String(kName, "kept").Number(kSize, 1000).Raw({0x8C, 0x30, 1, 2, 3}).Gap(0, 0, 1000).Build(), "kept", 1000,
       std::nullopt},
      {"unknown tag type before the name: nothing after it is read",
       MetFile().Raw({0x8C, 0x30}).String(kName, "lost").Build(), "", std::nullopt, std::nullopt},
      {"a name of 4,096 bytes", MetFile().String(kName, std::string(4096, 'n')).Build(), std::string(4096, 'n'),
       std::nullopt, std::nullopt},
      {"10,000 tags", [] {
         // The tags are added in a loop, which an initializer list can't hold, so a lambda called
         // on the spot builds the file.
         MetFile met;
         // 10,000 tags is still accepted; the case further down that declares 10,001 is refused.
         for (int i = 0; i < 10000; ++i) met.Number(0x50, 1, 0x09);
         return met.Build();
       }(),
       "", std::nullopt, std::nullopt},
      {"no part hashes, no tags", MetFile(0xE0, 0).Build(), "", std::nullopt, std::nullopt},
      // Unreadable files.
      {"empty", Bytes{}, std::nullopt, std::nullopt, std::nullopt},
      {"0xE1, the old split format", MetFile(0xE1).String(kName, "a").Build(), std::nullopt, std::nullopt, std::nullopt},
      {"not a .part.met", MetFile(0x0E).String(kName, "a").Build(), std::nullopt, std::nullopt, std::nullopt},
      {"a name of 4,097 bytes", MetFile().String(kName, std::string(4097, 'n')).Build(), std::nullopt, std::nullopt,
       std::nullopt},
      {"a part file name of 4,097 bytes", MetFile().String(kPartName, std::string(4097, 'n')).Build(), std::nullopt,
       std::nullopt, std::nullopt},
      {"10,001 tags declared", MetFile().DeclaredTagCount(10001).Build(), std::nullopt, std::nullopt, std::nullopt},
      {"more tags declared than there are", MetFile().String(kName, "a").DeclaredTagCount(2).Build(), std::nullopt,
       std::nullopt, std::nullopt},
      {"part hash count past the end", MetFile().DeclaredPartHashes(0x7FFF).Build(), std::nullopt, std::nullopt,
       std::nullopt},
      {"string length past the end", MetFile().Raw({0x82, 0x01, 0xFF, 0xFF, 'a'}).Build(), std::nullopt, std::nullopt,
       std::nullopt},
      {"tag name length past the end", MetFile().Raw({0x03, 0xFF, 0xFF, 0x01}).Build(), std::nullopt, std::nullopt,
       std::nullopt},
      {"blob length past the end (4 GB)", MetFile().Raw({0x87, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 1}).Build(), std::nullopt,
       std::nullopt, std::nullopt},
      {"bool array past the end", MetFile().Raw({0x86, 0x40, 0xFF, 0xFF}).Build(), std::nullopt, std::nullopt,
       std::nullopt},
      {"bsob past the end", MetFile().Raw({0x8A, 0x40, 0x09, 1, 2}).Build(), std::nullopt, std::nullopt, std::nullopt},
      {"short string past the end", MetFile().Raw({0x90 | 0x1F, 0x01, 'a'}).Build(), std::nullopt, std::nullopt,
       std::nullopt},
  };
}

// Runs the table above through ParsePartMet, checking first whether the file is readable at all
// and then the three facts.
TEST(ParsePartMet, ReadsNameSizeAndProgressOrRefusesTheFile) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.what);
    const std::optional<PartMetInfo> info = ParsePartMet(c.file);
    // Has to be an ASSERT: the code below dereferences both optionals, which is valid only once
    // they are known to agree. A mismatch therefore ends the test, and later cases don't run.
    ASSERT_EQ(info.has_value(), c.name.has_value());
    if (!info) continue;
    EXPECT_EQ(info->nameBytes, *c.name);
    // Optionals are compared as they are, so a missing value doesn't pass for 0.
    EXPECT_EQ(info->size, c.size);
    EXPECT_EQ(info->doneBytes, c.done);
  }
}

// The path has no .met suffix, for example C:\Temp\001.part; tests append the suffix when they
// name a companion file.
TaskRow Row(const wchar_t* name) { return TaskRow{name, std::wstring(L"C:\\Temp\\") + name, false}; }

// Checks the status at three levels: the raw number, the hint drawn from it, and the state that
// DescribePart gives the row. An absent tag means running only if the tags could be read to the
// end; after an unknown tag type the status might still have followed, so the hint is Unknown.
TEST(ParsePartMet, ReadsThePauseHintFromTheStatusTagAndTheRowShowsIt) {
  // EmuleStyle writes a tag with this ID too, but as a bool.
  constexpr std::uint8_t kStatus = 0x14;
  constexpr auto D = TaskState::Downloading, P = TaskState::Paused, U = TaskState::Unknown;
  const struct {
    const char* what;
    Bytes file;
    // nullopt alone doesn't settle the hint: a missing tag gives Downloading, but a tag holding a
    // string gives Unknown.
    std::optional<std::uint32_t> status;
    PauseHint pause;
    TaskState state;  // what the row shows from it
  } cases[] = {
      {"aMule, running: 0", MetFile().String(kName, "a").Number(kStatus, 0).Build(), 0u, PauseHint::Downloading, D},
      {"paused or stopped: 1", MetFile().String(kName, "a").Number(kStatus, 1).Build(), 1u, PauseHint::Paused, P},
      {"eMule, running: no tag", MetFile().String(kName, "a").Number(kSize, 9).Build(), std::nullopt,
       PauseHint::Downloading, D},
      {"a smaller integer type", MetFile().Number(kStatus, 1, 0x09).Build(), 1u, PauseHint::Paused, P},
      {"a value neither client writes", MetFile().Number(kStatus, 2).Build(), 2u, PauseHint::Unknown, U},
      {"a string", MetFile().String(kStatus, "1").Build(), std::nullopt, PauseHint::Unknown, U},
      {"an unknown type before it: never seen", MetFile().Raw({0x8C, 0x30}).Number(kStatus, 1).Build(), std::nullopt,
       PauseHint::Unknown, U},
      {"an unknown type after it", MetFile().Number(kStatus, 1).Raw({0x8C, 0x30}).Build(), 1u, PauseHint::Paused, P},
      {"old-form name", MetFile().Raw({0x03, 1, 0, kStatus, 1, 0, 0, 0}).Build(), 1u, PauseHint::Paused, P},
  };
  for (const auto& c : cases) {
    const std::optional<PartMetInfo> info = ParsePartMet(c.file);
    // Files with an unknown tag type must parse as well; they lose only what follows that tag.
    ASSERT_TRUE(info) << c.what;
    EXPECT_EQ(info->status, c.status) << c.what;
    EXPECT_EQ(info->pause, c.pause) << c.what;
    // A new source for each case, so that no file from an earlier case can be found.
    fakes::FakeMetSource source;
    TaskRow row = Row(L"001.part");
    source.files = {{row.FullPath + L".met", c.file}};
    // Slot 0 is the one for the .met, in the same order as in SeeCompanions. The file has to be in
    // the source and also recorded here, because only companions seen by the listing are read.
    row.Companions.files[0] = CompanionFile{row.FullPath + L".met", FileStamp{1, 1}};  // as a listing sees it
    EXPECT_EQ(DescribePart(row, source, FakeAnsi).State, c.state) << c.what;
  }
}

// The hash starts at offset 5, after one version byte and four date bytes.
TEST(ParsePartMet, ReadsTheFileHashFromTheHeader) {
  // MetFile writes the hash A0 A1 … AF after the version and the date; the part hashes follow it.
  for (const std::uint16_t partHashes : {0, 1, 3}) {
    // The number of part hashes varies to show that the position of the file hash doesn't depend
    // on it. Part hash h begins with the byte h, so reading one of them by mistake would show at
    // byte 0.
    const std::optional<PartMetInfo> info = ParsePartMet(MetFile(0xE2, partHashes).String(kName, "a").Build());
    ASSERT_TRUE(info);
    for (std::size_t i = 0; i < info->fileHash.size(); ++i) {
      // Byte 0 must be 0xA0 and byte 15 must be 0xAF.
      EXPECT_EQ(info->fileHash[i], 0xA0 + i) << partHashes << " part hashes, byte " << i;
    }
  }
}

// This holds because the tag count is stored ahead of the tags and Build writes nothing after the
// last one, so losing even one byte leaves a declared tag incomplete.
TEST(ParsePartMet, AFileCutShortAnywhereIsUnreadable) {
  // As the client leaves it while rewriting: every prefix, at every field boundary and inside every
  // field, is refused, so that the row falls back to the .bak instead of showing half the facts.
  const Bytes files[] = {
      EmuleStyle("ubuntu-24.04-desktop-amd64.iso", kUbuntuSize, 5).Build(),
      MetFile(0xE2).OldString(kName, kGbkName).Number(kSize, kUbuntuSize, 0x0B).Gap(0, 10, 20, 0x0B).Build(),
  };
  for (const Bytes& file : files) {
    // The complete file must parse first; otherwise the loop below would pass for a file that is
    // refused for some other reason.
    ASSERT_TRUE(ParsePartMet(file).has_value());
    // Runs from the empty file up to one byte short of the full length.
    for (std::size_t length = 0; length < file.size(); ++length) {
      // Iterator arithmetic takes a signed offset, hence the cast.
      const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(ParsePartMet(prefix).has_value()) << "cut at " << length << " of " << file.size();
    }
  }
}

// Checks both sides of the limit: a file of exactly kPartMetMaxBytes is read, and one byte more is
// refused.
TEST(ParsePartMet, RefusesAFileOverTenMegabytesWithoutLookingInside) {
  Bytes file = MetFile().String(kName, "big").Build();
  // Padding keeps the tags themselves valid, so the size is the only thing that can change the
  // outcome.
  file.resize(kPartMetMaxBytes, 0);  // trailing bytes after the tags are allowed
  EXPECT_EQ(NameOf(file), "big");
  file.push_back(0);
  EXPECT_EQ(NameOf(file), "<unreadable>");
}

// Inputs that once went wrong under the fuzzer are kept in tests/native/part_met_regressions/ and
// must still be read (or refused) without harm.
TEST(ParsePartMet, KeptFuzzingInputsAreHandled) {
  // HX_SOURCE_DIR has to be defined by the build as the root of the source tree.
  const std::filesystem::path dir = std::filesystem::path(HX_SOURCE_DIR) / "tests/native/part_met_regressions";
  // A missing directory skips the test instead of failing it.
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no kept inputs";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The inner parentheses keep this from being parsed as a function declaration. The stream
    // buffer iterators copy the bytes unchanged, without skipping whitespace as formatted input
    // would.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    if (const auto info = ParsePartMet(file)) {
      // The right answer for these inputs isn't recorded, so only rules that hold for any file are
      // checked. A subtraction of gaps that wrapped below zero would give a huge done count and
      // break the first of them.
      if (info->size && info->doneBytes) {
        EXPECT_LE(*info->doneBytes, *info->size);
      }
      EXPECT_LE(info->nameBytes.size(), kPartMetMaxNameBytes);
    }
  }
}

// ---- names ----

TEST(DecodeName, FollowsTheOrderOfEvidence) {
  // The order is: UTF-8 with the BOM removed, then plain UTF-8, then the ANSI decoder. Question
  // marks in the expected text prove that the decoder got the bytes, and how many: a BOM plus two
  // bad bytes gives five, so the BOM is passed on along with the rest.
  const struct {
    const char* what;
    std::string bytes;
    std::optional<std::wstring> text;
  } cases[] = {
      {"BOM and UTF-8", kBom + kUtf8Name, L"电影.mkv"},
      {"UTF-8 without BOM", kUtf8Name, L"电影.mkv"},
      {"ASCII", "ubuntu.iso", L"ubuntu.iso"},
      {"code page 936", kGbkName, L"电影 合集.mkv"},
      {"a BOM before bytes that are not UTF-8: the ANSI page gets all of them", kBom + "\xB5\xE7", L"?????"},
      {"four-byte UTF-8", "\xF0\x9F\x8E\xAC.mp4", L"\U0001F3AC.mp4"},
      {"overlong form is not UTF-8", "\xC0\xAF", L"??"},
      {"encoded surrogate is not UTF-8", "\xED\xA0\x80", L"???"},
      {"past U+10FFFF is not UTF-8", "\xF4\x90\x80\x80", L"????"},
      {"a sequence cut short is not UTF-8", "ab\xE7\x94", L"????"},
      {"empty", "", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty name decodes to an empty string, not to nullopt.
    EXPECT_EQ(DecodeName(c.bytes, FakeAnsi), c.text);
  }
  // These bytes aren't UTF-8, so without a decoder there is no text to return.
  EXPECT_EQ(DecodeName(kGbkName, nullptr), std::nullopt) << "no ANSI decoder, no guess";
}

TEST(SafeDisplayName, ShowsOneCleanLineAndCutsLongNames) {
  // The limit is 200 characters with the ellipsis included, so 201 characters become 199 and the
  // ellipsis. For 198 letters and three film symbols, 201 characters in all, the result keeps 198
  // letters, one symbol and the ellipsis. Removing the escape character leaves its printable rest,
  // "[31m". The literal is broken after \x85 because a following "d" would be read as another hex
  // digit.
  const struct {
    const char* what;
    std::wstring name;
    std::wstring shown;
  } cases[] = {
      {"plain", L"电影 合集.mkv", L"电影 合集.mkv"},
      {"control characters", L"a\tb\r\nc\x1B[31m\x7F\x85" L"d", L"abc[31md"},
      {"right-to-left override that would turn the extension around", L"cod\u202Egpj.exe", L"codgpj.exe"},
      {"direction marks, isolates, zero widths, separators, BOM",
       L"\u200Fa\u200E\u2067b\u2069\u200Bc\u2028d\u2029\uFEFFe\u061C", L"abcde"},
      {"only invisible characters", L"\u202E\r\n", L""},
      {"exactly 200 characters", std::wstring(200, L'x'), std::wstring(200, L'x')},
      {"201 characters end in an ellipsis", std::wstring(201, L'x'), std::wstring(199, L'x') + L"…"},
      {"4,096 characters", std::wstring(4096, L'名'), std::wstring(199, L'名') + L"…"},
      {"characters outside the basic plane count once and are never split",
       std::wstring(198, L'x') + L"\U0001F3AC\U0001F3AC\U0001F3AC", std::wstring(198, L'x') + L"\U0001F3AC…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SafeDisplayName(c.name), c.shown);
  }
  // Surrogate pairs occur in wide strings only where wchar_t has 16 bits, as on Windows; with 32
  // bits a character outside the basic plane is one unit.
  if constexpr (sizeof(wchar_t) == 2) {
    // A lone half of a surrogate pair is dropped, not shown as a broken character.
    EXPECT_EQ(SafeDisplayName(std::wstring(L"a") + wchar_t(0xD800) + L"b" + wchar_t(0xDC00)), L"ab");
    // The low half comes first here, so the two don't form a pair, and the high half has nothing
    // after it to look at.
    EXPECT_EQ(SafeDisplayName(std::wstring(L"a") + wchar_t(0xDC00) + wchar_t(0xD800)), L"a") << "a high half at the end";
  }
}

// ---- sizes and percentages ----

TEST(SizeText, UsesBinaryUnitsWithOneDecimalBelowAHundred) {
  // Unit and decimals have to follow from the rounded value. 102348 / 1024 = 99.949 still shows as
  // 99.9, while 102349 / 1024 = 99.9502 would round to 100.0 and so drops the decimal. In the same
  // way 1048575 bytes move up to 1.0 MB.
  const struct {
    std::uint64_t bytes;
    const wchar_t* text;
  } cases[] = {
      {0, L"0 B"},
      {1023, L"1023 B"},
      {1024, L"1.0 KB"},
      {1536, L"1.5 KB"},
      {102348, L"99.9 KB"},
      {102349, L"100 KB"},          // 99.95 KB would show as "100.0"
      {1048575, L"1.0 MB"},         // 1023.999 KB would show as "1024"
      {125829120, L"120 MB"},
      {kUbuntuSize, L"5.7 GB"},
      {std::numeric_limits<std::uint64_t>::max(), L"16.0 EB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(PercentDone, RoundsDownSoThatAHundredMeansComplete) {
  // 439 of 1000 is 43.9 percent and shows 43. For the pair next to the 64-bit maximum, done * 100
  // would overflow and a division in double would round to exactly 1, so either shortcut would
  // miss the expected 99. A size of 0, or more done than the size, has no percentage.
  const struct {
    std::uint64_t done, size;
    std::optional<int> percent;
  } cases[] = {
      {0, 1000, 0},
      {430, 1000, 43},
      {439, 1000, 43},
      {999, 1000, 99},
      {1000, 1000, 100},
      {std::numeric_limits<std::uint64_t>::max() - 1, std::numeric_limits<std::uint64_t>::max(), 99},
      {0, 0, std::nullopt},
      {1001, 1000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDone(c.done, c.size), c.percent) << c.done << "/" << c.size;
  EXPECT_EQ(PercentText(43), L"43%");
}

// ---- rows ----

TEST(RowTip, GivesTheFullNameTheFactsAndThePath) {
  // The tip has up to three lines: the name, or the caption when the name is empty; the known
  // facts, two spaces apart; and the path. With neither size nor percentage the middle line is
  // left out altogether, not left blank.
  const struct {
    const wchar_t* name;
    std::optional<std::uint64_t> size;
    std::optional<int> percent;
    const wchar_t* tip;
  } cases[] = {
      {L"电影.mkv", kUbuntuSize, 43, L"电影.mkv\n5.7 GB  43%\nC:\\Temp\\001.part"},
      {L"电影.mkv", 1000, std::nullopt, L"电影.mkv\n1000 B\nC:\\Temp\\001.part"},
      {L"", std::nullopt, 100, L"001.part\n100%\nC:\\Temp\\001.part"},
      {L"", std::nullopt, std::nullopt, L"001.part\nC:\\Temp\\001.part"},
  };
  for (const auto& c : cases) {
    // The details are filled in by hand, so this test needs no file and no parser.
    TaskRow row{L"001.part", L"C:\\Temp\\001.part", false};
    row.Details.Name = c.name;
    row.Details.Size = c.size;
    row.Details.Percent = c.percent;
    EXPECT_EQ(RowTip(row), c.tip);
  }
}

using fakes::FakeMetSource;


// The rows with the companion files a listing would have seen beside them: those in `source`.
void SeeCompanions(std::vector<TaskRow>& rows, const FakeMetSource& source) {
  for (TaskRow& row : rows) {
    // The position in this list is the slot in Companions.files, and it is also the order in which
    // the files are preferred.
    const wchar_t* suffixes[] = {L".met", L".met.bak", L".met.backup"};
    for (std::size_t i = 0; i < std::size(suffixes); ++i) {
      const std::wstring path = row.FullPath + suffixes[i];
      // A slot whose file isn't in the source stays as it was.
      if (source.files.contains(path)) row.Companions.files[i] = CompanionFile{path, FileStamp{1, 1}};
    }
  }
}

TEST(DescribeRows, ShowsEachRowFromItsFileOrTheBackupAndLeavesBrokenOnesEmpty) {
  // 570 of 1000 bytes are missing, which leaves 430 done, or 43 percent.
  const Bytes good = MetFile().String(kName, kUtf8Name).String(kPartName, "001.part").Number(kSize, 1000)
                         .Gap(0, 0, 570).Build();
  // One gap covers the whole file, so the row must show a known 0 percent and not an empty value.
  const Bytes older = MetFile().String(kName, "older.iso").String(kPartName, "002.part").Number(kSize, 2048)
                          .Gap(0, 0, 2048).Build();
  Bytes cut = MetFile().String(kName, "cut.iso").Number(kSize, 9).Build();
  // Takes away three of the four bytes of the size value, the last field. The name is still intact
  // in the bytes, yet "cut.iso" must not appear in a row.
  cut.resize(cut.size() - 3);

  FakeMetSource source;
  // 009.part has no entry here, which covers a row without companion files. 006.part and 007.part
  // test the part name stored in the file: a different one discards the details, while a
  // difference in letter case doesn't.
  source.files = {
      {L"C:\\Temp\\001.part.met", good},
      {L"C:\\Temp\\002.part.met", cut},  // being rewritten: the backup has it
      {L"C:\\Temp\\002.part.met.bak", older},
      {L"C:\\Temp\\003.part.met.bak", MetFile().String(kName, "gone.iso").Build()},  // the .met is missing
      {L"C:\\Temp\\004.part.met", Bytes{0xE0, 1, 2}},                               // corrupt, no backup
      {L"C:\\Temp\\005.part.met", MetFile().OldString(kName, kGbkName).Build()},
      {L"C:\\Temp\\006.part.met", MetFile().String(kName, "other.iso").String(kPartName, "099.part").Build()},
      {L"C:\\Temp\\007.part.met", MetFile().String(kName, "case.iso").String(kPartName, "007.PART").Build()},
      {L"C:\\Temp\\008.part.met", MetFile().String(kName, "a\r\n\u202Eb").Build()},
      // aMule mid-save: the .met deleted, the .bak cut short, the previous one kept as .backup
      {L"C:\\Temp\\010.part.met.bak", cut},
      {L"C:\\Temp\\010.part.met.backup", MetFile().String(kName, "amule.iso").Number(kSize, 4096).Gap(0, 0, 1024).Build()},
      // the .bak wins over the .backup
      {L"C:\\Temp\\011.part.met.bak", MetFile().String(kName, "bak.iso").Build()},
      {L"C:\\Temp\\011.part.met.backup", MetFile().String(kName, "backup.iso").Build()},
  };
  // The order matters: the expected table below is matched to the rows by index.
  std::vector<TaskRow> rows;
  for (const wchar_t* name : {L"001.part", L"002.part", L"003.part", L"004.part", L"005.part", L"006.part",
                              L"007.part", L"008.part", L"009.part", L"010.part", L"011.part"}) {
    rows.push_back(Row(name));
  }
  // Set beforehand so that the check at the end can show DescribeRows leaves it alone.
  rows[0].Checked = true;
  SeeCompanions(rows, source);
  DescribeRows(rows, source, FakeAnsi);

  // For 010.part, 4096 - 1024 = 3072 bytes are done, which is 75 percent.
  const struct {
    std::wstring name;
    std::optional<std::uint64_t> size;
    std::optional<int> percent;
    // The default lets entries leave this out, and they then expect no value.
    std::optional<std::uint64_t> done{};
  } expected[] = {
      {L"电影.mkv", 1000, 43, 430},
      {L"older.iso", 2048, 0, 0},
      {L"gone.iso", std::nullopt, std::nullopt},
      {L"", std::nullopt, std::nullopt},
      {L"电影 合集.mkv", std::nullopt, std::nullopt},
      {L"", std::nullopt, std::nullopt},  // it names another download
      {L"case.iso", std::nullopt, std::nullopt},
      {L"ab", std::nullopt, std::nullopt},
      {L"", std::nullopt, std::nullopt},  // nothing at all
      {L"amule.iso", 4096, 75, 3072},
      {L"bak.iso", std::nullopt, std::nullopt},
  };
  // An ASSERT, because the loop below indexes both lists with the same i.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The index counts from 0, so a failure traced as 5 belongs to 006.part.
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].Details.Name, expected[i].name);
    EXPECT_EQ(rows[i].Details.Size, expected[i].size);
    EXPECT_EQ(rows[i].Details.Percent, expected[i].percent);
    EXPECT_EQ(rows[i].Details.Done, expected[i].done);
  }
  // The rows themselves are untouched: the monitor goes on probing the same paths.
  EXPECT_EQ(rows[0].FullPath, L"C:\\Temp\\001.part");
  EXPECT_TRUE(rows[0].Checked);
  EXPECT_EQ(rows[1].Caption, L"002.part");
  // Only companion files the listing saw are read, the backup only when needed.
  for (const std::wstring& path : source.read) {
    // The path is narrowed character by character just for the message, which is enough for these
    // ASCII paths.
    EXPECT_TRUE(source.files.contains(path)) << std::string(path.begin(), path.end());
  }
  EXPECT_EQ(std::count(source.read.begin(), source.read.end(), L"C:\\Temp\\001.part.met.bak"), 0);
  EXPECT_EQ(std::count(source.read.begin(), source.read.end(), L"C:\\Temp\\002.part.met.backup"), 0);
  // This file is in the source and was recorded for the row, so it stays unread only because the
  // .bak before it was good.
  EXPECT_EQ(std::count(source.read.begin(), source.read.end(), L"C:\\Temp\\011.part.met.backup"), 0);
}

TEST(DescribeRows, AFailureOnOneRowLeavesTheOthersDescribed) {
  FakeMetSource source;
  std::vector<TaskRow> rows{Row(L"001.part"), Row(L"002.part"), Row(L"003.part")};
  for (const TaskRow& row : rows) source.files[row.FullPath + L".met"] = MetFile().String(kName, "n").Build();
  // Picks the middle row, so that the rows before and after the failure are both checked.
  source.throwsFor = rows[1].FullPath + L".met";
  // Details from an earlier pass must be cleared even when reading fails; otherwise the row would
  // go on showing an old name.
  rows[1].Details.Name = L"stale";
  SeeCompanions(rows, source);
  DescribeRows(rows, source, FakeAnsi);
  EXPECT_EQ(rows[0].Details.Name, L"n");
  EXPECT_EQ(rows[1].Details.Name, L"");
  EXPECT_EQ(rows[2].Details.Name, L"n");
}

// The last argument of DescribeRows is asked now and then whether to go on; false ends the work.
TEST(DescribeRows, StopsWhenTheProgramIsEndingAndLeavesTheRestEmpty) {
  FakeMetSource source;
  std::vector<TaskRow> rows;
  // There must be enough rows for the question to come up a second time before the list ends.
  for (int i = 0; i < 300; ++i) {
    // Starting at 1000 gives distinct names from 1000.part to 1299.part.
    const std::wstring name = std::to_wstring(1000 + i) + L".part";
    rows.push_back(Row(name.c_str()));
    source.files[rows.back().FullPath + L".met"] = MetFile().String(kName, "n").Build();
  }
  SeeCompanions(rows, source);
  int calls = 0;
  // The first call makes calls 1 and returns true; the second makes it 2 and returns false.
  DescribeRows(rows, source, FakeAnsi, [&] { return ++calls < 2; });
  // Exactly two also shows that the callback isn't asked again after it has said no.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(rows.front().Details.Name, L"n");
  EXPECT_EQ(rows.back().Details.Name, L"");
  // Each row has one file to read, so a full pass would have made 300 reads.
  EXPECT_LT(source.read.size(), rows.size());
}

}  // namespace
}  // namespace hx
