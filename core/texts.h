// Every text the user can see, in one place.
#pragma once

namespace hx::text {

inline constexpr wchar_t kAppTitle[] = L"Harlomyx v1.0";
inline constexpr wchar_t kBalloonTitle[] = L"Harlomyx";

// Main window
inline constexpr wchar_t kMainCaption[] = L"Harlomyx 通用版";
inline constexpr wchar_t kDirPrompt[] = L"电驴临时文件目录（通常为incoming目录或者Temp目录）：";
inline constexpr wchar_t kBrowse[] = L"浏览";
inline constexpr wchar_t kTasksPrompt[] = L"电驴当前下载任务：";
inline constexpr wchar_t kColumnTask[] = L"任务";
inline constexpr wchar_t kColumnFile[] = L"文件名";
inline constexpr wchar_t kShareBefore[] = L"下载完共享";
inline constexpr wchar_t kShareAfter[] = L"分钟后关机";
inline constexpr wchar_t kRefresh[] = L"刷新当前任务";
inline constexpr wchar_t kStartWatching[] = L"开始监控";
inline constexpr wchar_t kStopWatching[] = L"停止监控";
inline constexpr wchar_t kHide[] = L"最小化";
inline constexpr wchar_t kExit[] = L"退出";
inline constexpr wchar_t kContact[] = L"如果您有什么问题或者建议，请联系 hx@example.org";
inline constexpr wchar_t kDefaultShareMinutes[] = L"30";

// Menus
inline constexpr wchar_t kTickAll[] = L"全部选择";
inline constexpr wchar_t kUntickAll[] = L"全部不选";
inline constexpr wchar_t kTrayShow[] = L"显示";
inline constexpr wchar_t kTrayExit[] = L"退出";

// Information dialogs
inline constexpr wchar_t kFirstUse[] =
    L"您还没有设置您的电驴临时文件目录，请先选择电驴临时文件目录。VeryCD默认为电驴安装目录下面的incoming目录"
    L"（您的下载目录），例如：C:\\Program Files\\easyMule\\incoming，其他版本电驴通常为安装目录下的Temp目录，"
    L"C:\\program files\\emule\\Temp";
inline constexpr wchar_t kNoTasks[] =
    L"当前没有任何下载任务，请尝试刷新任务，或者确认您的临时文件目录是否正确!";
inline constexpr wchar_t kNothingTicked[] = L"请先选择要监控的任务，您可以右击列表进行全选!";
inline constexpr wchar_t kPowerOffFailed[] = L"关机失败！";

// Folder chooser
inline constexpr wchar_t kChooseFolderTitle[] = L"请指定文件夹";

// Tray
inline constexpr wchar_t kHiddenBalloon[] = L"Harlomyx已最小化在托盘，右击恢复！";
inline constexpr wchar_t kCompletedBalloonBefore[] = L"下载已完成,进入共享：";
inline constexpr wchar_t kSharingStatusBefore[] = L"进入共享：";
inline constexpr wchar_t kSharingAfter[] = L"分钟后关机！";

// Exit confirmation
inline constexpr wchar_t kExitQuestion[] = L"正在监控任务，是否继续退出？";
inline constexpr wchar_t kExitQuestionCaption[] = L"退出";

// Errors (shown by the default error display)
inline constexpr wchar_t kNotAnInteger[] = L"'%s' is not a valid integer value";
inline constexpr wchar_t kUnableToWrite[] = L"Unable to write to ";

// Warning window
inline constexpr wchar_t kWarningCaption[] = L"关机";
inline constexpr wchar_t kWarningText[] = L"电驴任务已经下载完成，即将关闭计算机，请保存未存盘文件";
inline constexpr wchar_t kWarningTimeLeft[] = L"距关机时间还剩：";
inline constexpr wchar_t kWarningSeconds[] = L"秒";
inline constexpr wchar_t kWarningCancel[] = L"取消";

// Linux front end: the settings file that cannot be written, the inhibitor's reason as logind
// lists it, the accessible names of the controls that show no text of their own, and --help.
inline constexpr wchar_t kExitWithoutSaving[] = L"无法保存设置，是否不保存设置直接退出？";
inline constexpr wchar_t kKeepAwakeReason[] = L"正在等待电驴下载完成，完成后将自动关机";
inline constexpr wchar_t kAccessibleDirectory[] = L"电驴临时文件目录";
inline constexpr wchar_t kAccessibleShareMinutes[] = L"下载完共享的分钟数";
inline constexpr wchar_t kAccessibleTasks[] = L"电驴当前下载任务";
inline constexpr wchar_t kUsage[] =
    L"用法：harlomyx [--help] [--version]\n"
    L"列出电驴（aMule 等）临时文件目录中的 .part 文件，勾选的任务全部下载完成后，共享指定的分钟数，"
    L"再显示 30 秒的关机提示，然后请求 systemd-logind 关机。\n"
    L"设置保存在 $XDG_CONFIG_HOME/harlomyx/setting.ini（默认 ~/.config/harlomyx/setting.ini）。\n";

}  // namespace hx::text
