#include "settings/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "core/error.h"
#include "core/power_action.h"
#include "core/texts.h"
#include "settings/ini_text.h"

namespace hx {

namespace {

// Starts every value stored in the ASCII form. '*' never occurs in a Windows path, so no directory
// written by an earlier version can start with it.
constexpr std::wstring_view kUtf8Marker = L"*utf8*";

// "%" is left out because it starts an escape; kept as it is, it would be misread by
// DecodeProfileValue.
bool IsKeptAsIs(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E && byte != '%'; }

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// CloseClientSeconds: a plain decimal number of seconds in range, or the default.
// A decimal from 1 to kMaxCloseClientSeconds; nothing for anything else.
std::optional<int> CloseClientSecondsFromText(std::wstring_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int seconds = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    seconds = seconds * 10 + (c - L'0');
  }
  if (seconds < 1 || seconds > kMaxCloseClientSeconds) return std::nullopt;
  return seconds;
}

}  // namespace

std::wstring SettingsPath(std::wstring_view executablePath) {
  const auto last = executablePath.find_last_of(L"\\/");
  std::wstring path;
  // The separator is kept. A path without one leaves the bare file name, which is relative to the
  // current directory.
  if (last != std::wstring_view::npos) path = executablePath.substr(0, last + 1);
  path += kSettingsFileName;
  return path;
}

namespace {

std::wstring EncodeUnlessHeld(std::wstring_view value, bool held) {
  // A value that itself begins with the marker is escaped even when the file could hold it, or
  // reading would take it for encoded text.
  if (!value.starts_with(kUtf8Marker) && held) return std::wstring(value);

  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring stored(kUtf8Marker);
  for (const char ch : Utf8Bytes(value)) {
    const auto byte = static_cast<unsigned char>(ch);
    if (IsKeptAsIs(byte)) {
      stored += static_cast<wchar_t>(byte);
    } else {
      // One escape per UTF-8 byte, high digit first: U+00E9 is C3 A9 and is stored as
      // "*utf8*%C3%A9".
      stored += L'%';
      stored += kHex[byte >> 4];
      stored += kHex[byte & 0x0F];
    }
  }
  return stored;
}

}  // namespace

std::wstring EncodeProfileValue(std::wstring_view value, ProfileStore& store) {
  return EncodeUnlessHeld(value, store.AnsiCanHold(value));
}

std::wstring EncodeProfileValue(std::wstring_view value, ProfileStore& store, const std::wstring& file) {
  return EncodeUnlessHeld(value, store.FileCanHold(file, value));
}

// Decoding is all or nothing: a bad escape, a character outside printable ASCII or bytes that are
// not well-formed UTF-8 return the stored text whole, marker included.
std::wstring DecodeProfileValue(std::wstring_view stored) {
  if (!stored.starts_with(kUtf8Marker)) return std::wstring(stored);

  const std::wstring_view encoded = stored.substr(kUtf8Marker.size());
  std::string bytes;
  bytes.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const wchar_t c = encoded[i];
    if (c == L'%') {
      // Both digits must be there: "%41" passes with i + 2 = 2 below its size 3, "%4" does not.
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
  std::optional<std::wstring> text = TextOfUtf8(bytes);
  return text ? std::move(*text) : std::wstring(stored);
}

Settings ReadSettings(ProfileStore& store, const std::wstring& file) {
  Settings settings;
  settings.downloadDir =
      DecodeProfileValue(store.Read(file, kSettingsSection, kKeyDownloadDir, std::wstring()));
  settings.shareTime = DecodeProfileValue(
      store.Read(file, kSettingsSection, kKeyShareTime, std::wstring(text::kDefaultShareMinutes)));
  settings.action = ActionFromSetting(store.Read(file, kSettingsSection, kKeyAction, std::wstring()));
  settings.onDone = DecodeProfileValue(store.Read(file, kSettingsSection, kKeyOnDone, std::wstring()));
  const std::wstring latest = DecodeProfileValue(store.Read(file, kSettingsSection, kKeyLatest, std::wstring()));
  settings.latest = ClockTimeFromText(latest);
  if (!latest.empty() && !settings.latest) settings.latestRejected = latest;
  // Only a plain 0 turns the close off: the default keeps the downloads safe.
  const std::wstring close = DecodeProfileValue(store.Read(file, kSettingsSection, kKeyCloseClient, std::wstring()));
  settings.closeClient = close != L"0";
  if (!close.empty() && close != L"0" && close != L"1") settings.closeClientRejected = close;
  const std::wstring seconds = DecodeProfileValue(store.Read(file, kSettingsSection, kKeyCloseClientSeconds, std::wstring()));
  const std::optional<int> bound = CloseClientSecondsFromText(seconds);
  settings.closeClientSeconds = bound.value_or(kDefaultCloseClientSeconds);
  if (!seconds.empty() && !bound) settings.closeClientSecondsRejected = seconds;
  // Only a plain 0 keeps to the one folder: the default waits for every download of the client.
  const std::wstring all = DecodeProfileValue(store.Read(file, kSettingsSection, kKeyAllTempDirs, std::wstring()));
  settings.allTempDirs = all != L"0";
  if (!all.empty() && all != L"0" && all != L"1") settings.allTempDirsRejected = all;
  return settings;
}

void WriteSettings(ProfileStore& store, const std::wstring& file, const Settings& settings) {
  const auto write = [&](const wchar_t* key, const std::wstring& value) {
    if (!store.Write(file, kSettingsSection, key, EncodeProfileValue(value, store, file))) {
      throw AppError(text::kUnableToWrite + file);
    }
  };
  write(kKeyDownloadDir, settings.downloadDir);
  write(kKeyShareTime, settings.shareTime);
  write(kKeyAction, ActionSettingValue(settings.action));
  if (settings.latest) {
    write(kKeyLatest, ClockTimeText(*settings.latest));
  } else if (!settings.latestRejected.empty()) {
    write(kKeyLatest, settings.latestRejected);
  } else if (!store.Read(file, kSettingsSection, kKeyLatest, std::wstring()).empty()) {
    write(kKeyLatest, std::wstring());
  }
  write(kKeyCloseClient, !settings.closeClientRejected.empty() ? settings.closeClientRejected
                         : settings.closeClient                ? L"1"
                                                               : L"0");
  write(kKeyCloseClientSeconds, !settings.closeClientSecondsRejected.empty()
                                    ? settings.closeClientSecondsRejected
                                    : std::to_wstring(settings.closeClientSeconds));
  write(kKeyAllTempDirs, !settings.allTempDirsRejected.empty() ? settings.allTempDirsRejected
                         : settings.allTempDirs                ? L"1"
                                                               : L"0");
}

// Only AppError becomes false; other exceptions pass through. After false, some keys may already
// hold their new values.
bool ProfileSettingsStore::Write(const Settings& settings) {
  try {
    WriteSettings(profile_, file_, settings);
    return true;
  } catch (const AppError&) {
    return false;
  }
}

}  // namespace hx
