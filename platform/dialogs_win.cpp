// Message boxes and the shell's folder browser.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/texts.h"
#include "platform/dialogs_win.h"
#include "platform/owners_win.h"

namespace hx::win {
namespace {

// The file-system path of a shell item; nullopt for an item without one.
std::optional<std::wstring> PathOfItem(PCIDLIST_ABSOLUTE item) {
  // Long paths first (Vista and later), then the classic MAX_PATH form.
  std::wstring path(32768, L'\0');
  if (::SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) {
    path.resize(std::wstring::traits_type::length(path.c_str()));
    return path;
  }
  wchar_t shortPath[MAX_PATH] = {};
  if (::SHGetPathFromIDListW(item, shortPath) && shortPath[0] != L'\0') return std::wstring(shortPath);
  return std::nullopt;
}

}  // namespace

void WinDialogs::Information(HWND owner, const std::wstring& text) {
  // The information box carries no icon.
  ::MessageBoxW(owner, text.c_str(), text::kAppTitle, MB_OK);
}

void WinDialogs::Error(HWND owner, std::wstring_view message) {
  const std::wstring shown = ErrorDisplayText(message);
  ::MessageBoxW(owner, shown.c_str(), text::kAppTitle, MB_OK | MB_ICONERROR);
}

bool WinDialogs::AskYesNo(HWND owner, const wchar_t* text, const wchar_t* caption) {
  return ::MessageBoxW(owner, text, caption, MB_YESNO) == IDYES;
}

bool WinDialogs::AskYesNoDefaultNo(HWND owner, const wchar_t* text, const wchar_t* caption) {
  return ::MessageBoxW(owner, text, caption, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

std::optional<std::wstring> WinDialogs::ChooseFolder(HWND owner, const wchar_t* title) {
  wchar_t displayName[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;  // the whole shell namespace
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;

  const UniqueCoTaskMem<PIDLIST_ABSOLUTE> item(::SHBrowseForFolderW(&info));
  if (!item) return std::nullopt;
  return PathOfItem(item.get());
}

}  // namespace hx::win
