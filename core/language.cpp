#include "core/language.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "core/power_action.h"

namespace hx {
namespace {

// Generated from ui_qt/translations/harlomyx_<tag>.ts (cmake/translations.cmake).
constexpr Translation kEnglish[] = {
#include "translations/harlomyx_en.inc"
};

struct LanguageWords {
  const wchar_t* language;  // the primary language subtag, lower case
  Words words;
};

// One line a language; the first is the one for every language without a line of its own.
constexpr LanguageWords kLanguages[] = {
    {L"en", Words(kEnglish)},
};

// The primary subtag of a language tag, lower case: "zh" for "zh-CN", "ZH_sg" and "zh".
std::wstring PrimarySubtag(std::wstring_view tag) {
  std::wstring primary(tag.substr(0, tag.find_first_of(L"-_")));
  std::transform(primary.begin(), primary.end(), primary.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
  return primary;
}

}  // namespace

const wchar_t* Words::operator()(const wchar_t* source) const noexcept {
  if (source == nullptr) return source;
  for (const Translation& entry : table_) {
    if (std::wcscmp(entry.source, source) == 0) return entry.translation;
  }
  return source;
}

std::wstring Words::Fill(const wchar_t* pattern, std::initializer_list<std::wstring_view> values) const {
  return FillText((*this)(pattern), values);
}

Words WordsForLanguage(std::wstring_view tag) {
  const std::wstring primary = PrimarySubtag(tag);
  if (primary == L"zh") return Words();
  for (const LanguageWords& language : kLanguages) {
    if (primary == language.language) return language.words;
  }
  return kLanguages[0].words;
}

}  // namespace hx
