// The window procedure of a window that belongs to an object: the object comes in as
// CreateWindowExW's last argument, rides in GWLP_USERDATA from WM_NCCREATE to WM_NCDESTROY, and gets
// every message in between (WM_NCDESTROY included) through one member function.
#pragma once

#include <windows.h>

namespace hx::ui {

template <typename Owner, LRESULT (Owner::*Handle)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK InstanceWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Owner* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<Owner*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Owner*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (message == WM_NCDESTROY) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  // Messages before WM_NCCREATE (WM_GETMINMAXINFO) and after WM_NCDESTROY have no object.
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    return (self->*Handle)(hwnd, message, wParam, lParam);
  } catch (...) {
    // Handlers show their own errors; nothing may unwind through the system's frames.
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace hx::ui
