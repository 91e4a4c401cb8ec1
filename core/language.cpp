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

// The primary subtag of a language tag, lower case: "zh" for "zh-CN", "ZH_sg", "zh" and the locale
// "zh_CN.UTF-8".
std::wstring PrimarySubtag(std::wstring_view tag) {
  std::wstring primary(tag.substr(0, tag.find_first_of(L"-_.@")));
  std::transform(primary.begin(), primary.end(), primary.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
  return primary;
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

Words WordsForLanguage(std::wstring_view tag) {
  const std::wstring primary = PrimarySubtag(tag);
  if (primary == L"zh") return Words();
  for (const LanguageWords& language : kLanguages) {
    if (primary == language.language) return language.words;
  }
  return kLanguages[0].words;
}

}  // namespace hx
