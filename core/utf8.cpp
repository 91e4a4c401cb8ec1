/*
 * Converts between UTF-8 bytes and wide text, one code point at a time. Decode reads a sequence
 * from the front of what is left, appends it as one or two wide units, and applies the caller's
 * rule to a byte that starts none. Encode goes the other way through CodePointAt and Append.
 * Nothing is kept between calls.
 */
#include "core/utf8.h"

#include <cstddef>
#include <type_traits>

namespace hx::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// The four-byte form has room for more than this: F4 90 80 80 would give 0x110000, so the limit
// needs its own check.
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kEscapeBase = 0xDC00;  // + a byte 0x80..0xFF

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendWide(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here: the upper bits 0x3D give D83D, the lower ten 0x200 give DE00.
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

// The well-formed sequence at the start of `bytes`: its code point and length; length 0 when there is none.
struct Sequence {
  char32_t c = 0;
  std::size_t length = 0;
};

Sequence SequenceAt(std::string_view bytes, bool surrogates) {
  // `bytes` must not be empty; Decode calls this only while i is short of the end.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  if (length > bytes.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0) != 0x80) return {};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (next & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 gives 0, which belongs in one byte.
  if (c < minimum || c > kMaxCodePoint || (!surrogates && IsSurrogate(c))) return {};
  return {c, length};
}

}  // namespace

CodePoint CodePointAt(std::wstring_view text, std::size_t i) {
  // Widening through the unsigned type keeps a signed wchar_t from being sign-extended into a huge
  // value.
  const char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
  if constexpr (sizeof(wchar_t) == 2) {
    if (IsHighSurrogate(c) && i + 1 < text.size()) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (IsLowSurrogate(low)) return {0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), 2, false};
    }
  }
  return {c, 1, IsSurrogate(c)};
}

std::optional<std::wstring> Decode(std::string_view bytes, DecodeRules rules) {
  std::wstring text;
  // Enough for the whole result: no byte yields more than one unit, and four bytes yield at most
  // two.
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Sequence sequence = SequenceAt(bytes.substr(i), rules.surrogates);
    if (sequence.length != 0) {
      AppendWide(text, sequence.c);
      i += sequence.length;
      continue;
    }
    switch (rules.malformed) {
      case Malformed::Reject:
        return std::nullopt;
      case Malformed::Replace:
        text += static_cast<wchar_t>(kReplacement);
        break;
      case Malformed::Escape:
        // The byte is at least 0x80 here, since a lower one is a sequence by itself; so E9 becomes
        // U+DCE9.
        text += static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]));
        break;
    }
    // One byte is skipped, not the length the lead announced, so good text after a broken sequence
    // survives: with Replace, E2 82 41 gives two U+FFFD and then "A".
    ++i;
  }
  return text;
}

void Append(std::string& bytes, char32_t c) {
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | (c >> 6));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes += static_cast<char>(0xE0 | (c >> 12));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (c >> 18));
    bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Encode(std::wstring_view text, EncodeRules rules) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint point = CodePointAt(text, i);
    i += point.units;
    const char32_t c = point.value;
    // The low half of a real pair never gets here, as CodePointAt has taken both units together.
    if (rules.escapedBytes && c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      bytes += static_cast<char>(c - kEscapeBase);  // a byte that was not UTF-8 goes back as it was
      continue;
    }
    Append(bytes, c <= kMaxCodePoint ? c : kReplacement);
  }
  return bytes;
}

}  // namespace hx::utf8
