#include "core/folder_text.h"

namespace hx {

namespace {

std::wstring_view Trim(std::wstring_view text) {
  constexpr std::wstring_view kBlanks = L" \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::wstring_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::wstring WithTrailingSeparator(std::wstring_view directory, wchar_t separator) {
  std::wstring text(directory);
  if (!text.empty() && text.back() != separator) text += separator;
  return text;
}

std::wstring AmuleTempDirFromConf(std::wstring_view confText) {
  bool inEmule = false;
  std::wstring found;
  while (!confText.empty()) {
    const auto end = confText.find(L'\n');
    const std::wstring_view line = Trim(confText.substr(0, end));
    confText = end == std::wstring_view::npos ? std::wstring_view() : confText.substr(end + 1);
    if (line.empty() || line.front() == L'#' || line.front() == L';') continue;
    if (line.front() == L'[') {
      inEmule = line == L"[eMule]";
      continue;
    }
    if (!inEmule) continue;
    const auto equals = line.find(L'=');
    if (equals == std::wstring_view::npos || Trim(line.substr(0, equals)) != L"TempDir") continue;
    found = Trim(line.substr(equals + 1));  // the last one wins, as in aMule's own reader
  }
  return found;
}

}  // namespace hx
