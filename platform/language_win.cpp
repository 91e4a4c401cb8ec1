#include "platform/language_win.h"

namespace hx::win {

std::wstring LanguageTag(LANGID language) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // Nothing is lost when it fails: an unnamed language gets the words for everybody else.
  if (::LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  return name;
}

}  // namespace hx::win
