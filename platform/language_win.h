// The user's interface language, as Windows names it.
#pragma once

#include <windows.h>

#include <string>

#include "core/language.h"

namespace hx::win {

// The tag Windows gives a language: "zh-TW" for 0x0404, "en-US" for 0x0409; empty when Windows
// cannot name it.
std::wstring LanguageTag(LANGID language);
// The tag of the user's interface language (GetUserDefaultUILanguage).
inline std::wstring UserLanguageTag() { return LanguageTag(::GetUserDefaultUILanguage()); }
// The words the windows speak to this user.
inline Words UserWords() { return WordsForLanguage(UserLanguageTag()); }

}  // namespace hx::win
