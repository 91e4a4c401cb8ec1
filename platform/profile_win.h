// setting.ini on Windows, through the profile functions or in its own encoding.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace hx::win {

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

}  // namespace hx::win
