// Windows implementations of the operating-system operations the program uses.
// Each function or class here is implemented in a *_win.cpp file of this folder.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_probe.h"
#include "core/part_met.h"
#include "core/task_list.h"
#include "settings/settings.h"

namespace hx::win {

// ---- files (files_win.cpp) ----

// FindFirstFileW/FindNextFileW; every file attribute included, directories reported as such.
class WinDirectorySearcher final : public DirectorySearcher {
 public:
  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override;
};

// GetFileAttributesW, one call per Probe.
class WinFileProbe final : public FileProbe {
 public:
  ProbeResult Probe(const std::wstring& path) override;
};

// The running executable's full path (GetModuleFileNameW, no length limit).
std::wstring ExecutablePath();

// How the program's starter asked for its first window to be shown (STARTUPINFO's wShowWindow, as
// WinMain's nCmdShow has it); SW_SHOWNORMAL when it said nothing.
int StartupShowCommand();

// ---- download descriptions (part_met_win.cpp) ----

// Reads a .part.met whole (CreateFileW shared for read, write and delete, so the client can go on
// rewriting it); nullopt when it is missing, unreadable or larger than `maxBytes`.
class WinPartMetSource final : public PartMetSource {
 public:
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) override;
};

// The system's ANSI code page (MultiByteToWideChar with CP_ACP).
std::optional<std::wstring> AnsiToWide(std::string_view bytes);

// ---- settings file (profile_win.cpp) ----

// GetPrivateProfileStringW / WritePrivateProfileStringW for an ANSI file (or none yet); a file the user
// saved as UTF-8 (with or without a mark) or UTF-16LE is read and rewritten in its own encoding here
// (settings/ini_text.h). AnsiCanHold uses the system's ANSI code page (WideCharToMultiByte with
// WC_NO_BEST_FIT_CHARS and the used-default-character flag).
class WinProfileStore final : public ProfileStore {
 public:
  std::wstring Read(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                    const std::wstring& fallback) override;
  bool Write(const std::wstring& file, const wchar_t* section, const wchar_t* key,
             const std::wstring& value) override;
  bool AnsiCanHold(std::wstring_view text) override;
  bool FileCanHold(const std::wstring& file, std::wstring_view text) override;
};

// ---- dialogs (dialogs_win.cpp) ----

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
  std::optional<std::wstring> ChooseFolder(HWND owner, const wchar_t* title) override;
};

// ---- tray icon (tray_win.cpp) ----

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

// ---- DPI (dpi_win.cpp) ----

// Declares the process DPI aware at run time when the manifest could not (functions newer than
// Windows 7 are looked up dynamically).
void EnableDpiAwareness();
// The DPI of the window's monitor (GetDpiForWindow when present, else the screen's LOGPIXELSY).
UINT DpiForWindow(HWND window);
// A 96-DPI length scaled to `dpi`.
inline int Scale(int length96, UINT dpi) { return MulDiv(length96, static_cast<int>(dpi), 96); }

}  // namespace hx::win
