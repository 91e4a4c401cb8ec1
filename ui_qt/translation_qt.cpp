#include "ui_qt/translation_qt.h"

namespace hx::ui_qt {

bool WantsTranslation(const QLocale& locale) {
  const QLocale::Language language = locale.language();
  return language != QLocale::Chinese && language != QLocale::C && language != QLocale::AnyLanguage;
}

bool LoadTranslation(QTranslator& translator, const QLocale& locale) {
  if (!WantsTranslation(locale)) return false;
  // As the Windows program and the watcher choose (WordsForLanguage): the language's own
  // translation where there is one, English for every other.
  const QString language = locale.name().section(QLatin1Char('_'), 0, 0);
  return translator.load(QStringLiteral(":/i18n/harlomyx_%1.qm").arg(language)) ||
         translator.load(QStringLiteral(":/i18n/harlomyx_en.qm"));
}

}  // namespace hx::ui_qt
