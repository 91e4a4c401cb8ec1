/*
 * Turns the core's sentences into QStrings for the Qt windows. Most functions hand their arguments
 * to the core's function along with Translated, which the core calls for each text it needs, and
 * convert the wide string that comes back. Two sentences are put together here instead: the Linux
 * first-use notice and the words after the latest time.
 */
#include "ui_qt/wording_qt.h"

#include <QCoreApplication>

#include "core/power_action.h"
#include "core/texts.h"
#include "core/wording.h"
#include "ui_qt/dialogs_qt.h"

namespace hx::ui_qt {

std::wstring Translated(const wchar_t* source) { return T(source).toStdWString(); }

QString NoticeWords(const Notice& notice) {
  // The first use names aMule's folder here, not the Windows clients'.
  if (notice.kind == Notice::Kind::FirstUse) return T(text::kFirstUseLinux);
  return QString::fromStdWString(NoticeText(notice, Translated));
}

// ErrorText is given no translator, unlike the other core calls here.
QString ErrorWords(const ErrorNotice& error) { return QString::fromStdWString(ErrorText(error)); }

// The hx:: picks the core's function over the one of the same name in this namespace; the same
// holds for the calls below.
QString StatusWords(const StatusLine& status) { return QString::fromStdWString(hx::StatusWords(status, Translated)); }

QString StatusLineWords(const ControlsState& controls) {
  return QString::fromStdWString(hx::StatusLineWords(controls, Translated));
}

QString TrayTipWords(const ControlsState& controls) { return QString::fromStdWString(hx::TrayTipWords(controls, Translated)); }

QString DeadlineWords(const DeadlineShown& deadline) {
  return QString::fromStdWString(hx::DeadlineWords(deadline, Translated));
}
QString CompletedWords(const std::wstring& minutes, PowerAction action, const std::optional<CompletionOutcome>& outcome) {
  return QString::fromStdWString(hx::CompletedWords(minutes, action, outcome, Translated));
}

QString OutcomeWords(const CompletionOutcome& outcome) {
  return QString::fromStdWString(hx::OutcomeWords(outcome, Translated));
}

QString DeadlineWarningWords(std::optional<std::size_t> unfinished) {
  return QString::fromStdWString(hx::DeadlineWarningWords(unfinished, Translated));
}

QString ClientCloseWords(ClientClose close) { return QString::fromStdWString(hx::ClientCloseWords(close, Translated)); }

QString LatestAfterWords(PowerAction action) {
  // The action as a sentence names it ("power off", not the choice's "Power off"), as the .ts tells
  // the two apart.
  const Text word = TextsFor(action).inSentence;
  // The two byte arrays are named locals because translate() gets bare pointers into them, which
  // must stay valid through the call. The translated word then fills the placeholder in
  // kLatestAfter: 关机 gives "关机（即使下载未完成）".
  const QByteArray source = QString::fromWCharArray(word.words).toUtf8();
  const QByteArray comment = word.disambiguation ? QString::fromWCharArray(word.disambiguation).toUtf8() : QByteArray();
  return T(text::kLatestAfter).arg(QCoreApplication::translate("hx", source.constData(), word.disambiguation ? comment.constData() : nullptr));
}

QString ChoiceTooltipWords(const PowerAvailability& availability) {
  return QString::fromStdWString(hx::ChoiceTooltipWords(availability, Translated));
}

}  // namespace hx::ui_qt
