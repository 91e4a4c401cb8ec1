#include "ui/tray_owner_win.h"

#include <utility>

#include "core/texts.h"
#include "platform/tray_win.h"
#include "ui/control_ids.h"
#include "ui/form_win.h"
#include "ui/window_proc_win.h"

namespace hx::ui {

namespace {

UINT TaskbarCreatedMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

}  // namespace

TrayOwner::TrayOwner(Callbacks callbacks) : callbacks_(std::move(callbacks)) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!::GetClassInfoExW(instance, kTrayOwnerClass, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &InstanceWindowProc<TrayOwner, &TrayOwner::HandleMessage>;
    wc.hInstance = instance;
    wc.lpszClassName = kTrayOwnerClass;
    if (::RegisterClassExW(&wc) == 0) ThrowLastError("RegisterClassExW");
  }
  hwnd_ = ::CreateWindowExW(0, kTrayOwnerClass, text::kAppTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) ThrowLastError("CreateWindowExW");
  // Run as administrator, the shell's broadcast would be filtered out: after an Explorer restart the
  // icon (and with a hidden main window, the whole program) would be lost.
  win::AllowMessageFromLowerIntegrity(hwnd_, TaskbarCreatedMessage());
}

TrayOwner::~TrayOwner() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

bool TrayOwner::PostMenuRequest() noexcept { return ::PostMessageW(hwnd_, kMenuRequest, 0, 0) != FALSE; }

void TrayOwner::ShowMenu(HMENU menu) noexcept {
  POINT at{};
  if (!::GetCursorPos(&at)) return;
  ::SetForegroundWindow(hwnd_);  // so that the menu closes when the user clicks elsewhere
  ::TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, hwnd_, nullptr);
  ::PostMessageW(hwnd_, WM_NULL, 0, 0);
}

LRESULT TrayOwner::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY) hwnd_ = nullptr;  // destroyed from outside: the destructor has nothing left to do
  if (message == kIconMessage) {
    if (callbacks_.iconEvent) callbacks_.iconEvent(LOWORD(lParam));
    return 0;
  }
  if (message == kMenuRequest) {
    if (callbacks_.menuRequested) callbacks_.menuRequested();
    return 0;
  }
  if (message == WM_COMMAND) {
    if (callbacks_.command) callbacks_.command(LOWORD(wParam));
    return 0;
  }
  if (message != 0 && message == TaskbarCreatedMessage()) {
    if (callbacks_.taskbarCreated) callbacks_.taskbarCreated();
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace hx::ui
