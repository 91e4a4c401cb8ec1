// DPI awareness and the DPI of a window, with the functions newer than Windows 7 looked up at run time.
#include <windows.h>

#include "platform/dpi_win.h"
#include "platform/owners_win.h"

namespace hx::win {
namespace {

template <typename Function>
Function Lookup(const wchar_t* module, const char* name) {
  HMODULE handle = ::GetModuleHandleW(module);
  // Only from the system folder, never from beside the executable. A system that does not know the
  // flag (Windows 7 without its loader update) has none of the newer DLLs either.
  if (handle == nullptr) handle = ::LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (handle == nullptr) return nullptr;
  // GetProcAddress returns a generic function pointer; the caller names the real type.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

constexpr UINT kDefaultDpi = 96;

}  // namespace

void EnableDpiAwareness() {
  // Each call fails harmlessly when the manifest has already set the awareness.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (auto setContext = Lookup<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    const HANDLE perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    if (setContext(perMonitorV2)) return;
    if (::GetLastError() == ERROR_ACCESS_DENIED) return;  // already set
  }
  using SetAwareness = HRESULT(WINAPI*)(int);
  if (auto setAwareness = Lookup<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    constexpr int kPerMonitorAware = 2;
    const HRESULT result = setAwareness(kPerMonitorAware);
    if (SUCCEEDED(result) || result == E_ACCESSDENIED) return;
  }
  using SetAware = BOOL(WINAPI*)();
  if (auto setAware = Lookup<SetAware>(L"user32.dll", "SetProcessDPIAware")) setAware();
}

UINT DpiForWindow(HWND window) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = Lookup<GetDpi>(L"user32.dll", "GetDpiForWindow");
  if (getDpiForWindow != nullptr && window != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return dpi;
  }
  UINT dpi = 0;
  if (const WindowDc screen = GetWindowDc(nullptr)) {
    const int pixelsPerInch = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
    if (pixelsPerInch > 0) dpi = static_cast<UINT>(pixelsPerInch);
  }
  return dpi != 0 ? dpi : kDefaultDpi;
}

}  // namespace hx::win
