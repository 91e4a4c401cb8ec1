// The user's interface language, as Windows names it.
#pragma once

#include <string>

#include "core/language.h"

namespace hx::win {

// The tag of the user's interface language (GetUserDefaultUILanguage): "zh-CN", "en-US"; empty when
// Windows cannot name it.
std::wstring UserLanguageTag();
// The words the windows speak to this user.
inline Words UserWords() { return WordsForLanguage(UserLanguageTag()); }

}  // namespace hx::win
