// The file system and the running program on Windows: listing, probing, the executable's path and
// how its first window is to be shown.
#pragma once

#include <memory>
#include <string>

#include "core/file_probe.h"
#include "core/task_list.h"

namespace hx::win {

// FindFirstFileW/FindNextFileW; every file attribute included, directories reported as such, each
// entry with its size and last write time.
class WinDirectorySearcher final : public DirectorySearcher {
 public:
  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override;
};

// GetFileAttributesW, one call per Probe.
class WinFileProbe final : public FileProbe {
 public:
  ProbeResult Probe(const std::wstring& path) override;
};

// The running executable's full path (GetModuleFileNameW, no length limit).
std::wstring ExecutablePath();

// How the program's starter asked for its first window to be shown (STARTUPINFO's wShowWindow, as
// WinMain's nCmdShow has it); SW_SHOWNORMAL when it said nothing.
int StartupShowCommand();

}  // namespace hx::win
