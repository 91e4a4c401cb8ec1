#include "ui/tray_owner_win.h"

#include <utility>

#include "core/texts.h"
#include "platform/tray_win.h"
#include "ui/control_ids.h"
#include "ui/form_win.h"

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
    wc.lpfnWndProc = &TrayOwner::WindowProc;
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

LRESULT CALLBACK TrayOwner::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TrayOwner* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<TrayOwner*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<TrayOwner*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (self != nullptr) self->hwnd_ = nullptr;
  }
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    return self->HandleMessage(hwnd, message, wParam, lParam);
  } catch (...) {
    // The callbacks show their own errors; nothing may unwind through the system's frames.
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT TrayOwner::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
