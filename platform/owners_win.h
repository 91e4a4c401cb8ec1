// Owners of Windows handles: each releases its handle the one right way when it goes out of scope,
// so that no code path (an early return, an exception) leaks one and nothing is released by hand.
// Most are std::unique_ptr with a deleter whose `pointer` is the handle type; an owner is empty when
// it holds nullptr.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <uxtheme.h>

#include <memory>
#include <type_traits>

namespace hx::win {

// Releases a handle with one call; a null handle is left alone.
template <typename Handle, auto Release>
struct HandleDeleter {
  using pointer = Handle;
  void operator()(Handle handle) const noexcept {
    if (handle != nullptr) Release(handle);
  }
};

template <typename Handle, auto Release>
using UniqueOwner = std::unique_ptr<std::remove_pointer_t<Handle>, HandleDeleter<Handle, Release>>;

// A font from CreateFont* (DeleteObject). Deselect it from every DC and control before it goes.
using UniqueFont = UniqueOwner<HFONT, &::DeleteObject>;

// A menu from CreateMenu / CreatePopupMenu that is not attached to a window (DestroyMenu).
using UniqueMenu = UniqueOwner<HMENU, &::DestroyMenu>;

// The theme data of a window's part from OpenThemeData (CloseThemeData).
using UniqueTheme = UniqueOwner<HTHEME, &::CloseThemeData>;

// A memory DC from CreateCompatibleDC (DeleteDC).
using UniqueMemoryDc = UniqueOwner<HDC, &::DeleteDC>;

// Memory the COM allocator handed out (CoTaskMemFree): a known folder's path, a shell item's ID
// list... Some calls want it freed even when they failed, so take it into the owner right after the
// call whatever it returned.
template <typename Pointer>
using UniqueCoTaskMem = UniqueOwner<Pointer, &::CoTaskMemFree>;

// Memory from LocalAlloc, or that a call made with it (LocalFree): FormatMessageW's buffer with
// FORMAT_MESSAGE_ALLOCATE_BUFFER...
template <typename Pointer>
using UniqueLocalMemory = UniqueOwner<Pointer, &::LocalFree>;

// An icon: DestroyIcon for one the program made or loaded without LR_SHARED; nothing for a shared
// icon (LR_SHARED, LoadIcon), which the system owns.
struct IconDeleter {
  using pointer = HICON;
  bool destroy = true;
  void operator()(HICON icon) const noexcept {
    if (destroy && icon != nullptr) ::DestroyIcon(icon);
  }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
inline UniqueIcon OwnedIcon(HICON icon) noexcept { return UniqueIcon(icon, IconDeleter{true}); }
inline UniqueIcon SharedIcon(HICON icon) noexcept { return UniqueIcon(icon, IconDeleter{false}); }

// A handle of an API that fails with INVALID_HANDLE_VALUE or nullptr (each API picks one); both
// count as no handle.
template <auto Release>
struct InvalidOrNullDeleter {
  using pointer = HANDLE;
  void operator()(HANDLE handle) const noexcept {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) Release(handle);
  }
};

// A kernel handle (CloseHandle): a file, an event, a process token...
using KernelHandleDeleter = InvalidOrNullDeleter<&::CloseHandle>;
using UniqueHandle = std::unique_ptr<void, KernelHandleDeleter>;
// The owner of what CreateFileW (or any call that fails with INVALID_HANDLE_VALUE) returned: empty
// on failure, so that `if (!owner)` tells.
inline UniqueHandle OwnedHandle(HANDLE handle) noexcept {
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// A search from FindFirstFileW / FindFirstFileExW (FindClose); empty when the search failed.
using UniqueFind = std::unique_ptr<void, InvalidOrNullDeleter<&::FindClose>>;
inline UniqueFind OwnedFind(HANDLE search) noexcept {
  return UniqueFind(search == INVALID_HANDLE_VALUE ? nullptr : search);
}

// The DC of a window (or of the screen for nullptr) from GetDC, given back with ReleaseDC.
struct WindowDcDeleter {
  using pointer = HDC;
  HWND window = nullptr;
  void operator()(HDC dc) const noexcept {
    if (dc != nullptr) ::ReleaseDC(window, dc);
  }
};
using WindowDc = std::unique_ptr<std::remove_pointer_t<HDC>, WindowDcDeleter>;
inline WindowDc GetWindowDc(HWND window) noexcept { return WindowDc(::GetDC(window), WindowDcDeleter{window}); }

// An object selected into a DC; the previous one goes back in when the selection ends. Empty when
// nothing was selected (a null object, or SelectObject failed).
struct SelectionDeleter {
  using pointer = HGDIOBJ;
  HDC dc = nullptr;
  void operator()(HGDIOBJ previous) const noexcept {
    if (previous != nullptr) ::SelectObject(dc, previous);
  }
};
using Selection = std::unique_ptr<void, SelectionDeleter>;
inline Selection SelectInto(HDC dc, HGDIOBJ object) noexcept {
  HGDIOBJ previous = dc != nullptr && object != nullptr ? ::SelectObject(dc, object) : nullptr;
  if (previous == HGDI_ERROR) previous = nullptr;
  return Selection(previous, SelectionDeleter{dc});
}

// The COM apartment of the calling thread for the owner's lifetime: CoInitializeEx, and
// CoUninitialize when (and only when) that succeeded. A thread already in another apartment model
// keeps it (RPC_E_CHANGED_MODE): COM is usable, there is just nothing to undo.
class ComApartment {
 public:
  explicit ComApartment(DWORD model = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE) noexcept
      : result_(::CoInitializeEx(nullptr, model)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }

  HRESULT Result() const noexcept { return result_; }
  // COM may be used on this thread.
  bool Usable() const noexcept { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

}  // namespace hx::win
