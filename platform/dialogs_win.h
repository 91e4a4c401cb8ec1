// The program's modal boxes on Windows.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace hx::win {

// The program's modal boxes. The windows take them through this interface so that tests can answer
// them without a person.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Information dialog: the text, one OK button, captioned with the application title.
  virtual void Information(HWND owner, const std::wstring& text) = 0;
  // Default error display: the error icon, ErrorDisplayText(message), the application title.
  virtual void Error(HWND owner, std::wstring_view message) = 0;
  // Yes/No question without icon; true for Yes.
  virtual bool AskYesNo(HWND owner, const wchar_t* text, const wchar_t* caption) = 0;
  // The same with No as the default button (Enter answers No).
  virtual bool AskYesNoDefaultNo(HWND owner, const wchar_t* text, const wchar_t* caption) {
    return AskYesNo(owner, text, caption);
  }
  // Shell folder browser: the title, whole namespace, new dialog style, file-system folders only,
  // no new-folder button. The chosen path (without final separator except for a drive root), or
  // nullopt when the user cancelled.
  virtual std::optional<std::wstring> ChooseFolder(HWND owner, const wchar_t* title) = 0;
};

// MessageBoxW and SHBrowseForFolderW/SHGetPathFromIDListW (on a thread that holds a ComApartment, owners_win.h).
class WinDialogs final : public Dialogs {
 public:
  void Information(HWND owner, const std::wstring& text) override;
  void Error(HWND owner, std::wstring_view message) override;
  bool AskYesNo(HWND owner, const wchar_t* text, const wchar_t* caption) override;
  bool AskYesNoDefaultNo(HWND owner, const wchar_t* text, const wchar_t* caption) override;
  std::optional<std::wstring> ChooseFolder(HWND owner, const wchar_t* title) override;
};

}  // namespace hx::win
