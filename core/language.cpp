#include "core/language.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "core/power_action.h"

namespace hx {
namespace {

// kTranslation_<tag>: the table of every ui_qt/translations/harlomyx_<tag>.ts, generated at build
// time (cmake/translations.cmake).
#include "translations/tables.inc"

// One line a language. English comes first: it is for every language without a line.
constexpr Language kLanguages[] = {
    {L"en", L"en", Words(kTranslation_en)},
    {L"zh_CN", L"zh zh-Hans", Words()},
    {L"zh_TW", L"zh-TW zh-HK zh-MO zh-Hant", Words(kTranslation_zh_TW)},
};

std::wstring Lower(std::wstring_view text) {
  std::wstring lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
  return lower;
}

// The subtags of a tag, lower case: "zh", "hant", "tw" for "zh-Hant-TW" and the locale
// "zh_TW.UTF-8" gives "zh", "tw"; a POSIX locale's code set and modifier are no subtags.
std::vector<std::wstring> Subtags(std::wstring_view tag, std::wstring_view separators) {
  tag = tag.substr(0, tag.find_first_of(L".@"));
  std::vector<std::wstring> subtags;
  while (true) {
    const std::size_t end = tag.find_first_of(separators);
    subtags.push_back(Lower(tag.substr(0, end)));
    if (end == std::wstring_view::npos) break;
    tag.remove_prefix(end + 1);
  }
  return subtags;
}

// How many subtags of the line's best pattern the tag has (its language first, then each other
// subtag anywhere after it); 0 when none of its patterns fits.
std::size_t Match(const Language& language, const std::vector<std::wstring>& subtags) {
  std::size_t best = 0;
  for (const std::wstring& pattern : Subtags(language.tags, L" ")) {
    const std::vector<std::wstring> wanted = Subtags(pattern, L"-");
    if (wanted.front().empty() || wanted.front() != subtags.front()) continue;
    const bool all = std::all_of(wanted.begin() + 1, wanted.end(), [&](const std::wstring& subtag) {
      return std::find(subtags.begin() + 1, subtags.end(), subtag) != subtags.end();
    });
    if (all) best = std::max(best, wanted.size());
  }
  return best;
}

}  // namespace

const wchar_t* Words::operator()(Text text) const noexcept {
  if (text.words == nullptr) return text.words;
  const auto same = [](const wchar_t* a, const wchar_t* b) {
    return a == nullptr || b == nullptr ? a == b : std::wcscmp(a, b) == 0;
  };
  for (const Translation& entry : table_) {
    if (std::wcscmp(entry.source, text.words) == 0 && same(entry.disambiguation, text.disambiguation)) {
      return entry.translation;
    }
  }
  return text.words;
}

std::wstring Words::Fill(Text pattern, std::initializer_list<std::wstring_view> values) const {
  return FillText((*this)(pattern), values);
}

std::span<const Language> Languages() noexcept { return kLanguages; }

const Language& LanguageFor(std::wstring_view tag) {
  const std::vector<std::wstring> subtags = Subtags(tag, L"-_");
  const Language* chosen = &kLanguages[0];
  std::size_t best = 0;
  for (const Language& language : kLanguages) {
    if (const std::size_t match = Match(language, subtags); match > best) {
      chosen = &language;
      best = match;
    }
  }
  return *chosen;
}

}  // namespace hx
