#include "ui_qt/translation_qt.h"

namespace hx::ui_qt {

bool WantsTranslation(const QLocale& locale) {
  const QLocale::Language language = locale.language();
  return language != QLocale::Chinese && language != QLocale::C && language != QLocale::AnyLanguage;
}

bool LoadTranslation(QTranslator& translator, const QLocale& locale) {
  if (!WantsTranslation(locale)) return false;
  return translator.load(QStringLiteral(":/i18n/harlomyx_en.qm"));
}

}  // namespace hx::ui_qt
