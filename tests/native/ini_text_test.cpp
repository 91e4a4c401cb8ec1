/*
 * Pins down how the bytes of a setting.ini become text and how one value in that text is found or
 * replaced. The path runs from detecting the encoding, through decoding, to the lookup or the
 * edit; encoding leads back to bytes. The tests work on literals in tables and touch no file. The
 * edit's result is also read back through the lookup, so the two must agree on which line counts.
 */
#include "settings/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace hx {
namespace {

// "D:\电驴\Temp\" in the encodings a setting.ini may come in.
const std::wstring kChineseDir = L"D:\\电驴\\Temp\\";
const std::string kChineseDirUtf8 = "D:\\\xE7\x94\xB5\xE9\xA9\xB4\\Temp\\";
// Two bytes a character. B5 is a UTF-8 continuation byte, which cannot begin a character, so this
// path is not well-formed UTF-8.
const std::string kChineseDirGbk = "D:\\\xB5\xE7\xC2\xBF\\Temp\\";

// UTF-16LE bytes, mark first, of code units the compiler encoded.
std::string Utf16Le(std::u16string_view units) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : units) {
    // Low byte first: U+7535 gives 35, then 75. The zero high byte of an ASCII unit is kept, as
    // single characters are appended.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(DetectIniEncoding, TheMarkDecidesThenWellFormedUtf8ThenAnsi) {
  // In the cut-off row E7 announces three bytes but two are there, so the answer is Ansi, as it is
  // for plain ASCII.
  const struct {
    const char* name;
    std::string bytes;
    IniEncoding encoding;
  } cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF[setting]\r\n", IniEncoding::Utf8Bom},
      {"UTF-16LE with mark", Utf16Le(u"[setting]\r\n"), IniEncoding::Utf16Le},
      {"Notepad's UTF-8 without mark", "[setting]\r\nDownloaddir=" + kChineseDirUtf8 + "\r\n", IniEncoding::Utf8},
      {"the program's own file (GBK)", "[setting]\r\nDownloaddir=" + kChineseDirGbk + "\r\n", IniEncoding::Ansi},
      {"ASCII only: either reading is the same", "[setting]\r\nDownloaddir=D:\\Temp\\\r\n", IniEncoding::Ansi},
      {"empty", "", IniEncoding::Ansi},
      {"a cut-off UTF-8 sequence", "Downloaddir=\xE7\x94", IniEncoding::Ansi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectIniEncoding(c.bytes), c.encoding);
  }
}

TEST(IniText, DecodesAndEncodesEachUnicodeFileWithItsMark) {
  const std::wstring text = L"[setting]\r\nDownloaddir=" + kChineseDir + L"\r\n";
  const struct {
    IniEncoding encoding;
    std::string bytes;
  } cases[] = {
      {IniEncoding::Utf8, "[setting]\r\nDownloaddir=" + kChineseDirUtf8 + "\r\n"},
      {IniEncoding::Utf8Bom, "\xEF\xBB\xBF[setting]\r\nDownloaddir=" + kChineseDirUtf8 + "\r\n"},
      {IniEncoding::Utf16Le, Utf16Le(u"[setting]\r\nDownloaddir=D:\\电驴\\Temp\\\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    EXPECT_EQ(DecodeIniText(c.bytes, c.encoding), text);
    EXPECT_EQ(EncodeIniText(text, c.encoding), c.bytes);
  }
  // Characters beyond the basic plane survive both ways.
  for (const IniEncoding encoding : {IniEncoding::Utf8, IniEncoding::Utf8Bom, IniEncoding::Utf16Le}) {
    // The emoji is U+1F600: four bytes in UTF-8, and the surrogate pair D83D DE00 in UTF-16, which
    // decoding must join again.
    const std::wstring wide = L"D:\\下载😀\\";
    EXPECT_EQ(DecodeIniText(EncodeIniText(wide, encoding), encoding), wide) << static_cast<int>(encoding);
  }
}

TEST(IniText, IllFormedBytesReadAsReplacementCharacters) {
  // The literal is split before "b" because b is a hex digit and would otherwise be read into the
  // escape. FF costs one replacement character, and the b after it survives.
  EXPECT_EQ(DecodeIniText("\xEF\xBB\xBF" "a\xFF" "b", IniEncoding::Utf8Bom), L"a\uFFFDb");
  // The length of 5 keeps the zero byte inside the string. After the mark and one whole unit, the
  // last byte is half a unit and reads as one U+FFFD.
  EXPECT_EQ(DecodeIniText(std::string("\xFF\xFE" "a\0b", 5), IniEncoding::Utf16Le), L"a\uFFFD");
}

TEST(IniValue, FindsTheKeyAsTheProfileFunctionsDo) {
  // An absent key gives nullopt, while a key with nothing after its equals sign gives an empty
  // string. Quotes are taken off, and a backslash before the closing quote does not escape it.
  const struct {
    const char* name;
    std::wstring text;
    std::optional<std::wstring> value;
  } cases[] = {
      {"plain", L"[setting]\r\nDownloaddir=D:\\T\\\r\nshareTime=45\r\n", L"D:\\T\\"},
      {"names in any case, blanks around", L" [ Setting ] \n  downloadDIR  =  D:\\T\\  \n", L"D:\\T\\"},
      {"quoted value", L"[setting]\nDownloaddir=\"D:\\T \\\"\n", L"D:\\T \\"},
      {"the first of two lines", L"[setting]\nDownloaddir=first\nDownloaddir=second\n", L"first"},
      {"the first section of two", L"[setting]\nDownloaddir=first\n[setting]\nDownloaddir=second\n", L"first"},
      {"key of another section", L"[other]\nDownloaddir=D:\\T\\\n[setting]\nshareTime=1\n", std::nullopt},
      {"comment", L"[setting]\n;Downloaddir=D:\\T\\\n", std::nullopt},
      {"no section", L"Downloaddir=D:\\T\\\n", std::nullopt},
      {"empty value", L"[setting]\nDownloaddir=\n", L""},
      {"last line without ending", L"[setting]\rDownloaddir=D:\\T\\", L"D:\\T\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IniValue(c.text, L"setting", L"Downloaddir"), c.value);
  }
}

TEST(IniWithValue, ChangesOneLineAndLeavesEveryOtherAsItWas) {
  // New lines take the ending the file already uses, and CRLF if it has none. A missing key goes
  // above the blank line that ends its section, not below it.
  const struct {
    const char* name;
    std::wstring before;
    std::wstring after;
  } cases[] = {
      {"replaces the value in place",
       L"; my notes\r\n[setting]\r\nDownloaddir=D:\\old\\\r\nshareTime=45\r\n[other]\r\nx=1\r\n",
       L"; my notes\r\n[setting]\r\nDownloaddir=D:\\电驴\\\r\nshareTime=45\r\n[other]\r\nx=1\r\n"},
      {"keeps Unix line endings", L"[setting]\nDownloaddir=D:\\old\\\nshareTime=45\n",
       L"[setting]\nDownloaddir=D:\\电驴\\\nshareTime=45\n"},
      {"adds a missing key after the section's last entry",
       L"[setting]\r\nshareTime=45\r\n\r\n[other]\r\nx=1\r\n",
       L"[setting]\r\nshareTime=45\r\nDownloaddir=D:\\电驴\\\r\n\r\n[other]\r\nx=1\r\n"},
      {"adds to a last line without ending", L"[setting]\r\nshareTime=45",
       L"[setting]\r\nshareTime=45\r\nDownloaddir=D:\\电驴\\\r\n"},
      {"adds a missing section at the end", L"[other]\r\nx=1", L"[other]\r\nx=1\r\n[setting]\r\nDownloaddir=D:\\电驴\\\r\n"},
      {"an empty file", L"", L"[setting]\r\nDownloaddir=D:\\电驴\\\r\n"},
      {"changes the first section only, adds none",
       L"[Setting]\nDownloaddir=a\n[setting]\nDownloaddir=b\n", L"[Setting]\nDownloaddir=D:\\电驴\\\n[setting]\nDownloaddir=b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring after = IniWithValue(c.before, L"setting", L"Downloaddir", L"D:\\电驴\\");
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(IniValue(after, L"setting", L"Downloaddir"), L"D:\\电驴\\");
  }
}

}  // namespace
}  // namespace hx
