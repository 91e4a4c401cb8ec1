// The language of the texts: the program's Chinese by default, English from translations/ for
// users whose locale asks for another language.
#pragma once

#include <QLocale>
#include <QTranslator>

namespace hx::ui_qt {

// Chinese locales and the plain C/POSIX locale keep the program's own texts; every other locale
// gets the English translation (the only one there is).
bool WantsTranslation(const QLocale& locale);
// Loads the built-in English translation into `translator` when the locale wants it.
bool LoadTranslation(QTranslator& translator, const QLocale& locale);

}  // namespace hx::ui_qt
