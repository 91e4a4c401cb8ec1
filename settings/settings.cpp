#include "settings/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "core/error.h"
#include "core/power_action.h"
#include "core/texts.h"

namespace hx {

namespace {

// Starts every value stored in the ASCII form. '*' never occurs in a Windows path, so no directory
// written by an earlier version can start with it.
constexpr std::wstring_view kUtf8Marker = L"*utf8*";

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code points of the text. With 16-bit wchar_t a surrogate pair is one code point; a lone
// surrogate stays as it is (Windows file names may hold one) and is carried through unchanged.
std::u32string CodePoints(std::wstring_view text) {
  std::u32string points;
  points.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
    if constexpr (sizeof(wchar_t) == 2) {
      if (IsHighSurrogate(c) && i + 1 < text.size()) {
        const char32_t low = static_cast<char16_t>(text[i + 1]);
        if (IsLowSurrogate(low)) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    if (c > kMaxCodePoint) c = kReplacement;
    points.push_back(c);
  }
  return points;
}

void AppendWide(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

// UTF-8 bytes of the code points (a lone surrogate gets the usual three-byte form).
std::string Utf8(std::wstring_view text) {
  std::string bytes;
  for (const char32_t c : CodePoints(text)) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

// The text of well-formed UTF-8 bytes (lone surrogates accepted, as Utf8 writes them); nullopt for
// anything else: truncated or overlong sequences, stray continuation bytes, values past U+10FFFF.
std::optional<std::wstring> FromUtf8(const std::string& bytes) {
  std::wstring text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
      minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > bytes.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > kMaxCodePoint) return std::nullopt;
    AppendWide(text, c);
    i += length;
  }
  return text;
}

bool IsKeptAsIs(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E && byte != '%'; }

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

}  // namespace

std::wstring SettingsPath(std::wstring_view executablePath) {
  const auto last = executablePath.find_last_of(L'\\');
  std::wstring path;
  if (last != std::wstring_view::npos) path = executablePath.substr(0, last + 1);
  path += kSettingsFileName;
  return path;
}

std::wstring EncodeProfileValue(std::wstring_view value, ProfileStore& store) {
  if (!value.starts_with(kUtf8Marker) && store.AnsiCanHold(value)) return std::wstring(value);

  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring stored(kUtf8Marker);
  for (const char ch : Utf8(value)) {
    const auto byte = static_cast<unsigned char>(ch);
    if (IsKeptAsIs(byte)) {
      stored += static_cast<wchar_t>(byte);
    } else {
      stored += L'%';
      stored += kHex[byte >> 4];
      stored += kHex[byte & 0x0F];
    }
  }
  return stored;
}

std::wstring DecodeProfileValue(std::wstring_view stored) {
  if (!stored.starts_with(kUtf8Marker)) return std::wstring(stored);

  const std::wstring_view encoded = stored.substr(kUtf8Marker.size());
  std::string bytes;
  bytes.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const wchar_t c = encoded[i];
    if (c == L'%') {
      if (i + 2 >= encoded.size()) return std::wstring(stored);  // cut short
      const int high = HexValue(encoded[i + 1]);
      const int low = HexValue(encoded[i + 2]);
      if (high < 0 || low < 0) return std::wstring(stored);
      bytes += static_cast<char>((high << 4) | low);
      i += 2;
    } else if (c >= 0x20 && c <= 0x7E) {
      bytes += static_cast<char>(c);
    } else {
      return std::wstring(stored);  // not something EncodeProfileValue writes
    }
  }
  std::optional<std::wstring> text = FromUtf8(bytes);
  return text ? std::move(*text) : std::wstring(stored);
}

Settings ReadSettings(ProfileStore& store, const std::wstring& file) {
  Settings settings;
  settings.downloadDir =
      DecodeProfileValue(store.Read(file, kSettingsSection, kKeyDownloadDir, std::wstring()));
  settings.shareTime = DecodeProfileValue(
      store.Read(file, kSettingsSection, kKeyShareTime, std::wstring(text::kDefaultShareMinutes)));
  settings.action = ActionFromSetting(store.Read(file, kSettingsSection, kKeyAction, std::wstring()));
  return settings;
}

void WriteSettings(ProfileStore& store, const std::wstring& file, const Settings& settings) {
  const auto write = [&](const wchar_t* key, const std::wstring& value) {
    if (!store.Write(file, kSettingsSection, key, EncodeProfileValue(value, store))) {
      throw AppError(text::kUnableToWrite + file);
    }
  };
  write(kKeyDownloadDir, settings.downloadDir);
  write(kKeyShareTime, settings.shareTime);
  write(kKeyAction, ActionSettingValue(settings.action));
}

}  // namespace hx
