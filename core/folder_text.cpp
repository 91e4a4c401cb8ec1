/*
 * Parses an amule.conf text in one pass over its lines. A section header sets the state that
 * decides which keys count on the lines after it; values are unescaped, and paths also go through
 * PathFromConf. Categories are collected by number and cut to Count only at the end, because Count
 * may stand after them. Adding a trailing separator is a separate helper that the parser does not
 * use.
 */
#include "core/folder_text.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "core/part_met.h"
#include "core/utf8.h"

namespace hx {

namespace {

std::wstring_view Trim(std::wstring_view text) {
  constexpr std::wstring_view kBlanks = L" \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::wstring_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// A value as wxWidgets' file format stores it: in double quotes when it had blanks at an end, with
// backslash escapes for the backslash, the quote and the control characters.
std::wstring Unescape(std::wstring_view value) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
  std::wstring out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    wchar_t c = value[i];
    // A backslash at the very end has nothing to escape and is kept.
    if (c == L'\\' && i + 1 < value.size()) {
      // Any character other than n, t and r stands for itself, which covers the escaped backslash
      // and quote. Stepping past it here means a doubled backslash followed by n gives a backslash
      // and an n, not a line feed.
      c = value[++i];
      if (c == L'n') c = L'\n';
      if (c == L't') c = L'\t';
      if (c == L'r') c = L'\r';
    }
    out += c;
  }
  return out;
}

// A path as aMule stores it: each file-system byte one character. Back to the path when those bytes
// are UTF-8; otherwise (a path typed in by hand, say) the text as it is.
std::wstring PathFromConf(const std::wstring& stored) {
  // A character above 0xFF cannot be a stored byte, so the text is already a path; returning here
  // also keeps the narrowing below from cutting such characters.
  if (std::any_of(stored.begin(), stored.end(), [](wchar_t c) { return c > 0xFF; })) return stored;
  std::string bytes;
  bytes.reserve(stored.size());
  for (const wchar_t c : stored) bytes += static_cast<char>(static_cast<unsigned char>(c));
  // The two characters 0xC3 0xA9 become the single "é", while 0xE9 alone is malformed UTF-8 and
  // leaves the stored text as it is.
  std::optional<std::wstring> path = utf8::Decode(bytes, {utf8::Malformed::Reject, false});
  return path ? *path : stored;
}

// At most nine digits, so the value cannot overflow; an empty text, a sign or a blank gives no
// number.
std::optional<unsigned long> Digits(std::wstring_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned long value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - L'0');
  }
  return value;
}

// Categories beyond this are not read (aMule's own dialogs offer far fewer).
constexpr unsigned long kMaxCategories = 1000;

}  // namespace

std::wstring WithTrailingSeparator(std::wstring_view directory, wchar_t separator) {
  std::wstring text(directory);
  if (!text.empty() && text.back() != separator) text += separator;
  return text;
}

AmuleConf ParseAmuleConf(std::wstring_view confText) {
  AmuleConf conf;
  // The ordered map yields categories by number, whatever their order in the file.
  std::map<unsigned long, AmuleCategory> categories;  // by their numbers
  unsigned long categoryCount = 0;
  enum class Section { Other, Emule, ExternalConnect, General, Category } section = Section::Other;
  unsigned long category = 0;

  while (!confText.empty()) {
    const auto end = confText.find(L'\n');
    const std::wstring_view line = Trim(confText.substr(0, end));
    confText = end == std::wstring_view::npos ? std::wstring_view() : confText.substr(end + 1);
    if (line.empty() || line.front() == L'#' || line.front() == L';') continue;
    if (line.front() == L'[') {
      // Reset first, so that keys under an unknown header or a rejected category number are not
      // credited to the section before.
      section = Section::Other;
      if (line == L"[eMule]") section = Section::Emule;
      if (line == L"[ExternalConnect]") section = Section::ExternalConnect;
      if (line == L"[General]") section = Section::General;
      constexpr std::wstring_view kCat = L"[Cat#";
      if (line.starts_with(kCat) && line.back() == L']') {
        // Takes what lies between "[Cat#" and "]": for "[Cat#12]" that is 8 - 5 - 1 = 2
        // characters, "12".
        const auto n = Digits(line.substr(kCat.size(), line.size() - kCat.size() - 1));
        if (n && *n >= 1 && *n <= kMaxCategories) section = Section::Category, category = *n;
      }
      continue;
    }
    if (section == Section::Other) continue;
    const auto equals = line.find(L'=');
    if (equals == std::wstring_view::npos) continue;
    const std::wstring_view key = Trim(line.substr(0, equals));
    // Trimming comes before unquoting, so blanks inside the quotes survive.
    const std::wstring value = Unescape(Trim(line.substr(equals + 1)));
    // The last one wins, as in aMule's own reader.
    switch (section) {
      case Section::Emule:
        if (key == L"TempDir") conf.tempDir = PathFromConf(value);
        if (key == L"IncomingDir") conf.incomingDir = PathFromConf(value);
        break;
      case Section::ExternalConnect:
        if (key == L"AcceptExternalConnections") {
          const auto n = Digits(value);
          conf.acceptExternalConnections = n && *n != 0;
        }
        if (key == L"ECPort") {
          const auto n = Digits(value);
          // An invalid port sets the default again, even over a valid one read earlier.
          conf.ecPort = n && *n >= 1 && *n <= 65535 ? static_cast<std::uint16_t>(*n) : 4712;
        }
        if (key == L"ECAddress") conf.ecAddress = value;
        if (key == L"ECPassword") conf.ecPasswordHash = value;
        break;
      case Section::General:
        if (key == L"Count") categoryCount = Digits(value).value_or(0);
        break;
      case Section::Category:
        // The entry is created by whichever key comes first, so it may end up with only a title or
        // only a folder.
        if (key == L"Title") categories[category].title = value;
        if (key == L"Incoming") categories[category].incomingDir = PathFromConf(value);
        break;
      case Section::Other:
        break;
    }
  }
  for (auto& [number, cat] : categories) {
    // Numbers ascend, so the first one beyond Count ends the loop: with Count=2, categories 1 and
    // 3 give only 1.
    if (number > categoryCount) break;
    if (!cat.title.empty() && !cat.incomingDir.empty()) conf.categories.push_back(std::move(cat));
  }
  return conf;
}

std::wstring AmuleTempDirFromConf(std::wstring_view confText) { return ParseAmuleConf(confText).tempDir; }

}  // namespace hx
