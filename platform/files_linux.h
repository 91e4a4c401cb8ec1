// The file system on Linux: listing, probing, reading a file whole, and where aMule keeps its
// downloads.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/ec_client.h"
#include "core/file_probe.h"
#include "core/task_list.h"

namespace hx::lnx {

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

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);
bool IsDirectory(const std::wstring& path);

// The directory aMule users most likely want on first use: TempDir of ~/.aMule/amule.conf when the
// file names one, else ~/.aMule/Temp when it exists; empty when neither. Ends in "/".
std::wstring ProposedAmuleDirectory(const char* home);

// The link to aMule's External Connections as ~/.aMule/amule.conf sets it (read anew at each call);
// nullopt when they are off, or the file is missing, unreadable or implausibly large.
std::optional<ec::LinkSettings> AmuleLinkSettings(const char* home);

}  // namespace hx::lnx
