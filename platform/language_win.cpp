#include "platform/language_win.h"

#include <windows.h>

namespace hx::win {

std::wstring UserLanguageTag() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID locale = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
  // Nothing is lost when it fails: an unnamed language gets the words for everybody else.
  if (::LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  return name;
}

}  // namespace hx::win
