#include "ui_qt/wording_qt.h"

#include <initializer_list>
#include <string_view>

#include "core/monitor.h"
#include "core/texts.h"
#include "core/wording.h"
#include "ui_qt/dialogs_qt.h"

namespace hx::ui_qt {

namespace {

// The pattern in the user's language with its values put in.
QString Filled(const wchar_t* pattern, std::initializer_list<std::wstring_view> values) {
  return QString::fromStdWString(FillText(T(pattern).toStdWString(), values));
}

}  // namespace

QString NoticeWords(const Notice& notice) {
  switch (notice.kind) {
    case Notice::Kind::FirstUse: return T(text::kFirstUse);
    case Notice::Kind::NoTasks: return T(text::kNoTasks);
    case Notice::Kind::NothingTicked: return T(text::kNothingTicked);
    case Notice::Kind::MissingAtStart:
      // The names are the user's files: never translated, whatever they say.
      return Filled(text::kMissingAtStart, {MissingNamesText(notice.names)});
    case Notice::Kind::ActionFallsBack:
      return Filled(TextsFor(notice.action).fallback, {T(ReasonText(notice.reason)).toStdWString()});
    case Notice::Kind::ActionFailed: return T(TextsFor(notice.action).failed);
    case Notice::Kind::SeveralTempDirs:
      // The folder is the user's: never translated.
      return Filled(text::kSeveralTempDirs, {notice.names.empty() ? std::wstring_view() : notice.names[0]});
  }
  return {};
}

QString ErrorWords(const ErrorNotice& error) { return QString::fromStdWString(ErrorText(error)); }

QString StatusWords(const StatusLine& status) {
  QString words = status.sharingMinutes ? Filled(TextsFor(status.action).sharingStatus, {*status.sharingMinutes}) : QString();
  if (status.storageLost) words += T(text::kStorageLost);
  if (status.activity > 0) words += QString(status.activity, QLatin1Char('>'));
  return words;
}

QString CompletedWords(const std::wstring& minutes, PowerAction action, const std::optional<CompletionOutcome>& outcome) {
  QString words = Filled(TextsFor(action).completedBalloon, {minutes});
  if (outcome) {
    const QString line = OutcomeWords(*outcome);
    if (!line.isEmpty()) words += QLatin1Char('\n') + line;
  }
  return words;
}

QString OutcomeWords(const CompletionOutcome& outcome) {
  return QString::fromStdWString(hx::OutcomeWords(outcome, [](const wchar_t* pattern) { return T(pattern).toStdWString(); }));
}

QString ChoiceTooltipWords(const PowerAvailability& availability) {
  QStringList lines;
  for (const PowerAction action : kPowerActions) {
    const Unavailable why = availability.Of(action);
    if (why == Unavailable::No) continue;
    lines << Filled(TextsFor(action).unavailable, {T(ReasonText(why)).toStdWString()});
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace hx::ui_qt
