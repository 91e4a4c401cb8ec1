// setting.ini beside the executable: section [setting], keys Downloaddir, shareTime and Action.
#pragma once

#include <string>
#include <string_view>

#include "core/power.h"

namespace hx {

struct Settings {
  std::wstring downloadDir;       // Downloaddir, default ""
  std::wstring shareTime = L"30"; // shareTime, default "30"
  PowerAction action = PowerAction::PowerOff;  // Action, default (and for any unknown value) poweroff
};

// The private-profile functions (GetPrivateProfileStringW / WritePrivateProfileStringW on Windows).
// The file keeps the system's ANSI code page; Write gets only text that code page can hold.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  // The stored value, or `fallback` when the file, section or key is missing. Never creates the file.
  virtual std::wstring Read(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                            const std::wstring& fallback) = 0;
  // Writes one key, keeping every other line of the file; false when the file cannot be written.
  virtual bool Write(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                     const std::wstring& value) = 0;
  // Whether the system's ANSI code page holds every character of the text exactly.
  virtual bool AnsiCanHold(std::wstring_view text) = 0;
};

inline constexpr wchar_t kSettingsFileName[] = L"setting.ini";
inline constexpr wchar_t kSettingsSection[] = L"setting";
inline constexpr wchar_t kKeyDownloadDir[] = L"Downloaddir";
inline constexpr wchar_t kKeyShareTime[] = L"shareTime";
inline constexpr wchar_t kKeyAction[] = L"Action";

// The executable's directory (up to and including its last "\") followed by "setting.ini".
std::wstring SettingsPath(std::wstring_view executablePath);

// A value the ANSI code page cannot hold is stored in a pure-ASCII form that reads back exactly;
// values it can hold are stored as they are, so files written by earlier versions keep working.
std::wstring EncodeProfileValue(std::wstring_view value, ProfileStore& store);
std::wstring DecodeProfileValue(std::wstring_view stored);

Settings ReadSettings(ProfileStore& store, const std::wstring& file);
// Writes Downloaddir, then shareTime, then Action. Throws AppError "Unable to write to <file>" when a write fails
// (the keys after it are then not written).
void WriteSettings(ProfileStore& store, const std::wstring& file, const Settings& settings);

}  // namespace hx
