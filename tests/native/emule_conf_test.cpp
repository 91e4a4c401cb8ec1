// eMule's preferences.ini and Category.ini: as each version writes them, and broken or hostile files.
#include "core/emule_conf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace hx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies each char to one byte and adds no mark, so the same helper serves for code page bytes and
// for UTF-8 text.
Bytes Ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

// As eMule 0.50 and later write preferences.ini: UTF-16LE after its mark.
Bytes Utf16(std::u16string_view text) {
  // The mark goes in even for empty text. Each unit then follows low byte first: 下 (U+4E0B)
  // becomes 0B 4E. A surrogate pair is simply two units, and a lone surrogate passes through
  // unchanged, which one case below needs.
  Bytes bytes{0xFF, 0xFE};
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// Stands for code page 936 in these tests: the bytes D6 D0 are "中"; other bytes above 0x7F do not decode.
std::optional<std::wstring> FakeAnsi(std::string_view bytes) {
  std::wstring text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, 0xD6 would be negative and pass the test for ASCII below; the cast
    // prevents that.
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      text += static_cast<wchar_t>(b);
    } else if (b == 0xD6 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0xD0) {
      text += L'中';
      // Steps over D0, the second byte of the pair; taken on its own it would fail the whole text.
      ++i;
    } else {
      // One unreadable byte gives up the whole text rather than returning the part before it. A D6
      // at the very end lands here too.
      return std::nullopt;
    }
  }
  return text;
}

// Each expected value lists the temporary folder, the further ones, then the incoming folder. In
// the first case TempDirs has five parts but two remain: the blank one, the repeat of E:\Temp2 and
// the one equal to TempDir are dropped. The "too large" file starts with a valid TempDir and runs
// 21 bytes past the limit, so an empty result shows that nothing of it was used.
TEST(ParseEmulePreferences, ReadsTheFoldersOfEveryVersion) {
  const struct {
    const char* what;
    Bytes file;
    EmuleFolders expected;
  } cases[] = {
      {"UTF-16 with several temporary folders",
       Utf16(u"[eMule]\r\nNick=x\r\nIncomingDir=D:\\下载\\Incoming\r\nTempDir=D:\\下载\\Temp\r\n"
             u"TempDirs=E:\\Temp2|D:\\下载\\Temp| |E:\\Temp2|F:\\T3\r\n"),
       {L"D:\\下载\\Temp", {L"E:\\Temp2", L"F:\\T3"}, L"D:\\下载\\Incoming"}},
      {"a name outside the basic plane", Utf16(u"[eMule]\nTempDir=C:\\\U0001F600\n"), {L"C:\\\U0001F600", {}, L""}},
      {"ANSI, as older versions wrote it", Ascii("[eMule]\nTempDir=C:\\\xD6\xD0\\Temp\nIncomingDir = C:\\In \n"),
       {L"C:\\中\\Temp", {}, L"C:\\In"}},
      {"names match without regard to case; the first of a key counts",
       Ascii("[EMULE]\ntempdir=C:\\A\nTempDir=C:\\B\n"), {L"C:\\A", {}, L""}},
      {"other sections do not count", Ascii("[Proxy]\nTempDir=C:\\X\n[eMule]\nIncomingDir=C:\\In\n"), {L"", {}, L"C:\\In"}},
      {"bytes the code page cannot read leave the folder unknown", Ascii("[eMule]\nTempDir=C:\\\xFF\\T\n"), {L"", {}, L""}},
      {"a lone surrogate", Utf16(std::u16string(u"[eMule]\nTempDir=C:\\") + char16_t(0xD800) + u"\n"), {L"C:\\\uFFFD", {}, L""}},
      {"an odd last byte", [] { Bytes b = Utf16(u"[eMule]\nTempDir=C:\\T"); b.push_back(0x41); return b; }(),
       {L"C:\\T", {}, L""}},
      {"no section line", Ascii("TempDir=C:\\X\n"), {L"", {}, L""}},
      {"empty", Bytes{}, {L"", {}, L""}},
      {"too large", Ascii("[eMule]\nTempDir=C:\\X\n" + std::string(kEmuleConfMaxBytes, ' ')), {L"", {}, L""}},
  };
  for (const auto& c : cases) {
    const EmuleFolders folders = ParseEmulePreferences(c.file, FakeAnsi);
    EXPECT_EQ(folders.tempDir, c.expected.tempDir) << c.what;
    EXPECT_EQ(folders.moreTempDirs, c.expected.moreTempDirs) << c.what;
    EXPECT_EQ(folders.incomingDir, c.expected.incomingDir) << c.what;
  }
}

// The result is a plain list of folders in order of category number, so Cat#3 written before Cat#1
// still comes last. Among the hostile numbers, 4294967297 is 2^32 + 1 and would pass for category
// 1 if it were cut to 32 bits.
TEST(ParseEmuleCategories, ReadsEachCategorysIncomingFolder) {
  // FakeAnsi cannot decode these bytes, so the expected folder can only come from reading the
  // value as UTF-8. The D6 D0 case is the reverse: it is not valid UTF-8, so the code page has to
  // answer.
  const std::string utf8Folder = utf8::Encode(L"D:\\电影");
  const struct {
    const char* what;
    Bytes file;
    std::vector<std::wstring> expected;
  } cases[] = {
      {"as eMule writes it: UTF-8 values in an ANSI file, category 0 without a folder",
       Ascii("[General]\r\nCount=2\r\n[Cat#0]\r\nTitle=All\r\nIncoming=\r\n[Cat#1]\r\nTitle=Films\r\nIncoming=" +
             utf8Folder + "\r\n[Cat#2]\r\nIncoming=E:\\Music\r\n"),
       {L"D:\\电影", L"E:\\Music"}},
      {"a value that is not UTF-8 is read in the code page", Ascii("[General]\nCount=1\n[Cat#1]\nIncoming=D:\\\xD6\xD0\n"),
       {L"D:\\中"}},
      {"categories past the count are not read", Ascii("[General]\nCount=1\n[Cat#1]\nIncoming=A\n[Cat#2]\nIncoming=B\n"),
       {L"A"}},
      {"the count after the categories still counts", Ascii("[Cat#1]\nIncoming=A\n[General]\nCount=1\n"), {L"A"}},
      {"no count: no categories", Ascii("[Cat#1]\nIncoming=A\n"), {}},
      {"sections in another order; empty folders skipped",
       Ascii("[General]\nCount=3\n[Cat#3]\nIncoming=C\n[Cat#1]\nIncoming=A\n[Cat#2]\nIncoming=\n"), {L"A", L"C"}},
      {"hostile numbers", Ascii("[General]\nCount=99999999999\n[Cat#4294967297]\nIncoming=X\n[Cat#-1]\nIncoming=Y\n"
                                "[Cat#1001]\nIncoming=Z\n[Cat#]\nIncoming=W\n"),
       {}},
  };
  // Compares whole lists, so a wrong order or an extra folder fails as well as a missing one.
  for (const auto& c : cases) EXPECT_EQ(ParseEmuleCategories(c.file, FakeAnsi), c.expected) << c.what;
}

}  // namespace
}  // namespace hx
