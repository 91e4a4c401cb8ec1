// Linux operations behind the core's interfaces: directory search, file probe, the settings file
// under $XDG_CONFIG_HOME, and the text conversions between the core's wide strings and the bytes
// of Linux paths and files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_probe.h"
#include "core/part_met.h"
#include "core/task_list.h"
#include "settings/settings.h"

namespace hx::lnx {

// UTF-8 bytes to text. Bytes that are not well-formed UTF-8 become U+DC80..U+DCFF, one per byte,
// so that any file name a directory returns comes back to the same bytes in ToUtf8.
std::wstring FromUtf8(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);

// opendir/readdir. The mask is "<directory>/<pattern>" with the shell-style pattern of the last
// component (normally "*.part"); a mask without "/" searches the current directory.
class LinuxDirectorySearcher final : public DirectorySearcher {
 public:
  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override;
};

// stat: File, Directory, NotFound (ENOENT) or Unreachable (any other error).
class LinuxFileProbe final : public FileProbe {
 public:
  ProbeResult Probe(const std::wstring& path) override;
};

// Reads a download's .part.met whole; nullopt when it is missing, not a regular file, unreadable or
// larger than `maxBytes` (checked before anything is read).
class LinuxPartMetSource final : public PartMetSource {
 public:
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) override;
};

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

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);
bool IsDirectory(const std::wstring& path);

// The directory aMule users most likely want on first use: TempDir of ~/.aMule/amule.conf when the
// file names one, else ~/.aMule/Temp when it exists; empty when neither. Ends in "/".
std::wstring ProposedAmuleDirectory(const char* home);

}  // namespace hx::lnx

namespace hx::lnx {

// Keeps the computer from sleeping while the program watches, shares or counts down.
class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  virtual void SetHeld(bool held) = 0;
};

}  // namespace hx::lnx
