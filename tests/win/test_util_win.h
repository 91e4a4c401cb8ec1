// Helpers shared by the Windows-side tests: where the built programs are, and fresh temporary folders.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/files_win.h"

namespace hx::win::test {

// The folder of the running test program; the programs it tests are built beside it.
inline std::filesystem::path BinDir() { return std::filesystem::path(ExecutablePath()).parent_path(); }

// A new, empty folder under the system's temporary directory: `prefix`, the process id and a serial
// number. The caller removes it.
inline std::filesystem::path FreshTempFolder(const wchar_t* prefix) {
  static unsigned serial = 0;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / (std::wstring(prefix) + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++serial));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

}  // namespace hx::win::test
