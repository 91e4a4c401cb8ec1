// The notification-area icon and its balloons.
//
// For the owner window's procedure: the icon uses NOTIFYICON_VERSION_4, so the callback message
// arrives with the event in LOWORD(lParam) (WM_CONTEXTMENU, WM_RBUTTONUP, WM_LBUTTONUP, NIN_SELECT...),
// the icon id in HIWORD(lParam) and the anchor point in wParam: read it with GET_X_LPARAM(wParam) and
// GET_Y_LPARAM(wParam), never LOWORD/HIWORD (coordinates are negative on a monitor left of or above
// the primary one).
#include <windows.h>
#include <shellapi.h>
#include <wchar.h>

#include <string>

#include "platform/tray_win.h"

namespace hx::win {
namespace {

NOTIFYICONDATAW IconData(HWND owner, UINT id) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = owner;
  nid.uID = id;
  return nid;
}

// With version 4 the shell shows the standard tooltip only when asked for it, on every add and modify.
constexpr UINT kShowTip = NIF_SHOWTIP;

}  // namespace

TrayIcon::TrayIcon() : notify_([](DWORD message, NOTIFYICONDATAW& data) { return ::Shell_NotifyIconW(message, &data); }) {}

TrayIcon::~TrayIcon() { Remove(); }

// NIM_ADD, then the version 4 behaviour (callback layout described above).
bool TrayIcon::AddToShell() {
  NOTIFYICONDATAW nid = IconData(owner_, id_);
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | kShowTip;
  nid.uCallbackMessage = callbackMessage_;
  nid.hIcon = icon_;
  wcsncpy_s(nid.szTip, tooltip_.c_str(), _TRUNCATE);
  if (!notify_(NIM_ADD, nid)) return false;
  nid.uVersion = NOTIFYICON_VERSION_4;
  notify_(NIM_SETVERSION, nid);  // an older shell keeps the classic messages (and shows the tip anyway)
  return true;
}

bool TrayIcon::Add(HWND owner, UINT id, UINT callbackMessage, HICON icon, const wchar_t* tooltip) {
  Remove();
  owner_ = owner;
  id_ = id;
  callbackMessage_ = callbackMessage;
  icon_ = icon;
  tooltip_ = tooltip != nullptr ? tooltip : L"";
  // The icon counts as shown even when the shell is not there yet (Explorer still starting): it is
  // then added when the taskbar announces itself (Readd).
  added_ = true;
  return AddToShell();
}

bool TrayIcon::Readd() {
  if (!added_) return false;
  return AddToShell();
}

bool TrayIcon::ShowBalloon(const wchar_t* title, const std::wstring& text) {
  if (!added_) return false;
  NOTIFYICONDATAW nid = IconData(owner_, id_);
  nid.uFlags = NIF_INFO | kShowTip;
  wcsncpy_s(nid.szInfoTitle, title != nullptr ? title : L"", _TRUNCATE);
  wcsncpy_s(nid.szInfo, text.c_str(), _TRUNCATE);
  nid.dwInfoFlags = NIIF_NONE;  // no icon of its own; shown for the system's default time
  return notify_(NIM_MODIFY, nid) != FALSE;
}

bool TrayIcon::SetTooltip(const std::wstring& tooltip) {
  if (tooltip == tooltip_) return true;
  tooltip_ = tooltip;  // kept for a Readd, should the shell be away now
  if (!added_) return false;
  NOTIFYICONDATAW nid = IconData(owner_, id_);
  nid.uFlags = NIF_TIP | kShowTip;
  wcsncpy_s(nid.szTip, tooltip_.c_str(), _TRUNCATE);
  return notify_(NIM_MODIFY, nid) != FALSE;
}

void TrayIcon::Remove() {
  if (!added_) return;
  NOTIFYICONDATAW nid = IconData(owner_, id_);
  notify_(NIM_DELETE, nid);
  added_ = false;
}

bool AllowMessageFromLowerIntegrity(HWND window, UINT message) {
  // Windows 7 has the function; looked up all the same, so that a system without it still starts.
  using Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  static const auto filter = reinterpret_cast<Filter>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx")));
  return filter != nullptr && filter(window, message, MSGFLT_ALLOW, nullptr) != FALSE;
}

}  // namespace hx::win
