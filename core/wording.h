// The programs' words for what the controller tells a view, in the language of `translate` (by
// default their own Simplified Chinese). Each sentence is worded whole: its pattern is translated,
// then filled with the values, which are never translated when they are the user's (file names,
// minutes). Every front end words through these, with its own translator: the Windows program its
// Words, the Qt program Qt's translations (ui_qt/wording_qt.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/language.h"
#include "core/power_action.h"
#include "core/watch_view.h"

namespace hx {

// A text of core/texts.h in the user's language. A Words converts to it as it is.
using Translate = std::function<std::wstring(const wchar_t* source)>;

// The first use's notice is the Windows program's (text::kFirstUse); the Linux program says its own.
std::wstring NoticeText(const Notice& notice, const Translate& translate = Words());
// The default error display's text, "." added where it ends without one (its words are English in
// every language).
std::wstring ErrorText(const ErrorNotice& error);
struct QuestionWords {
  std::wstring text;
  std::wstring caption;
};
QuestionWords QuestionText(Question question, const Translate& translate = Words());
// Question::StartWithPaused naming the rows: one a line, then "…" when there are more.
std::wstring StartWithPausedWords(const std::vector<std::wstring>& names, bool more,
                                  const Translate& translate = Words());
// The 状态 column's text, untranslated (translate it with the view's words); empty for Unknown.
const wchar_t* StateText(TaskState state) noexcept;
// The live link's quiet line, untranslated; empty for LinkStatus::None.
const wchar_t* LinkText(LinkStatus status) noexcept;
// "0:07", "59:09", "1:05:09", "250:00:00".
std::wstring DurationText(std::uint64_t seconds);
// The row tip's line from the client's live word: "120 KB/秒  剩余 1:05:09"; empty when it gives
// neither speed nor time left.
std::wstring LiveTipWords(const LiveDetails& live, const Translate& translate = Words());
// The status line: "进入共享：30分钟后关机！" while sharing, then one ">" per look at the files.
std::wstring StatusWords(const StatusLine& status, const Translate& translate);
// The status line's words for the folders a listing could not read: "无法读取目录 E:\Temp\，其中的
// 下载未列出"; empty for none.
std::wstring UnreadableFoldersWords(const std::vector<std::wstring>& folders, const Translate& translate);
// The check box "同时监控电驴的其他临时目录（2 个）".
std::wstring AllTempDirsWords(std::size_t others, const Translate& translate);
// The balloon that sharing has begun, with a second line for what became of the downloads when that
// is known.
std::wstring CompletedWords(const std::wstring& minutes, PowerAction action,
                            const std::optional<CompletionOutcome>& outcome, const Translate& translate);
// "3 个任务已完成，1 个已取消": the counts that are not zero; empty when every count is.
std::wstring OutcomeWords(const CompletionOutcome& outcome, const Translate& translate);
// The deadline on the status line: "最晚 今天 07:30", "最晚 明天 00:00".
std::wstring DeadlineWords(const DeadlineShown& deadline, const Translate& translate);
// The finish estimate: "预计 02:10 下载完成，约 02:41 关机" while watching ("明天 02:10" on the next day),
// "约 02:41 关机" while sharing, "预计完成时间未知" when it is not known.
std::wstring EstimateWords(const EstimateShown& estimate, bool sharing, PowerAction action, const Translate& translate);
// The status line: the folders that could not be read, 最晚's deadline, the finish estimate while
// watching, then the status ("进入共享：…", one ">" per look), two spaces between.
std::wstring StatusLineWords(const ControlsState& controls, const Translate& translate);
// The tray icon's tip, one line: the program's title, and the estimate while watching or sharing.
std::wstring TrayTipWords(const ControlsState& controls, const Translate& translate);
// The warning's line when 最晚 started it: "已到最晚时间，3 个下载尚未完成"; empty for none (or 0
// unfinished: the downloads are done and the warning's own words hold).
std::wstring DeadlineWarningWords(std::optional<std::size_t> unfinished, const Translate& translate);
// The line for the client's close ("正在关闭电驴…"); empty for ClientClose::None.
std::wstring ClientCloseWords(ClientClose close, const Translate& translate);
// The choice's tooltip: one line per greyed-out action; empty when everything is offered.
std::wstring ChoiceTooltipWords(const PowerAvailability& availability, const Translate& translate);

}  // namespace hx
