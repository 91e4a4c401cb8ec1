// DPI awareness and scaling on Windows.
#pragma once

#include <windows.h>

namespace hx::win {

// Declares the process DPI aware at run time when the manifest could not (functions newer than
// Windows 7 are looked up dynamically).
void EnableDpiAwareness();
// The DPI of the window's monitor (GetDpiForWindow when present, else the screen's LOGPIXELSY).
UINT DpiForWindow(HWND window);
// A 96-DPI length scaled to `dpi`.
inline int Scale(int length96, UINT dpi) { return MulDiv(length96, static_cast<int>(dpi), 96); }

}  // namespace hx::win
