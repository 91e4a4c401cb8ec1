// setting.ini beside the executable: section [setting], keys Downloaddir, shareTime, Action, Latest,
// CloseClient, CloseClientSeconds and AllTempDirs (OnDone is only read).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/power.h"
#include "core/settings_store.h"

namespace hx {

// The private-profile functions (GetPrivateProfileStringW / WritePrivateProfileStringW on Windows).
// A file the program writes keeps the system's ANSI code page, and Write gets only text that code page
// can hold; a file the user saved as UTF-8 or UTF-16 keeps its encoding and holds any text.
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
  // Whether `file`, as it stands, stores the text exactly: a Unicode file any text, an ANSI file (or
  // none yet) what the ANSI code page holds.
  virtual bool FileCanHold(const std::wstring& file, std::wstring_view text) {
    (void)file;
    return AnsiCanHold(text);
  }
};

inline constexpr wchar_t kSettingsFileName[] = L"setting.ini";
inline constexpr wchar_t kSettingsSection[] = L"setting";
inline constexpr wchar_t kKeyDownloadDir[] = L"Downloaddir";
inline constexpr wchar_t kKeyShareTime[] = L"shareTime";
inline constexpr wchar_t kKeyAction[] = L"Action";
inline constexpr wchar_t kKeyOnDone[] = L"OnDone";
inline constexpr wchar_t kKeyLatest[] = L"Latest";
inline constexpr wchar_t kKeyCloseClient[] = L"CloseClient";
inline constexpr wchar_t kKeyCloseClientSeconds[] = L"CloseClientSeconds";
inline constexpr wchar_t kKeyAllTempDirs[] = L"AllTempDirs";

// The executable's directory (up to and including its last "\" or "/") followed by "setting.ini".
std::wstring SettingsPath(std::wstring_view executablePath);

// A value the ANSI code page cannot hold is stored in a pure-ASCII form that reads back exactly;
// values it can hold are stored as they are, so files written by earlier versions keep working.
std::wstring EncodeProfileValue(std::wstring_view value, ProfileStore& store);
// The same for one file: a Unicode file stores every value as it is.
std::wstring EncodeProfileValue(std::wstring_view value, ProfileStore& store, const std::wstring& file);
std::wstring DecodeProfileValue(std::wstring_view stored);

Settings ReadSettings(ProfileStore& store, const std::wstring& file);
// Writes Downloaddir, then shareTime, then Action, then Latest ("07:30"); without a time, Latest is
// emptied when the file holds one and left out otherwise, so a file without it keeps its lines; then
// CloseClient, CloseClientSeconds and AllTempDirs. Throws AppError "Unable to write to <file>" when a write fails
// (the keys after it are then not written).
void WriteSettings(ProfileStore& store, const std::wstring& file, const Settings& settings);

// The settings in one file through a profile store.
class ProfileSettingsStore final : public SettingsStore {
 public:
  ProfileSettingsStore(ProfileStore& profile, std::wstring file) : profile_(profile), file_(std::move(file)) {}
  Settings Read() override { return ReadSettings(profile_, file_); }
  bool Write(const Settings& settings) override;
  std::wstring Location() const override { return file_; }

 private:
  ProfileStore& profile_;
  std::wstring file_;
};

}  // namespace hx
