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
inline constexpr wchar_t kColumnName[] = L"名称";
inline constexpr wchar_t kColumnSize[] = L"大小";
inline constexpr wchar_t kColumnProgress[] = L"进度";
inline constexpr wchar_t kColumnState[] = L"状态";
// What a download is doing (the 状态 column).
inline constexpr wchar_t kStateDownloading[] = L"下载中";
inline constexpr wchar_t kStatePaused[] = L"已暂停";
inline constexpr wchar_t kStateStopped[] = L"已停止";
inline constexpr wchar_t kStateChecking[] = L"校验中";
inline constexpr wchar_t kStateFinished[] = L"已完成";
inline constexpr wchar_t kStateCancelled[] = L"已取消";
inline constexpr wchar_t kStateVanished[] = L"已消失";
// The row's tip, from the client's live word. %1: "120 KB"; %2: "1:05:09".
inline constexpr wchar_t kTipSpeed[] = L"%1/秒";
inline constexpr wchar_t kTipTimeLeft[] = L"剩余 %1";
// The live link, one quiet line over the status.
inline constexpr wchar_t kLinkLive[] = L"已连接 aMule：状态、速度和剩余时间来自 aMule";
inline constexpr wchar_t kLinkNoAnswer[] = L"aMule 未应答外部连接：状态来自下载文件";
inline constexpr wchar_t kLinkWrongPassword[] = L"aMule 拒绝了外部连接的密码：状态来自下载文件";
inline constexpr wchar_t kLinkFailed[] = L"无法读取 aMule 的外部连接：状态来自下载文件";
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
// No folder yet: each platform names its own clients' folders (eMule and easyMule on Windows, aMule
// on Linux).
inline constexpr wchar_t kFirstUse[] =
    L"您还没有设置您的电驴临时文件目录，请先选择电驴临时文件目录。VeryCD默认为电驴安装目录下面的incoming目录"
    L"（您的下载目录），例如：C:\\Program Files\\easyMule\\incoming，其他版本电驴通常为安装目录下的Temp目录，"
    L"C:\\program files\\emule\\Temp";
inline constexpr wchar_t kFirstUseLinux[] =
    L"您还没有设置您的电驴临时文件目录，请先选择电驴临时文件目录。aMule 的临时文件目录通常为 ~/.aMule/Temp";
inline constexpr wchar_t kNoTasks[] =
    L"当前没有任何下载任务，请尝试刷新任务，或者确认您的临时文件目录是否正确!";
inline constexpr wchar_t kNothingTicked[] = L"请先选择要监控的任务，您可以右击列表进行全选!";
inline constexpr wchar_t kPowerOffFailed[] = L"关机失败！";
// Start refused: ticked rows whose files are not there; %1 is one name a line.
inline constexpr wchar_t kMissingAtStart[] =
    L"以下已勾选任务的临时文件不存在（可能已经下载完成、已被删除，或目录填写有误），无法开始监控：\n%1\n"
    L"请先点击“刷新当前任务”，再选择要监控的任务。";
inline constexpr wchar_t kMissingAtStartMore[] = L"…";
// The check box under the folder box, shown when the folder is one of the client's temporary
// folders and the client has others: %1 how many others.
inline constexpr wchar_t kAllTempDirsCheck[] = L"同时监控电驴的其他临时目录（%1 个）";
// The status line when a listing could not read some of its folders (their downloads are not
// listed): %1 the folders, separated by kFoldersSeparator.
inline constexpr wchar_t kUnreadableFolders[] = L"无法读取目录 %1，其中的下载未列出";
inline constexpr wchar_t kFoldersSeparator[] = L"、";

// Folder chooser
inline constexpr wchar_t kChooseFolderTitle[] = L"请指定文件夹";

// Tray
inline constexpr wchar_t kHiddenBalloon[] = L"Harlomyx已最小化在托盘，右击恢复！";
// %1: the sharing minutes as typed.
inline constexpr wchar_t kCompletedBalloon[] = L"下载已完成,进入共享：%1分钟后关机！";
inline constexpr wchar_t kSharingStatus[] = L"进入共享：%1分钟后关机！";
// Status line while watching, when the download folder is no longer on the drive or share it was
// on at the start (unplugged, unmounted) or cannot be examined: nothing counts as finished.
inline constexpr wchar_t kStorageLost[] = L"下载目录所在的磁盘或共享无法访问，暂不判断任务是否完成";
// What became of the downloads, after the balloon's first line: "3 个任务已完成，1 个已取消". The
// first count names the tasks, the others follow it; %1: a count.
inline constexpr wchar_t kOutcomeFinished[] = L"%1 个任务已完成";
inline constexpr wchar_t kOutcomeCancelled[] = L"%1 个任务已取消";
inline constexpr wchar_t kOutcomeVanished[] = L"%1 个任务已消失";
inline constexpr wchar_t kOutcomeMoreCancelled[] = L"%1 个已取消";
inline constexpr wchar_t kOutcomeMoreVanished[] = L"%1 个已消失";
inline constexpr wchar_t kOutcomeSeparator[] = L"，";

// Exit confirmation
inline constexpr wchar_t kExitQuestion[] = L"正在监控任务，是否继续退出？";
inline constexpr wchar_t kExitQuestionCaption[] = L"退出";
// After "Unable to write to …" on exit (same caption).
inline constexpr wchar_t kExitWithoutSaving[] = L"设置无法保存到 setting.ini（所在文件夹不可写入）。是否不保存设置，直接退出？";

// Start with ticked downloads that are paused or stopped (Yes/No, default No). %1: their names, one
// a line; the plain question names none.
inline constexpr wchar_t kStartWithPaused[] = L"以下勾选的任务已暂停或停止，不会自行完成：\n%1\n仍然开始监控？";
inline constexpr wchar_t kStartWithPausedPlain[] = L"有勾选的任务已暂停或停止，不会自行完成。仍然开始监控？";

// Errors (shown by the default error display)
inline constexpr wchar_t kNotAnInteger[] = L"'%s' is not a valid integer value";
inline constexpr wchar_t kUnableToWrite[] = L"Unable to write to ";
inline constexpr wchar_t kUnknownError[] = L"Unexpected error";

// Warning window
inline constexpr wchar_t kWarningCaption[] = L"关机";
inline constexpr wchar_t kWarningText[] = L"电驴任务已经下载完成，即将关闭计算机，请保存未存盘文件";
inline constexpr wchar_t kWarningTimeLeft[] = L"距关机时间还剩：";
inline constexpr wchar_t kWarningSeconds[] = L"秒";
inline constexpr wchar_t kWarningCancel[] = L"取消";
// The warning when 最晚 came before the downloads: %1 ticked downloads not finished.
inline constexpr wchar_t kDeadlineWarning[] = L"已到最晚时间，%1 个下载尚未完成";

// 最晚 ("at the latest"): the status line while watching towards it, %1 the time ("07:30"), and the
// notice for a Latest in setting.ini that is no time, %1 the value as it stands there.
inline constexpr wchar_t kLatestToday[] = L"最晚 今天 %1";
inline constexpr wchar_t kLatestTomorrow[] = L"最晚 明天 %1";
// The 最晚 control's words around its time: "最晚 [07:30] 关机（即使下载未完成）", %1 the chosen action
// as a sentence names it (ActionTexts::inSentence).
inline constexpr wchar_t kLatestBefore[] = L"最晚";
inline constexpr wchar_t kLatestAfter[] = L"%1（即使下载未完成）";
// The download client's close before a power-off or restart: the check box, and the line the
// warning (or the status line) shows while it waits at "0" and after.
inline constexpr wchar_t kCloseClientCheck[] = L"关机前先关闭电驴（保存下载进度）";
inline constexpr wchar_t kClosingClient[] = L"正在关闭电驴…";
inline constexpr wchar_t kClientClosed[] = L"电驴已关闭";
inline constexpr wchar_t kNoClientToClose[] = L"没有找到正在运行的电驴，无需关闭";
inline constexpr wchar_t kClientCloseNotAsked[] = L"无法通知电驴关闭";
inline constexpr wchar_t kClientNotClosedInTime[] = L"电驴未能及时关闭";
inline constexpr wchar_t kClientRefusedClose[] = L"电驴拒绝关闭";
inline constexpr wchar_t kClientCloseDenied[] = L"找到了电驴，但无权通知它关闭（电驴是否以管理员身份运行？）";
inline constexpr wchar_t kBadLatest[] = L"setting.ini 中的 Latest=“%1”不是有效的时间（00:00 到 23:59），已忽略，不设最晚时间。";
inline constexpr wchar_t kBadCloseClient[] = L"setting.ini 中的 CloseClient=“%1”不是 0 或 1，按 1 处理：关机前先关闭电驴。";
inline constexpr wchar_t kBadCloseClientSeconds[] =
    L"setting.ini 中的 CloseClientSeconds=“%1”不是 1 到 3600 之间的秒数，按 60 秒处理。";
inline constexpr wchar_t kBadAllTempDirs[] =
    L"setting.ini 中的 AllTempDirs=“%1”不是 0 或 1，按 1 处理：同时监控电驴的其他临时目录。";

// What happens when the downloads are done: the choice and every text that names the action. The
// power-off texts above are the ones for 关机.
inline constexpr wchar_t kActionChoice[] = L"下载完成后：";
inline constexpr wchar_t kActionPowerOff[] = L"关机";
inline constexpr wchar_t kActionReboot[] = L"重启";
inline constexpr wchar_t kActionSleep[] = L"睡眠";
inline constexpr wchar_t kActionHibernate[] = L"休眠";
inline constexpr wchar_t kShareAfterReboot[] = L"分钟后重启";
inline constexpr wchar_t kShareAfterSleep[] = L"分钟后睡眠";
inline constexpr wchar_t kShareAfterHibernate[] = L"分钟后休眠";
inline constexpr wchar_t kCompletedBalloonReboot[] = L"下载已完成,进入共享：%1分钟后重启！";
inline constexpr wchar_t kCompletedBalloonSleep[] = L"下载已完成,进入共享：%1分钟后睡眠！";
inline constexpr wchar_t kCompletedBalloonHibernate[] = L"下载已完成,进入共享：%1分钟后休眠！";
inline constexpr wchar_t kSharingStatusReboot[] = L"进入共享：%1分钟后重启！";
inline constexpr wchar_t kSharingStatusSleep[] = L"进入共享：%1分钟后睡眠！";
inline constexpr wchar_t kSharingStatusHibernate[] = L"进入共享：%1分钟后休眠！";
inline constexpr wchar_t kWarningTextReboot[] = L"电驴任务已经下载完成，即将重启计算机，请保存未存盘文件";
inline constexpr wchar_t kWarningTextSleep[] = L"电驴任务已经下载完成，即将进入睡眠，请保存未存盘文件";
inline constexpr wchar_t kWarningTextHibernate[] = L"电驴任务已经下载完成，即将休眠，请保存未存盘文件";
inline constexpr wchar_t kWarningTimeLeftReboot[] = L"距重启时间还剩：";
inline constexpr wchar_t kWarningTimeLeftSleep[] = L"距睡眠时间还剩：";
inline constexpr wchar_t kWarningTimeLeftHibernate[] = L"距休眠时间还剩：";
inline constexpr wchar_t kRebootFailed[] = L"重启失败！";
inline constexpr wchar_t kSleepFailed[] = L"睡眠失败！";
inline constexpr wchar_t kHibernateFailed[] = L"休眠失败！";
// The finish estimate on the status line and the tray tip while watching, %1 the downloads'
// finish and %2 the action's time (a time of kEstimateTime…); while sharing the action's time alone.
inline constexpr wchar_t kEstimatePowerOff[] = L"预计 %1 下载完成，约 %2 关机";
inline constexpr wchar_t kEstimateReboot[] = L"预计 %1 下载完成，约 %2 重启";
inline constexpr wchar_t kEstimateSleep[] = L"预计 %1 下载完成，约 %2 睡眠";
inline constexpr wchar_t kEstimateHibernate[] = L"预计 %1 下载完成，约 %2 休眠";
inline constexpr wchar_t kEstimateSharingPowerOff[] = L"约 %1 关机";
inline constexpr wchar_t kEstimateSharingReboot[] = L"约 %1 重启";
inline constexpr wchar_t kEstimateSharingSleep[] = L"约 %1 睡眠";
inline constexpr wchar_t kEstimateSharingHibernate[] = L"约 %1 休眠";
inline constexpr wchar_t kEstimateUnknown[] = L"预计完成时间未知";
// A time of the estimate that is not today: %1 the time ("02:10"), %2 the days from today.
inline constexpr wchar_t kEstimateTimeTomorrow[] = L"明天 %1";
inline constexpr wchar_t kEstimateTimeLater[] = L"%2 天后 %1";
// The action inside a sentence of the headless watcher's ("…，然后关机"): the choice's words, which
// another language may say otherwise there ("…, then power off"); translations tell it apart from
// the choice's item by this disambiguation (the .ts message's comment).
inline constexpr wchar_t kActionInSentence[] = L"the action inside a sentence";

// Why an action is greyed out (%1: the reason), and the notice when the stored choice cannot be
// carried out (%1: the reason).
inline constexpr wchar_t kUnavailableReboot[] = L"重启不可用：%1";
inline constexpr wchar_t kUnavailableSleep[] = L"睡眠不可用：%1";
inline constexpr wchar_t kUnavailableHibernate[] = L"休眠不可用：%1";
inline constexpr wchar_t kNoSleepState[] = L"本机没有可用的睡眠状态";
inline constexpr wchar_t kHibernationOff[] = L"本机未开启休眠";
inline constexpr wchar_t kActionNotAllowed[] = L"系统不允许当前用户执行此操作";
inline constexpr wchar_t kFallbackReboot[] = L"本机现在无法重启（%1），下载完成后将改为关机。";
inline constexpr wchar_t kFallbackSleep[] = L"本机现在无法睡眠（%1），下载完成后将改为关机。";
inline constexpr wchar_t kFallbackHibernate[] = L"本机现在无法休眠（%1），下载完成后将改为关机。";

// Linux front end: the settings file that cannot be written, the inhibitor's reason as logind
// lists it, the accessible names of the controls that show no text of their own, and --help.
inline constexpr wchar_t kKeepAwakeReason[] = L"正在等待电驴下载完成，完成后将按所选操作关机、重启、睡眠或休眠";
inline constexpr wchar_t kAccessibleDirectory[] = L"电驴临时文件目录";
inline constexpr wchar_t kAccessibleShareMinutes[] = L"下载完共享的分钟数";
inline constexpr wchar_t kAccessibleTasks[] = L"电驴当前下载任务";
inline constexpr wchar_t kUsage[] =
    L"用法：harlomyx [--help] [--version]\n"
    L"列出电驴（aMule 等）临时文件目录中的 .part 文件，勾选的任务全部下载完成后，共享指定的分钟数，"
    L"再显示 30 秒的提示，然后请求 systemd-logind 执行所选的操作：关机（默认）、重启、睡眠或休眠。\n"
    L"设置保存在 $XDG_CONFIG_HOME/harlomyx/setting.ini（默认 ~/.config/harlomyx/setting.ini）。\n";

// The headless watcher (harlomyx-watch), translated like the windows' texts (Words chosen from its
// locale); %1 … %9 are filled in after translating. The action in its sentences is the action's
// ActionTexts::inSentence.
namespace watch {
inline constexpr wchar_t kUsage[] =
    L"用法：harlomyx-watch [--config 文件] [--dir 目录... | --amule-home 目录] [--all | --task 名称...]\n"
    L"         [--share 分钟] [--action poweroff|reboot|sleep|hibernate] [--warning 秒]\n"
    L"         [--latest 时:分] [--stop-client 单元] [--dry-run] [--on-done 命令...]\n"
    L"       harlomyx-watch --cancel | --help | --version\n"
    L"等待 aMule 临时文件目录中的下载全部完成，共享指定的分钟数，向所有已登录的终端发出警告，然后请求\n"
    L"systemd-logind 关机、重启、睡眠或休眠。命令行选项优先于配置文件（默认 /etc/harlomyx/watch.conf）。\n"
    L"--latest：最晚在这个时间执行所选操作，即使下载尚未完成。\n";
// Bad input: %1 the option or key, %2 the value.
inline constexpr wchar_t kUnknownOption[] = L"未知选项 %1";
inline constexpr wchar_t kMissingValue[] = L"%1 需要一个值";
inline constexpr wchar_t kBadMinutes[] = L"%1：“%2”不是有效的分钟数（0 到 100000）";
inline constexpr wchar_t kBadSeconds[] = L"%1：“%2”不是有效的秒数（0 到 3600）";
inline constexpr wchar_t kBadAction[] = L"%1：“%2”不是 poweroff、reboot、sleep、hibernate 之一";
inline constexpr wchar_t kBadBoolean[] = L"%1：“%2”不是 true 或 false";
inline constexpr wchar_t kBadCommand[] = L"%1：“%2”不是有效的命令行（引号未闭合？）";
inline constexpr wchar_t kBadUnit[] = L"%1：“%2”不是 systemd 单元名称";
inline constexpr wchar_t kBadLatestTime[] = L"%1：“%2”不是有效的时间（00:00 到 23:59）";
inline constexpr wchar_t kAllAndTask[] = L"--all 与 --task 不能同时使用";
inline constexpr wchar_t kDirAndHome[] = L"--dir 与 --amule-home 不能同时使用";
inline constexpr wchar_t kUnknownKey[] = L"%1：未知的键 %2";
inline constexpr wchar_t kBadLine[] = L"%1：不是“键=值”形式的行：%2";
inline constexpr wchar_t kConfigUnreadable[] = L"无法读取配置文件 %1";
inline constexpr wchar_t kDirAndHomeKeys[] = L"Dir 与 AmuleHome 不能同时使用，请只保留其中一个";
// The configuration file that is there but cannot be taken: %1 the file, %2 the reason.
inline constexpr wchar_t kConfigReadFailed[] = L"无法读取配置文件 %1：%2";
inline constexpr wchar_t kConfigNotAFile[] = L"配置文件 %1 不是普通文件";
inline constexpr wchar_t kConfigTooLarge[] = L"配置文件 %1 大于 %2 字节";
inline constexpr wchar_t kNoDirectory[] = L"没有下载目录：%1/.aMule/amule.conf 中没有 TempDir，请用 --dir 指定";
inline constexpr wchar_t kNotADirectory[] = L"%1 不是可读取的目录";
// What happens, one log line each.
inline constexpr wchar_t kWatching[] = L"开始监控 %2 中的 %1 个下载；完成后共享 %3 分钟，然后%4";
inline constexpr wchar_t kNoDownloads[] = L"%1 中没有可监控的下载";
inline constexpr wchar_t kTaskNotFound[] = L"%2 中没有名为 %1 的下载";
inline constexpr wchar_t kMissingAtStart[] = L"以下下载的临时文件已不存在：%1";
inline constexpr wchar_t kNotStarted[] = L"未能开始监控 %1 中的下载；不执行任何操作";
inline constexpr wchar_t kTaskFinished[] = L"已完成：%1";
inline constexpr wchar_t kTaskCancelled[] = L"已取消：%1";
inline constexpr wchar_t kTaskGone[] = L"已消失：%1";
inline constexpr wchar_t kTaskPaused[] = L"已暂停：%1";
inline constexpr wchar_t kTaskResumed[] = L"继续下载：%1";
// At the start, the watched downloads that are paused or stopped (no one to ask): %1 their names.
inline constexpr wchar_t kStartsWithPaused[] = L"以下下载已暂停或停止，仍然等待它们完成：%1";
inline constexpr wchar_t kSharing[] = L"下载已全部完成；共享 %1 分钟，然后%2";
inline constexpr wchar_t kWarning[] = L"警告：%2 秒后%1";
// Written to every terminal; the writer ends its lines as a terminal needs them (CR LF).
inline constexpr wchar_t kWallMessage[] =
    L"Harlomyx：下载已完成，本机将在 %2 秒后%1。\n取消：harlomyx-watch --cancel（或 systemctl stop harlomyx-watch）";
// When 最晚 starts the warning before the downloads are done: %1 the action, %2 seconds, %3 how many
// downloads are unfinished.
inline constexpr wchar_t kWallDeadline[] =
    L"Harlomyx：已到最晚时间，%3 个下载尚未完成，本机将在 %2 秒后%1。\n取消：harlomyx-watch --cancel（或 systemctl stop harlomyx-watch）";
inline constexpr wchar_t kActionAsked[] = L"已请求 logind %1";
inline constexpr wchar_t kActionFailed[] = L"%1失败：%2";
inline constexpr wchar_t kCancelled[] = L"已被用户 %1 取消；不执行任何操作";
inline constexpr wchar_t kCancelRefused[] = L"拒绝了用户 %1 的取消请求";
inline constexpr wchar_t kCancelSent[] = L"已取消监控";
inline constexpr wchar_t kNoWatcher[] = L"没有正在运行的 harlomyx-watch";
inline constexpr wchar_t kCancelDenied[] = L"被拒绝：只有 root 和监控程序自己的用户可以取消";
inline constexpr wchar_t kStopped[] = L"收到信号而停止；不执行任何操作";
inline constexpr wchar_t kOnDoneStarted[] = L"完成命令：运行 %1";
inline constexpr wchar_t kOnDoneOutput[] = L"完成命令：%1";
inline constexpr wchar_t kOnDoneEnded[] = L"完成命令：退出码 %1";
inline constexpr wchar_t kOnDoneFailed[] = L"完成命令：%1";
inline constexpr wchar_t kOnDoneTimedOut[] = L"完成命令：%1 秒后仍在运行，已终止";
inline constexpr wchar_t kStoppingClient[] = L"正在停止 %1，以便保存下载";
inline constexpr wchar_t kClientStopped[] = L"%1 已停止";
inline constexpr wchar_t kClientNotStopped[] = L"%1 未能停止：%2";
inline constexpr wchar_t kOnDoneStopped[] = L"完成命令：运行已结束，命令已终止";
// The status line on a terminal: %1 tasks left, %2 the finish estimate.
inline constexpr wchar_t kStatusWatching[] = L"剩余 %1 个下载，%2";
inline constexpr wchar_t kStatusSharing[] = L"共享中：剩余 %1，然后%2";
inline constexpr wchar_t kStatusWarning[] = L"%2 秒后%1（harlomyx-watch --cancel 可取消）";
inline constexpr wchar_t kInhibitReason[] = L"正在等待下载完成，然后执行所选操作";
}  // namespace watch

}  // namespace hx::text
