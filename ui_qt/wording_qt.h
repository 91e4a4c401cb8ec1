// The core's wording (core/wording.h) for the Qt windows: the same sentences, translated through
// Qt's own translations (T()) and handed over as QStrings.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "core/power_action.h"
#include "core/watch_view.h"

namespace hx::ui_qt {

// A text of core/texts.h in the user's language, as T() gives it: the Qt program's Translate.
std::wstring Translated(const wchar_t* source);

QString NoticeWords(const Notice& notice);
QString ErrorWords(const ErrorNotice& error);
QString StatusWords(const StatusLine& status);
QString CompletedWords(const std::wstring& minutes, PowerAction action, const std::optional<CompletionOutcome>& outcome);
// "3 个任务已完成，1 个已取消"; empty when every count is zero.
QString OutcomeWords(const CompletionOutcome& outcome);
// The choice's tooltip: one line per greyed-out action; empty when everything is offered.
QString ChoiceTooltipWords(const PowerAvailability& availability);

}  // namespace hx::ui_qt
