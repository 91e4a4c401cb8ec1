// The file system on Linux: listing, probing, reading a file whole, and where aMule keeps its
// downloads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/ec_client.h"
#include "core/file_probe.h"
#include "core/storage_identity.h"
#include "core/task_list.h"

namespace hx::lnx {

// opendir/readdir. The mask is "<directory>/<pattern>" with the shell-style pattern of the last
// component (normally "*.part"); a mask without "/" searches the current directory.
// Names differ in case as they do in the file system: case counts.
class LinuxDirectorySearcher final : public DirectorySearcher {
 public:
  // A folder that opendir refuses is unreadable; one that opens holds what it holds.
  std::unique_ptr<DirectorySearch> OpenTelling(const std::wstring& mask, bool& unreadable) override;
  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override;
  bool CaseSensitive() const noexcept override { return true; }
};

// stat: File, Directory, NotFound (ENOENT) or Unreachable (any other error, and a symbolic link
// whose target has gone: the drive it pointed to may only be unmounted).
class LinuxFileProbe final : public FileProbe {
 public:
  ProbeResult Probe(const std::wstring& path) override;
};

// The folder's device and the ID of the mount it belongs to (statx). Where the kernel gives no mount
// ID, the mount is found in /proc/self/mountinfo: the deepest mount point holding the folder on the
// same device, numbered by its mount ID there.
class LinuxStorageProbe final : public StorageProbe {
 public:
  std::optional<StorageIdentity> Identify(const std::wstring& folder) override;
};

// The mount ID of the mount, in a /proc/self/mountinfo text, whose mount point is the deepest one
// holding `path` (absolute, without "." or ".." or links) among the mounts of the device; none when
// no line fits. Mount points are written with "\ooo" escapes, as the kernel writes them.
std::optional<std::uint64_t> MountIdFromMountInfo(const std::string& mountInfo, const std::string& path,
                                                  unsigned deviceMajor, unsigned deviceMinor);

// The whole of a regular file of at most `maxBytes`, or nullopt when it cannot be read, is larger,
// or is no regular file (a device or a FIFO in its place neither fills the memory nor blocks).
inline constexpr std::size_t kReadFileMaxBytes = 16 * 1024 * 1024;
std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes = kReadFileMaxBytes);
bool IsDirectory(const std::wstring& path);

// The directory aMule users most likely want on first use: TempDir of ~/.aMule/amule.conf when the
// file names one, else ~/.aMule/Temp when it exists; empty when neither. Ends in "/".
std::wstring ProposedAmuleDirectory(const char* home);

// The link to aMule's External Connections as ~/.aMule/amule.conf sets it (read anew at each call);
// nullopt when they are off, or the file is missing, unreadable or implausibly large.
std::optional<ec::LinkSettings> AmuleLinkSettings(const char* home);

}  // namespace hx::lnx
