// Control identifiers and window class names of the two windows. The end-to-end tests find the
// controls of the running program through these.
#pragma once

namespace hx::ui {

inline constexpr wchar_t kMainWindowClass[] = L"Harlomyx.TForm1";
inline constexpr wchar_t kWarningWindowClass[] = L"Harlomyx.TForm2";
inline constexpr wchar_t kTrayOwnerClass[] = L"Harlomyx.TrayOwner";

// The main window
enum MainControlId : int {
  kIdMainGroup = 100,   // the group box around the folder, the list and the minutes
  kIdFolderPrompt,      // the label above the folder box
  kIdFolderEdit,        // the client's temporary folder
  kIdBrowseButton,      // 浏览
  kIdTasksPrompt,       // the label above the list
  kIdRefreshButton,     // 刷新当前任务
  kIdStartStopButton,   // 开始监控 / 停止监控
  kIdExitButton,        // 退出
  kIdTaskList,          // the downloads, ticked or not
  kIdHideButton,        // 最小化
  kIdShareBeforeLabel,  // the words before the minutes
  kIdMinutesEdit,       // the sharing minutes
  kIdShareAfterLabel,   // the words after the minutes: "分钟后关机", "分钟后睡眠", ...
  kIdStatusLabel,       // the status: the ticks of watching, the sharing countdown
  kIdContactLabel,      // the line at the bottom
  kIdActionLabel,       // "下载完成后："
  kIdActionChoice,      // the choice of action: 关机, 重启, 睡眠, 休眠
  kIdLatestLabel,       // "最晚", before the time
  kIdLatestPicker,      // 最晚's time, its check box ticked when set: a date-time picker ("HH:mm")
  kIdLatestAfterLabel,  // after the time: "关机（即使下载未完成）", the verb the chosen action's
  kIdCloseClientCheck,  // "关机前先关闭电驴（保存下载进度）"
  kIdAllTempDirsCheck,  // "同时监控电驴的其他临时目录（N 个）", shown only when the client has others
};

// Menu commands: the list's menu and the tray icon's menu
enum MenuCommandId : int {
  kIdMenuTickAll = 200,  // 全部选择
  kIdMenuUntickAll,      // 全部不选
  kIdMenuShow,           // 显示
  kIdMenuExit,           // 退出
};

// Timers of the main window and the warning window
enum TimerId : unsigned {
  kTimerMonitor = 1,  // the main window's look at the ticked files, once a second while watching
  kTimerShare = 2,    // the main window's sharing countdown, once a second while sharing
  kTimerWarning = 3,  // the warning window's countdown
  kTimerLink = 5,     // the live link's turn, while the main window can be seen
};

// The warning window (its cancel button carries IDCANCEL so Esc presses it)
enum WarningControlId : int {
  kIdWarningText = 300,     // what is about to happen
  kIdWarningTimeLeftLabel,  // the words before the seconds
  kIdWarningSeconds,        // the seconds left
  kIdWarningSecondsUnit,    // the words after the seconds
  kIdWarningOutcome,  // what became of the downloads: "3 个任务已完成，1 个已取消"; hidden when unknown
  kIdWarningDeadline,     // 最晚 started it: "已到最晚时间，3 个下载尚未完成"; hidden otherwise
  kIdWarningClientClose,  // the client's close at "0": "正在关闭电驴…" and after; hidden before
};

}  // namespace hx::ui
