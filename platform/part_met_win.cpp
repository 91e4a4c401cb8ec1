// Reading the download client's .part.met files, and the system's ANSI code page.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owners_win.h"
#include "platform/part_met_win.h"

namespace hx::win {

std::optional<std::vector<std::uint8_t>> WinPartMetSource::Read(const std::wstring& path, std::size_t maxBytes) {
  if (path.find(L'\0') != std::wstring::npos) return std::nullopt;
  // Shared for reading, writing and deleting: the client may rewrite or replace the file at any
  // moment, and must never find it held by us.
  const UniqueHandle file = OwnedHandle(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return std::nullopt;  // missing, a directory, refused...
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    const DWORD want = static_cast<DWORD>(bytes.size() - done);
    if (!::ReadFile(file.get(), bytes.data() + done, want, &read, nullptr)) return std::nullopt;
    if (read == 0) break;  // the file got shorter while we read: the parser will find it cut short
    done += read;
  }
  bytes.resize(done);
  return bytes;
}

std::optional<std::wstring> AnsiToWide(std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  if (bytes.size() > 0x7FFFFFFF) return std::nullopt;
  const int length = static_cast<int>(bytes.size());
  const int chars = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  if (chars <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(chars), L'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), chars) != chars) return std::nullopt;
  return text;
}

}  // namespace hx::win
