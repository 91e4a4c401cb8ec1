// Control identifiers and window class names of the two windows. The end-to-end tests find the
// controls of the running program through these.
#pragma once

namespace hx::ui {

inline constexpr wchar_t kMainWindowClass[] = L"Harlomyx.TForm1";
inline constexpr wchar_t kWarningWindowClass[] = L"Harlomyx.TForm2";
inline constexpr wchar_t kTrayOwnerClass[] = L"Harlomyx.TrayOwner";

// TForm1
enum MainControlId : int {
  kIdGroupBox1 = 100,
  kIdLabel1,
  kIdEdit1,
  kIdBitBtn1,
  kIdLabel2,
  kIdBitBtn2,
  kIdBitBtn3,
  kIdBitBtn4,
  kIdLv1,
  kIdBtn1,
  kIdLbl1,
  kIdEdt1,
  kIdLbl2,
  kIdLbl3,
  kIdLbl4,
  kIdLbl5,  // "下载完成后："
  kIdCbb1,  // the choice of action: 关机, 重启, 睡眠, 休眠
};

// Menu commands (pm1, pm2)
enum MenuCommandId : int {
  kIdN1 = 200,  // 全部选择
  kIdN2,        // 全部不选
  kIdN3,        // 显示
  kIdN4,        // 退出
};

// Timers of TForm1 and TForm2
enum TimerId : unsigned {
  kTimerMonitor = 1,  // TForm1::Timer1
  kTimerShare = 2,    // TForm1::tmr1
  kTimerWarning = 3,  // TForm2::Timer1
  kTimerLink = 5,     // the live link's turn, while the main window can be seen (4 is taken in TForm1)
};

// TForm2 (BitBtn1 carries IDCANCEL so Esc presses it)
enum WarningControlId : int {
  kIdWarnLabel1 = 300,
  kIdWarnLabel2,
  kIdWarnLabel3,
  kIdWarnLabel4,
  kIdWarnLabel5,  // what became of the downloads: "3 个任务已完成，1 个已取消"; hidden when unknown
};

}  // namespace hx::ui
