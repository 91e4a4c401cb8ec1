// The notification-area icon on Windows.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <utility>

namespace hx::win {

// A notification-area icon owned by a hidden top-level window.
class TrayIcon {
 public:
  // The shell call (Shell_NotifyIconW), replaceable so that tests can see what the icon asks for.
  using ShellNotify = std::function<BOOL(DWORD message, NOTIFYICONDATAW& data)>;

  TrayIcon();
  explicit TrayIcon(ShellNotify notify) : notify_(std::move(notify)) {}
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();  // removes the icon

  // NIM_ADD (then NIM_SETVERSION 4) with the icon, the tooltip and the callback message. The tooltip
  // is asked for explicitly (NIF_SHOWTIP): version 4 shows none otherwise.
  bool Add(HWND owner, UINT id, UINT callbackMessage, HICON icon, const wchar_t* tooltip);
  // Adds the icon again after the shell's taskbar was re-created ("TaskbarCreated").
  bool Readd();
  // Balloon with title and text, no icon of its own, shown for the default time.
  bool ShowBalloon(const wchar_t* title, const std::wstring& text);
  // The tip shown over the icon (cut to what the shell holds); asked of the shell only when it changes.
  bool SetTooltip(const std::wstring& tooltip);
  void Remove();
  bool Visible() const noexcept { return added_; }

 private:
  bool AddToShell();

  ShellNotify notify_;
  HWND owner_ = nullptr;
  UINT id_ = 0;
  UINT callbackMessage_ = 0;
  HICON icon_ = nullptr;
  std::wstring tooltip_;
  bool added_ = false;
};

// Lets `message` reach `window` from processes of lower integrity (ChangeWindowMessageFilterEx, looked
// up at run time). Run as administrator, the program would otherwise never hear the shell's
// "TaskbarCreated" after Explorer restarts, and its icon would be lost. False when the system has no
// such filter or refused.
bool AllowMessageFromLowerIntegrity(HWND window, UINT message);

}  // namespace hx::win
