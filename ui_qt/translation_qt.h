// The language of the texts: the program's Chinese by default, a translation from translations/
// for users whose locale asks for another language.
#pragma once

#include <QLocale>
#include <QTranslator>

namespace hx::ui_qt {

// The plain C/POSIX locale and the locales of the program's own Simplified Chinese keep its own
// texts; every other locale gets a translation.
bool WantsTranslation(const QLocale& locale);
// Loads the built-in translation of the locale's language into `translator` when the locale wants
// one, chosen as the other programs choose theirs (LanguageFor): English where there is none of that
// language.
bool LoadTranslation(QTranslator& translator, const QLocale& locale);

}  // namespace hx::ui_qt
