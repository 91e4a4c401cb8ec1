// UTF-8 to wide text and back, for every place that reads or writes it: the names in a .part.met, a
// setting.ini saved as UTF-8, and the bytes of Linux paths. One decoder and one encoder; each caller
// says what it does with bytes that are not UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hx::utf8 {

// What becomes of a byte that does not start a well-formed sequence (truncated or overlong forms,
// stray continuation bytes, values past U+10FFFF, encoded surrogates unless accepted).
enum class Malformed {
  Reject,   // the whole text is not UTF-8: Decode gives nullopt
  Replace,  // U+FFFD, one per byte
  Escape,   // U+DC80..U+DCFF, one per byte (0x80..0xFF), which Encode with escapedBytes writes back
};

struct DecodeRules {
  Malformed malformed = Malformed::Reject;
  // Whether the three-byte form of a surrogate (ED A0 80..ED BF BF) reads as that surrogate, as a
  // lone surrogate of a Windows name encodes.
  bool surrogates = false;
};

// Wide text (UTF-16 where wchar_t has 16 bits) of the bytes. nullopt only with Malformed::Reject.
std::optional<std::wstring> Decode(std::string_view bytes, DecodeRules rules);

// Appends the UTF-8 form of one code point (at most U+10FFFF; a surrogate gets the three-byte form).
void Append(std::string& bytes, char32_t c);

struct EncodeRules {
  // Whether U+DC80..U+DCFF stand for the bytes 0x80..0xFF (what Malformed::Escape made of them).
  bool escapedBytes = false;
};

// The code point that starts at text[i] (i < text.size()). With 16-bit wchar_t a surrogate pair is
// one code point of 2 units; a surrogate that is not half of a pair is itself, 1 unit, and `lone`.
// With 32-bit wchar_t every unit is one code point (a surrogate value among them is lone; a value
// past U+10FFFF is returned as it is).
struct CodePoint {
  char32_t value = 0;
  std::size_t units = 1;
  bool lone = false;
};
CodePoint CodePointAt(std::wstring_view text, std::size_t i);

// UTF-8 of the text. A surrogate pair (16-bit wchar_t) is one code point; a lone surrogate gets the
// three-byte form; a value past U+10FFFF becomes U+FFFD.
std::string Encode(std::wstring_view text, EncodeRules rules = {});

}  // namespace hx::utf8
