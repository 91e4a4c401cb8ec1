/*
 * Checks conversion between UTF-8 bytes and wide text, where wchar_t may have 16 or 32 bits.
 * Decoding follows a set of rules for ill-formed bytes and encoded surrogates, and gives no value
 * when it rejects a text. Encoding turns the result back into bytes, and a third function reads
 * the code point at a position. Expectations for both widths are kept in one table by building or
 * choosing them according to the size of wchar_t.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace hx::utf8 {
namespace {

// The flag decides whether an encoded surrogate is accepted: ED A0 80 becomes D800 where it is
// true, while kStrict rejects it and kEscape treats its three bytes as bad.
constexpr DecodeRules kStrict{Malformed::Reject, false};            // .part.met names
constexpr DecodeRules kLoneSurrogates{Malformed::Reject, true};     // setting.ini values
constexpr DecodeRules kReplace{Malformed::Replace, true};           // setting.ini text
constexpr DecodeRules kEscape{Malformed::Escape, false};            // Linux paths

std::wstring Wide(std::u32string_view points) {
  std::wstring text;
  for (const char32_t c : points) {
    // With 16 bits, U+1F600 less 0x10000 is F600, whose upper ten bits give D83D and lower ten
    // DE00. Surrogate values passed in go through as single units.
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
      text += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      text += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      text += static_cast<wchar_t>(c);
    }
  }
  return text;
}

// Each kind of input under each rule: what the four readers of UTF-8 make of it.
TEST(Utf8Decode, EachRuleTreatsIllFormedBytesItsOwnWay) {
  // Stands for a rejected text, which differs from an empty one: empty input decodes to a value
  // holding no characters. Where bytes are not rejected, each bad byte counts singly, so E4 B8
  // gives two U+FFFD, or DCE4 DCB8 when escaped.
  const std::optional<std::wstring> no;
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::wstring> strict, loneSurrogates, replace, escape;
  } cases[] = {
      {"empty", "", L"", L"", L"", L""},
      {"ASCII and CJK", "a\xE4\xB8\x8B", L"a下", L"a下", L"a下", L"a下"},
      {"four-byte form", "\xF0\x9F\x98\x80", Wide(U"\U0001F600"), Wide(U"\U0001F600"), Wide(U"\U0001F600"),
       Wide(U"\U0001F600")},
      {"an encoded surrogate", "\xED\xA0\x80", no, Wide(U"\xD800"), Wide(U"\xD800"), Wide(U"\xDCED\xDCA0\xDC80")},
      {"stray byte", "a\xFF" "b", no, no, L"a\uFFFDb", Wide(U"a\xDCFF" U"b")},
      {"cut short", "x\xE4\xB8", no, no, L"x\uFFFD\uFFFD", Wide(U"x\xDCE4\xDCB8")},
      {"overlong '/'", "\xC0\xAF", no, no, L"\uFFFD\uFFFD", Wide(U"\xDCC0\xDCAF")},
      {"past U+10FFFF", "\xF4\x90\x80\x80", no, no, L"\uFFFD\uFFFD\uFFFD\uFFFD",
       Wide(U"\xDCF4\xDC90\xDC80\xDC80")},
      {"a continuation byte first, then a good sequence", "\x80\xC3\xA9", no, no, L"\uFFFDé", Wide(U"\xDC80\xE9")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, kStrict), c.strict);
    EXPECT_EQ(Decode(c.bytes, kLoneSurrogates), c.loneSurrogates);
    EXPECT_EQ(Decode(c.bytes, kReplace), c.replace);
    EXPECT_EQ(Decode(c.bytes, kEscape), c.escape);
  }
}

TEST(Utf8Encode, WritesBackWhatEachRuleRead) {
  const std::string cases[] = {"a\xE4\xB8\x8B", "\xF0\x9F\x98\x80", "\xED\xA0\x80"};
  for (const std::string& bytes : cases) {
    EXPECT_EQ(Encode(*Decode(bytes, kLoneSurrogates)), bytes);
  }
  // Escaped bytes go back as the bytes they stand for, and only when asked.
  const std::string notUtf8 = "bad\xFF\xFE\xC0\xAF\xE4\xB8";
  EXPECT_EQ(Encode(*Decode(notUtf8, kEscape), {.escapedBytes = true}), notUtf8);
  // Without the option DCFF is an ordinary lone surrogate and takes three bytes; with it, the
  // single byte FF would come back.
  EXPECT_EQ(Encode(Wide(U"\xDCFF")), "\xED\xB3\xBF");
  // A value no code point has.
  if constexpr (sizeof(wchar_t) == 4) {
    // One past the last code point, which only a 32-bit wchar_t can hold; it is written as U+FFFD.
    EXPECT_EQ(Encode(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
  }
}

// A code point at each place of a text: a pair is one (with 16-bit wchar_t), half of one is lone.
TEST(Utf8CodePointAt, TakesAPairWholeAndReportsAHalfAlone) {
  const wchar_t a = L'a', high = static_cast<wchar_t>(0xD83D), low = static_cast<wchar_t>(0xDE00);
  const struct {
    const char* name;
    std::wstring text;
    std::size_t at;
    CodePoint utf16;  // with 16-bit wchar_t; with 32 bits each unit is itself
  } cases[] = {
      {"a plain character", {a, high}, 0, {a, 1, false}},
      {"a pair", {a, high, low}, 1, {0x1F600, 2, false}},
      {"a high half at the end", {a, high}, 1, {high, 1, true}},
      {"a high half before another character", {high, a}, 0, {high, 1, true}},
      {"a high half before another high half", {high, high, low}, 0, {high, 1, true}},
      {"the pair after it", {high, high, low}, 1, {0x1F600, 2, false}},
      {"a low half first", {low, high}, 0, {low, 1, true}},
      {"the low half of a pair, taken alone", {high, low}, 1, {low, 1, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePoint point = CodePointAt(c.text, c.at);
    if constexpr (sizeof(wchar_t) == 2) {
      EXPECT_EQ(point.value, c.utf16.value);
      EXPECT_EQ(point.units, c.utf16.units);
      EXPECT_EQ(point.lone, c.utf16.lone);
    } else {
      // Nothing is paired at this width, so D83D followed by DE00 reads as two lone values of one
      // unit each.
      const auto unit = static_cast<char32_t>(c.text[c.at]);
      EXPECT_EQ(point.value, unit);
      EXPECT_EQ(point.units, 1u);
      EXPECT_EQ(point.lone, unit >= 0xD800 && unit <= 0xDFFF);
    }
  }
}

}  // namespace
}  // namespace hx::utf8
