// What the controller tells the Qt windows, worded as whole sentences in the user's language: each
// pattern is translated whole, then its values (minutes, file names, reasons) are put in.
#pragma once

#include <QString>

#include <string>

#include "core/power_action.h"
#include "core/watch_view.h"

namespace hx::ui_qt {

QString NoticeWords(const Notice& notice);
QString ErrorWords(const ErrorNotice& error);
QString StatusWords(const StatusLine& status);
QString CompletedWords(const std::wstring& minutes, PowerAction action, const std::optional<CompletionOutcome>& outcome);
// "3 个任务已完成，1 个已取消"; empty when every count is zero.
QString OutcomeWords(const CompletionOutcome& outcome);
// The choice's tooltip: one line per greyed-out action; empty when everything is offered.
QString ChoiceTooltipWords(const PowerAvailability& availability);

}  // namespace hx::ui_qt
