// setting.ini: through the private-profile functions while it is in the ANSI code page (as the
// program writes it), read and written here when the user saved it as UTF-8 or UTF-16.
#include <windows.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owners_win.h"
#include "platform/profile_win.h"
#include "settings/ini_text.h"

namespace hx::win {
namespace {

// Far more than any setting.ini; a larger file is left to the profile functions.
constexpr LONGLONG kMaxOwnFileBytes = 1 << 20;

// The whole file; nullopt when it cannot be read (missing, locked, too large).
std::optional<std::string> FileBytes(const std::wstring& file) {
  const UniqueHandle handle =
      OwnedHandle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return std::nullopt;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle.get(), &size) || size.QuadPart > kMaxOwnFileBytes) return std::nullopt;
  std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!content.empty() &&
      !(::ReadFile(handle.get(), content.data(), static_cast<DWORD>(content.size()), &read, nullptr) &&
        read == content.size())) {
    return std::nullopt;
  }
  return content;
}

// The file's bytes and encoding when the user saved it as Unicode; nullopt for an ANSI file or none.
struct UnicodeFile {
  IniEncoding encoding;
  std::wstring text;
};
std::optional<UnicodeFile> ReadUnicodeFile(const std::wstring& file) {
  const std::optional<std::string> bytes = FileBytes(file);
  if (!bytes) return std::nullopt;
  const IniEncoding encoding = DetectIniEncoding(*bytes);
  if (encoding == IniEncoding::Ansi) return std::nullopt;
  return UnicodeFile{encoding, DecodeIniText(*bytes, encoding)};
}

// Replaces the file's content: written beside it first, then moved over it, so that a failure never
// leaves a half-written setting.ini behind.
bool ReplaceFileContent(const std::wstring& file, const std::string& bytes) {
  const std::wstring fresh = file + L".new";
  UniqueHandle handle =
      OwnedHandle(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && ::FlushFileBuffers(handle.get());
  handle.reset();  // closed before the move
  if (ok && ::MoveFileExW(fresh.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  ::DeleteFileW(fresh.c_str());
  return false;
}

}  // namespace

std::wstring WinProfileStore::Read(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                                   const std::wstring& fallback) {
  if (const std::optional<UnicodeFile> unicode = ReadUnicodeFile(file)) {
    std::optional<std::wstring> value = IniValue(unicode->text, section, key);
    return value ? std::move(*value) : fallback;
  }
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
  if (const std::optional<UnicodeFile> unicode = ReadUnicodeFile(file)) {
    // Back in the file's own encoding, every other line as it was.
    return ReplaceFileContent(file, EncodeIniText(IniWithValue(unicode->text, section, key, value), unicode->encoding));
  }
  return ::WritePrivateProfileStringW(section, key, value.c_str(), file.c_str()) != FALSE;
}

bool WinProfileStore::FileCanHold(const std::wstring& file, std::wstring_view text) {
  return ReadUnicodeFile(file).has_value() || AnsiCanHold(text);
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
