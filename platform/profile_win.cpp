// setting.ini through the private-profile functions.
#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

#include "platform/win_services.h"

namespace hx::win {

std::wstring WinProfileStore::Read(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                                   const std::wstring& fallback) {
  // A value longer than the buffer comes back cut to size - 1 characters: try again with more room.
  // The cap only guards against a file that keeps growing while it is read.
  constexpr DWORD kMaxSize = 1u << 24;
  for (DWORD size = 256;; size *= 2) {
    std::wstring value(size, L'\0');
    const DWORD length =
        ::GetPrivateProfileStringW(section, key, fallback.c_str(), value.data(), size, file.c_str());
    if (length + 1 < size || size >= kMaxSize) {
      value.resize(length < size ? length : size - 1);
      return value;
    }
  }
}

bool WinProfileStore::Write(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                            const std::wstring& value) {
  return ::WritePrivateProfileStringW(section, key, value.c_str(), file.c_str()) != FALSE;
}

bool WinProfileStore::AnsiCanHold(std::wstring_view text) {
  if (text.empty()) return true;
  // With UTF-8 as the ANSI code page every character fits (and the used-default flag must not be
  // asked for).
  if (::GetACP() == CP_UTF8) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX / 4)) return false;
  const int length = static_cast<int>(text.size());
  const int needed = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0,
                                           nullptr, nullptr);
  if (needed <= 0) return false;
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  BOOL usedDefault = FALSE;
  const int written = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, bytes.data(),
                                            needed, nullptr, &usedDefault);
  return written > 0 && !usedDefault;
}

}  // namespace hx::win
