// The core's wording (core/wording.h) for the Qt windows: the same sentences, translated through
// Qt's own translations (T()) and handed over as QStrings.
#pragma once

#include <QString>

#include <cstddef>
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
QString StatusLineWords(const ControlsState& controls);
QString TrayTipWords(const ControlsState& controls);
QString DeadlineWords(const DeadlineShown& deadline);
QString CompletedWords(const std::wstring& minutes, PowerAction action, const std::optional<CompletionOutcome>& outcome);
// "3 个任务已完成，1 个已取消"; empty when every count is zero.
QString OutcomeWords(const CompletionOutcome& outcome);
// "最晚 明天 07:30": the deadline the watch goes towards.
// "已到最晚时间，3 个下载尚未完成"; empty for none or 0.
QString DeadlineWarningWords(std::optional<std::size_t> unfinished);
// "正在关闭电驴…" and what the close came to; empty for ClientClose::None.
QString ClientCloseWords(ClientClose close);
// What follows 最晚's time: "关机（即使下载未完成）", the action's name as the choice shows it.
QString LatestAfterWords(PowerAction action);
// The choice's tooltip: one line per greyed-out action; empty when everything is offered.
QString ChoiceTooltipWords(const PowerAvailability& availability);

}  // namespace hx::ui_qt
