/*
 * Turns the raw bytes of eMule's two ini files into folder names. Dispatch picks the character
 * type from the byte-order mark and hands the text, with the matching Values, to PreferencesFrom
 * or CategoriesFrom; both run ForEachEntry and collect what its callback accepts. Names are
 * matched in the stored encoding, and only values that are kept get decoded. The views passed
 * around point into the input bytes or into a string local to Dispatch, so results must own their
 * text before Dispatch returns.
 */
#include "core/emule_conf.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace hx {

namespace {

// Categories beyond this are not read (eMule's own dialogs offer far fewer).
constexpr unsigned long kMaxCategories = 1000;

bool HasPrefix(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  // The size test comes first, so a file shorter than the mark is never read past its end.
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// UTF-16LE to the platform's wide text; a lone surrogate becomes U+FFFD and an odd last byte is
// dropped.
std::wstring FromUtf16Le(std::span<const std::uint8_t> bytes) {
  std::wstring text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first: 0x0B 0x4E gives 0x4E0B.
    const char32_t unit = bytes[i] | (bytes[i + 1] << 8);
    // Needs a whole second unit, hence i + 3; a high surrogate at the very end falls through to
    // the replacement below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        if constexpr (sizeof(wchar_t) == 2) {
          text += static_cast<wchar_t>(unit);
          text += static_cast<wchar_t>(low);
        } else {
          // Where wchar_t holds a whole code point the pair is joined: D83D DE00 gives 0x10000 +
          // 0xF400 + 0x200 = 0x1F600.
          text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        }
        i += 2;
        continue;
      }
    }
    // Only the lone unit is used up here, so the unit after it is still read in its own right.
    text += unit >= 0xD800 && unit <= 0xDFFF ? L'\uFFFD' : static_cast<wchar_t>(unit);
  }
  return text;
}

// Only narrows the view, so the result lives no longer than the text passed in; a text of blanks
// becomes empty.
template <class Char>
std::basic_string_view<Char> Trim(std::basic_string_view<Char> text) {
  const auto blank = [](Char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII names compared as Windows' ini reader compares them.
template <class Char>
bool SameName(std::basic_string_view<Char> text, std::string_view name) {
  const auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return text.size() == name.size() &&
         std::equal(text.begin(), text.end(), name.begin(), [&](Char a, char b) {
           // Going through the unsigned type widens a byte of 0x80 or above to its own value
           // instead of sign-extending it where char is signed.
           return lower(static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(a))) ==
                  lower(static_cast<char32_t>(static_cast<unsigned char>(b)));
         });
}

template <class Char>
std::optional<unsigned long> Digits(std::basic_string_view<Char> text) {
  // Nine digits reach at most 999999999, which fits a 32-bit unsigned long, so the loop needs no
  // overflow check. Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned long value = 0;
  for (const Char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

// Calls entry(section, key, value) for every "key=value" line, in order, with blanks trimmed.
template <class Char, class Entry>
void ForEachEntry(std::basic_string_view<Char> text, Entry entry) {
  // Entries ahead of the first header are reported with an empty section.
  std::basic_string_view<Char> section;
  while (!text.empty()) {
    const auto end = text.find(Char('\n'));
    const auto line = Trim(text.substr(0, end));
    // The text moves on before any continue below, so each pass makes progress, also on the last
    // line without a line end.
    text = end == std::basic_string_view<Char>::npos ? std::basic_string_view<Char>() : text.substr(end + 1);
    if (line.empty() || line.front() == Char(';')) continue;
    if (line.front() == Char('[')) {
      const auto close = line.find(Char(']'));
      // A header without "]" takes the rest of the line as its name; text after "]" is ignored, so
      // "[Cat#2] x" gives "Cat#2".
      section = close == std::basic_string_view<Char>::npos ? line.substr(1) : line.substr(1, close - 1);
      continue;
    }
    const auto equals = line.find(Char('='));
    if (equals == std::basic_string_view<Char>::npos) continue;
    // Only the first "=" splits the line, so a folder name may contain others.
    entry(Trim(section), Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
  }
}

// A text read from the file, or a folder name, at most this long.
constexpr std::size_t kMaxValueChars = 32 * 1024;

// Both files as the platform's wide text or as bytes, and what a value of each becomes.
template <class Char>
struct Values;
template <>
struct Values<wchar_t> {
  const AnsiDecoder& ansi;
  std::wstring Plain(std::wstring_view v) const { return std::wstring(v); }
  std::wstring Utf8OrAnsi(std::wstring_view v) const { return std::wstring(v); }
};
template <>
struct Values<char> {
  const AnsiDecoder& ansi;  // none for a file marked as UTF-8
  std::wstring Plain(std::string_view v) const {
    // A value the decoder cannot read becomes empty, which callers treat like one that is not set.
    if (ansi) return ansi(v).value_or(std::wstring());
    return DecodeName(v, ansi).value_or(std::wstring());
  }
  std::wstring Utf8OrAnsi(std::string_view v) const { return DecodeName(v, ansi).value_or(std::wstring()); }
};

template <class Char>
EmuleFolders PreferencesFrom(std::basic_string_view<Char> text, const Values<Char>& values) {
  EmuleFolders folders;
  // Separate flags, because a first key with an empty value counts too: testing the folder for
  // emptiness would let a repeat replace it.
  bool tempSeen = false, moreSeen = false, incomingSeen = false;
  std::wstring more;
  ForEachEntry(text, [&](auto section, auto key, auto value) {
    // The length is counted in stored characters, before decoding. An overlong value returns
    // before its flag is set, so a later repeat of the key can still count.
    if (!SameName(section, "eMule") || value.size() > kMaxValueChars) return;
    if (SameName(key, "TempDir") && !tempSeen) tempSeen = true, folders.tempDir = values.Plain(value);
    if (SameName(key, "TempDirs") && !moreSeen) moreSeen = true, more = values.Plain(value);
    if (SameName(key, "IncomingDir") && !incomingSeen) incomingSeen = true, folders.incomingDir = values.Plain(value);
  });
  // Split only after the whole pass, since TempDirs may stand before TempDir and the comparison
  // below needs the final tempDir.
  std::wstring_view rest = more;
  while (!rest.empty()) {
    const auto bar = rest.find(L'|');
    const std::wstring_view one = Trim(rest.substr(0, bar));
    rest = bar == std::wstring_view::npos ? std::wstring_view() : rest.substr(bar + 1);
    // With TempDir D:\a, the list "D:\a|E:\b||E:\b" leaves just E:\b. The comparison is exact, so
    // spellings that differ in case stay separate.
    if (one.empty() || one == folders.tempDir) continue;
    if (std::find(folders.moreTempDirs.begin(), folders.moreTempDirs.end(), one) == folders.moreTempDirs.end())
      folders.moreTempDirs.emplace_back(one);
  }
  return folders;
}

template <class Char>
std::vector<std::wstring> CategoriesFrom(std::basic_string_view<Char> text, const Values<Char>& values) {
  std::vector<std::optional<std::wstring>> byNumber;  // [n - 1]: the first Incoming of [Cat#n]
  std::optional<unsigned long> count;
  ForEachEntry(text, [&](auto section, auto key, auto value) {
    if (SameName(section, "General") && SameName(key, "Count") && !count) {
      // An unreadable first Count becomes 0 and still blocks later ones, so no category is
      // returned.
      count = Digits(value).value_or(0);
      return;
    }
    constexpr std::string_view kCat = "Cat#";
    // The size test rejects a bare "Cat#" and keeps both substr calls within the section name.
    if (section.size() <= kCat.size() || !SameName(section.substr(0, kCat.size()), kCat)) return;
    const auto n = Digits(section.substr(kCat.size()));
    if (!n || *n < 1 || *n > kMaxCategories || !SameName(key, "Incoming") || value.size() > kMaxValueChars) return;
    // Sections may come in any order; the check against kMaxCategories above bounds this growth,
    // whatever number the file names.
    if (byNumber.size() < *n) byNumber.resize(*n);
    // An empty first value fills the slot as well, so a repeated Incoming cannot replace it; the
    // loop below then leaves it out.
    if (!byNumber[*n - 1]) byNumber[*n - 1] = values.Utf8OrAnsi(value);
  });
  std::vector<std::wstring> folders;
  // Count is applied here because [General] may follow the categories. Index i is category i + 1:
  // with Count=2, Cat#1 and Cat#3 present, only Cat#1 is returned.
  for (std::size_t i = 0; i < byNumber.size() && i < count.value_or(0); ++i)
    if (byNumber[i] && !byNumber[i]->empty()) folders.push_back(std::move(*byNumber[i]));
  return folders;
}

// Runs `read` over the file's text: wide after a UTF-16LE mark, bytes otherwise (a UTF-8 mark is
// skipped and its values are then read as UTF-8 first).
template <class Result, class Read>
Result Dispatch(std::span<const std::uint8_t> bytes, const AnsiDecoder& ansi, Read read) {
  // An oversized file gives the same empty result as one that sets nothing.
  if (bytes.size() > kEmuleConfMaxBytes) return {};
  if (HasPrefix(bytes, {0xFF, 0xFE})) {
    // Must stay alive while read runs, as the parsers work on views into it.
    const std::wstring text = FromUtf16Le(bytes.subspan(2));
    return read(std::wstring_view(text), Values<wchar_t>{ansi});
  }
  if (HasPrefix(bytes, {0xEF, 0xBB, 0xBF})) {
    bytes = bytes.subspan(3);
    // Values keeps a reference to the decoder, so this empty one has to be a named object that
    // outlasts the call to read.
    const AnsiDecoder none;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return read(text, Values<char>{none});
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return read(text, Values<char>{ansi});
}

}  // namespace

EmuleFolders ParseEmulePreferences(std::span<const std::uint8_t> bytes, const AnsiDecoder& ansi) {
  return Dispatch<EmuleFolders>(bytes, ansi, [](auto text, const auto& values) { return PreferencesFrom(text, values); });
}

std::vector<std::wstring> ParseEmuleCategories(std::span<const std::uint8_t> bytes, const AnsiDecoder& ansi) {
  return Dispatch<std::vector<std::wstring>>(bytes, ansi,
                                             [](auto text, const auto& values) { return CategoriesFrom(text, values); });
}

}  // namespace hx
