#include "ui_qt/translation_qt.h"

#include "core/language.h"

namespace hx::ui_qt {
namespace {

// The locale's line of the languages' table: "zh_HK" is Traditional Chinese, "de_DE" English.
const Language& LanguageOf(const QLocale& locale) {
  // The name, not the language alone, tells Traditional Chinese from Simplified.
  return LanguageFor(locale.name().toStdWString());
}

}  // namespace

bool WantsTranslation(const QLocale& locale) {
  const QLocale::Language language = locale.language();
  return language != QLocale::C && language != QLocale::AnyLanguage && !LanguageOf(locale).words.Table().empty();
}

bool LoadTranslation(QTranslator& translator, const QLocale& locale) {
  if (!WantsTranslation(locale)) return false;
  return translator.load(QStringLiteral(":/i18n/harlomyx_%1.qm").arg(QString::fromWCharArray(LanguageOf(locale).name)));
}

}  // namespace hx::ui_qt
