// setting.ini on Linux: where it is, and how it is read and written.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace hx::lnx {

// setting.ini read and written with the rules of settings/ini_text.h. A file without a byte-order mark
// is UTF-8 (bytes that are not UTF-8 go through unchanged, as in FromUtf8/ToUtf8); a UTF-8 mark or
// UTF-16LE is kept, and so is every other line and every line ending. A write goes to the file a
// symbolic link (or a chain of them) leads to, creating it and its directory when needed; it writes a
// new file beside it, with its mode (and, for root, its owner), and renames it over the old one, so a
// failed write leaves the old file as it was. A read-only file (IsReadOnlyMode) is never replaced: the
// write fails.
class LinuxProfileStore final : public ProfileStore {
 public:
  std::wstring Read(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                    const std::wstring& fallback) override;
  bool Write(const std::wstring& file, const wchar_t* section, const wchar_t* key,
             const std::wstring& value) override;
  bool AnsiCanHold(std::wstring_view text) override;  // UTF-8 holds every text: always true
};

// Whether a file of this mode and owner is read-only for the settings writer, whatever access()
// says (root may write anything): no one has the write bit, or the file is the caller's own and its
// owner's write bit is off (a "chmod u-w" or "chmod 444"). Others' files go by access() alone.
bool IsReadOnlyMode(mode_t mode, uid_t owner, uid_t caller);

// "$XDG_CONFIG_HOME/harlomyx/setting.ini"; "$HOME/.config/harlomyx/setting.ini" when
// XDG_CONFIG_HOME is unset, empty or relative (as the XDG base directory rules say).
std::wstring SettingsPathFor(const char* xdgConfigHome, const char* home);
std::wstring SettingsPathFromEnvironment();

}  // namespace hx::lnx
