/*
 * Detects, decodes, searches, edits and re-encodes INI text held in memory; opening and saving the
 * file is left to the caller. Bytes go through DetectIniEncoding and DecodeIniText to become wide
 * text, IniValue or IniWithValue work on that text, and EncodeIniText turns it back into bytes.
 * Lookup and editing share one parser, which cuts the text into Line views with their endings, so
 * that untouched lines can be copied out exactly. The views point into the caller's text, which
 * must stay alive while they are used.
 */
#include "settings/ini_text.h"

#include <cstddef>
#include <cwctype>
#include <vector>

#include "core/utf8.h"

namespace hx {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code points of the text. With 16-bit wchar_t a surrogate pair is one code point; a lone
// surrogate stays as it is (Windows file names may hold one) and is carried through unchanged.
std::u32string CodePoints(std::wstring_view text) {
  std::u32string points;
  points.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::CodePoint point = utf8::CodePointAt(text, i);
    i += point.units;
    // With a 32-bit wchar_t a unit can exceed U+10FFFF. Without this replacement the surrogate
    // arithmetic in EncodeIniText would leave its range: 0x110000 would give 0xDC00 as its high
    // half.
    points.push_back(point.value <= kMaxCodePoint ? point.value : kReplacement);
  }
  return points;
}

}  // namespace

std::string Utf8Bytes(std::wstring_view text) { return utf8::Encode(text); }

std::optional<std::wstring> TextOfUtf8(std::string_view bytes) {
  return utf8::Decode(bytes, {utf8::Malformed::Reject, true});
}


namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

bool AllAscii(std::string_view bytes) {
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE4 is negative and would pass as ASCII without the
    // cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Lenient UTF-8: each byte of an ill-formed sequence reads as U+FFFD.
std::wstring DecodeUtf8Lenient(std::string_view bytes) {
  return *utf8::Decode(bytes, {utf8::Malformed::Replace, true});
}

// Strips spaces and tabs only and returns a view into the same text; a text of nothing but blanks
// becomes empty.
std::wstring_view Trim(std::wstring_view text) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Compares unit by unit, so names of different length never match. towlower follows the C locale,
// which decides the case pairs beyond ASCII.
bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

struct Line {
  std::wstring_view content;  // without its ending
  std::wstring_view ending;   // "\r\n", "\n", "\r" or nothing (the last line)
};

// Joining every content and ending in order gives the text back. "a\r\nb" yields "a" with "\r\n"
// and "b" with no ending; a final line break adds no empty line, and empty text yields no lines.
std::vector<Line> SplitLines(std::wstring_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) {
      lines.push_back({text.substr(start), {}});
      break;
    }
    // "\r\n" is one ending of two characters. The bounds test lets a "\r" at the very end of the
    // text count as an ending by itself.
    const std::size_t endingLength = text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n' ? 2 : 1;
    lines.push_back({text.substr(start, end - start), text.substr(end, endingLength)});
    start = end + endingLength;
  }
  return lines;
}

// The section name of a header line "[name]", or nullopt for any other line.
std::optional<std::wstring_view> SectionOf(std::wstring_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != L'[') return std::nullopt;
  const std::size_t close = line.find(L']');
  if (close == std::wstring_view::npos) return std::nullopt;
  // Text after the first "]" is ignored, and "[]" is a header with an empty name.
  return Trim(line.substr(1, close - 1));
}

// The key of an entry line "key=value", or nullopt for any other line (comments included).
std::optional<std::wstring_view> KeyOf(std::wstring_view line) {
  const std::wstring_view trimmed = Trim(line);
  // Only ";" starts a comment here; a line starting with "#" that holds "=" counts as an entry.
  if (trimmed.empty() || trimmed.front() == L';') return std::nullopt;
  const std::size_t equals = line.find(L'=');
  if (equals == std::wstring_view::npos) return std::nullopt;
  return Trim(line.substr(0, equals));
}

// Index range [first, last) of the lines of the first section named `section` (after its header).
struct SectionLines {
  std::size_t header = 0;
  std::size_t first = 0;
  // The index of the next header of whatever name, or the number of lines when no header follows.
  std::size_t last = 0;
};
std::optional<SectionLines> FindSection(const std::vector<Line>& lines, std::wstring_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i].content);
    if (!name || !SameName(*name, Trim(section))) continue;
    // For the lines "[a]", "x=1", "[b]", looking up "a" gives header 0, first 1 and last 2. A
    // later section of the same name is never reached.
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end].content)) ++end;
    return SectionLines{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const SectionLines& section, std::wstring_view key) {
  for (std::size_t i = section.first; i < section.last; ++i) {
    const auto found = KeyOf(lines[i].content);
    if (found && SameName(*found, Trim(key))) return i;
  }
  return std::nullopt;
}

// The line ending the text uses (its first one), `fallback` when it has none.
std::wstring_view EndingOf(const std::vector<Line>& lines, std::wstring_view fallback) {
  for (const Line& line : lines) {
    if (!line.ending.empty()) return line.ending;
  }
  return fallback;
}

}  // namespace

IniEncoding DetectIniEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LeMark)) return IniEncoding::Utf16Le;
  if (bytes.starts_with(kUtf8Mark)) return IniEncoding::Utf8Bom;
  // Must come before the UTF-8 test, which ASCII bytes would pass too. An empty file also ends
  // here, as Ansi.
  if (AllAscii(bytes)) return IniEncoding::Ansi;
  return TextOfUtf8(bytes) ? IniEncoding::Utf8 : IniEncoding::Ansi;
}

// Marks are removed only if present. Ansi shares the UTF-8 path, with no code page conversion, so
// it suits ASCII content.
std::wstring DecodeIniText(std::string_view bytes, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf8Bom:
      if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
      return DecodeUtf8Lenient(bytes);
    case IniEncoding::Utf16Le: {
      if (bytes.starts_with(kUtf16LeMark)) bytes.remove_prefix(kUtf16LeMark.size());
      std::wstring text;
      if constexpr (sizeof(wchar_t) == 2) {
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
          // Low byte first: 2D 4E becomes 0x4E2D. The casts keep a negative char from filling the
          // upper bits.
          text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
      } else {
        std::u16string units;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
          units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        // A wide wchar_t holds a whole code point, so pairs are joined: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is kept as it is.
        for (std::size_t i = 0; i < units.size(); ++i) {
          char32_t c = units[i];
          if (IsHighSurrogate(c) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
          }
          text += static_cast<wchar_t>(c);
        }
      }
      if (bytes.size() % 2 != 0) text += static_cast<wchar_t>(kReplacement);  // a byte cut off
      return text;
    }
    case IniEncoding::Utf8:
    case IniEncoding::Ansi:
      break;
  }
  return DecodeUtf8Lenient(bytes);
}

std::string EncodeIniText(std::wstring_view text, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf8Bom:
      return std::string(kUtf8Mark) + Utf8Bytes(text);
    case IniEncoding::Utf16Le: {
      std::string bytes(kUtf16LeMark);
      const auto put = [&](char32_t unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
      };
      // Going through code points lets one loop serve both widths of wchar_t. Above U+FFFF the
      // value is split again: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      for (const char32_t c : CodePoints(text)) {
        if (c >= 0x10000) {
          put(0xD800 + ((c - 0x10000) >> 10));
          put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          put(c);
        }
      }
      return bytes;
    }
    case IniEncoding::Utf8:
    case IniEncoding::Ansi:
      break;
  }
  return Utf8Bytes(text);
}

std::optional<std::wstring> IniValue(std::wstring_view text, std::wstring_view section, std::wstring_view key) {
  const std::vector<Line> lines = SplitLines(text);
  const auto found = FindSection(lines, section);
  if (!found) return std::nullopt;
  const auto line = FindKey(lines, *found, key);
  if (!line) return std::nullopt;
  const std::wstring_view content = lines[*line].content;
  // FindKey has made sure of an "=". The first one separates, so "k=a=b" has the value "a=b".
  std::wstring_view value = Trim(content.substr(content.find(L'=') + 1));
  // The size test keeps a single quote character from serving as both ends. Only a matching pair
  // is removed, and blanks inside it stay.
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::wstring(value);
}

std::wstring IniWithValue(std::wstring_view text, std::wstring_view section, std::wstring_view key,
                          std::wstring_view value, std::wstring_view newline) {
  const std::vector<Line> lines = SplitLines(text);
  const std::wstring_view ending = EndingOf(lines, newline);
  // A replaced line is rebuilt from the caller's key, so "Key = 1" set to 2 through "key" becomes
  // "key=2".
  std::wstring entry(Trim(key));
  entry += L'=';
  entry += value;

  std::wstring out;
  const auto append = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      out += lines[i].content;
      out += lines[i].ending;
    }
  };
  const auto found = FindSection(lines, section);
  if (!found) {
    out.assign(text);
    // Without this the new header would be glued to an unfinished last line. "a=1" becomes "a=1",
    // "[s]", "k=v", each with an ending.
    if (!lines.empty() && lines.back().ending.empty()) out += ending;
    out += L'[';
    out += Trim(section);
    out += L']';
    out += ending;
    out += entry;
    out += ending;
    return out;
  }
  if (const auto line = FindKey(lines, *found, key)) {
    append(0, *line);
    out += entry;
    // The old ending is reused, so a last line that had none still has none.
    out += lines[*line].ending;
    append(*line + 1, lines.size());
    return out;
  }
  // After the section's last non-blank line.
  std::size_t after = found->first;
  // Blank lines that close a section stay behind the new entry: in "[a]", "x=1", "", "[b]" it goes
  // in at index 2, before the blank line. Comments count as non-blank, and an empty section gets
  // the entry right after its header.
  for (std::size_t i = found->first; i < found->last; ++i) {
    if (!Trim(lines[i].content).empty()) after = i + 1;
  }
  append(0, after);
  if (after > 0 && lines[after - 1].ending.empty()) out += ending;
  out += entry;
  out += ending;
  append(after, lines.size());
  return out;
}

}  // namespace hx
