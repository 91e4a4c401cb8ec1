// The file system and the running program on Windows: listing, probing, the executable's path and
// how its first window is to be shown.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/file_probe.h"
#include "core/storage_identity.h"
#include "core/task_list.h"

namespace hx::win {

// FindFirstFileW/FindNextFileW; every file attribute included, directories reported as such, each
// entry with its size and last write time.
class WinDirectorySearcher final : public DirectorySearcher {
 public:
  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override;
  // Only "no file matches" (ERROR_FILE_NOT_FOUND) is a folder that was read.
  std::unique_ptr<DirectorySearch> OpenTelling(const std::wstring& mask, bool& unreadable) override;
};

// GetFileAttributesW, one call per Probe; for a reparse point (a link) the target is opened too, and
// a link whose target has gone is Unreachable (it may point onto a volume that was removed).
class WinFileProbe final : public FileProbe {
 public:
  ProbeResult Probe(const std::wstring& path) override;
};

// The volume serial number of the folder, opened through whatever mount point or junction it is
// (GetFileInformationByHandle on the folder opened with FILE_FLAG_BACKUP_SEMANTICS).
class WinStorageProbe final : public StorageProbe {
 public:
  std::optional<StorageIdentity> Identify(const std::wstring& folder) override;
};

// The running executable's full path (GetModuleFileNameW, no length limit).
std::wstring ExecutablePath();

// How the program's starter asked for its first window to be shown (STARTUPINFO's wShowWindow, as
// WinMain's nCmdShow has it); SW_SHOWNORMAL when it said nothing.
int StartupShowCommand();

}  // namespace hx::win
