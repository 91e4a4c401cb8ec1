// Directory searches, file probes and the executable's path.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/files_win.h"
#include "platform/owners_win.h"

namespace hx::win {
namespace {

// A path holding a NUL would reach the system cut short, naming some other object.
bool HasEmbeddedNul(const std::wstring& path) { return path.find(L'\0') != std::wstring::npos; }

// The file or folder at the path, through any link, mount point or junction on the way, opened
// for its attributes alone (no access asked, every sharing allowed).
UniqueHandle OpenFollowing(const std::wstring& path) {
  return OwnedHandle(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// One FindFirstFile/FindNextFile search. Owns the search handle.
class WinDirectorySearch final : public DirectorySearch {
 public:
  WinDirectorySearch(UniqueFind handle, const WIN32_FIND_DATAW& first) : handle_(std::move(handle)), data_(first) {}

  bool Next(FoundEntry& entry) override {
    if (finished_) return false;
    if (holdsFirst_) {
      holdsFirst_ = false;  // the entry FindFirstFile already returned
    } else if (!::FindNextFileW(handle_.get(), &data_)) {
      finished_ = true;     // ERROR_NO_MORE_FILES, or the search broke off: either way, no more
      return false;
    }
    entry.name = data_.cFileName;
    entry.isDirectory = (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The search hands size and last write time over with the name: no further call needed.
    entry.stamp = FileStamp{(std::uint64_t{data_.nFileSizeHigh} << 32) | data_.nFileSizeLow,
                            static_cast<std::int64_t>((std::uint64_t{data_.ftLastWriteTime.dwHighDateTime} << 32) |
                                                      data_.ftLastWriteTime.dwLowDateTime)};
    return true;
  }

 private:
  UniqueFind handle_;
  WIN32_FIND_DATAW data_;
  bool holdsFirst_ = true;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<DirectorySearch> WinDirectorySearcher::Open(const std::wstring& mask) {
  bool unreadable = false;
  return OpenTelling(mask, unreadable);
}

std::unique_ptr<DirectorySearch> WinDirectorySearcher::OpenTelling(const std::wstring& mask, bool& unreadable) {
  unreadable = true;
  if (HasEmbeddedNul(mask)) return nullptr;
  WIN32_FIND_DATAW data{};
  // The basic information level skips the short 8.3 name and the large fetch reads the directory in
  // bigger pieces; a system that does not know them refuses with ERROR_INVALID_PARAMETER.
  UniqueFind handle = OwnedFind(::FindFirstFileExW(mask.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                                   nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!handle && ::GetLastError() == ERROR_INVALID_PARAMETER) handle = OwnedFind(::FindFirstFileW(mask.c_str(), &data));
  if (!handle) {
    unreadable = ::GetLastError() != ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  unreadable = false;
  return std::make_unique<WinDirectorySearch>(std::move(handle), data);
}

ProbeResult WinFileProbe::Probe(const std::wstring& path) {
  if (HasEmbeddedNul(path)) return ProbeResult::Unreachable;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Only "no such file" is a certain answer. A missing directory, an unplugged drive, a lost
    // share or a refused access say nothing about whether the download is finished.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? ProbeResult::NotFound : ProbeResult::Unreachable;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ProbeResult::Directory;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link: the attributes are its own. Opening it (no access asked) follows it to its target.
    const UniqueHandle target = OpenFollowing(path);
    if (!target) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ProbeResult::Unreachable;
    }
  }
  return ProbeResult::File;
}

std::optional<StorageIdentity> WinStorageProbe::Identify(const std::wstring& folder) {
  const std::wstring path = folder.empty() ? std::wstring(L".") : folder;
  if (HasEmbeddedNul(path)) return std::nullopt;
  const UniqueHandle handle = OpenFollowing(path);
  if (!handle) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  return StorageIdentity{info.dwVolumeSerialNumber, 0};
}

std::wstring ExecutablePath() {
  // The longest path Windows can hand out is 32767 characters; the loop stops well past it.
  for (DWORD size = MAX_PATH; size <= 0x10000; size *= 2) {
    std::wstring path(size, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) return {};
    if (length < size) {  // it fitted; a full buffer means it may have been cut
      path.resize(length);
      return path;
    }
  }
  return {};
}

int StartupShowCommand() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWNORMAL;
}

}  // namespace hx::win
