#include "platform/files_linux.h"

#include <dirent.h>
#include <fnmatch.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

#include "core/folder_text.h"
#include "platform/text_linux.h"
#include "platform/unique_fd_linux.h"

namespace hx::lnx {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

class LinuxDirectorySearch final : public DirectorySearch {
 public:
  LinuxDirectorySearch(DirHandle dir, std::string directory, std::string pattern)
      : dir_(std::move(dir)), directory_(std::move(directory)), pattern_(std::move(pattern)) {}

  bool Next(FoundEntry& entry) override {
    for (;;) {
      errno = 0;
      const dirent* found = ::readdir(dir_.get());
      if (found == nullptr) return false;  // the end, or a read error: the listing stops either way
      if (::fnmatch(pattern_.c_str(), found->d_name, 0) != 0) continue;
      entry.name = FromUtf8(found->d_name);
      entry.isDirectory = IsDirectoryEntry(*found);
      entry.stamp.reset();
      current_ = found->d_name;
      return true;
    }
  }

  // fstatat beside the open directory, asked only for the entries that need it.
  std::optional<FileStamp> Stamp(const FoundEntry&) override {
    struct stat info {};
    if (::fstatat(::dirfd(dir_.get()), current_.c_str(), &info, 0) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  }

 private:
  bool IsDirectoryEntry(const dirent& found) const {
    if (found.d_type == DT_DIR) return true;
    if (found.d_type != DT_UNKNOWN && found.d_type != DT_LNK) return false;
    // File systems without d_type, and links: ask about the object itself.
    struct stat info {};
    const std::string path = directory_.empty() ? std::string(found.d_name) : directory_ + found.d_name;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  DirHandle dir_;
  std::string current_;    // the name Next returned last, as the file system spells it
  std::string directory_;  // ends in "/" or is empty (the current directory)
  std::string pattern_;
};

}  // namespace

std::unique_ptr<DirectorySearch> LinuxDirectorySearcher::Open(const std::wstring& mask) {
  bool unreadable = false;
  return OpenTelling(mask, unreadable);
}

std::unique_ptr<DirectorySearch> LinuxDirectorySearcher::OpenTelling(const std::wstring& mask, bool& unreadable) {
  const std::string bytes = ToUtf8(mask);
  const auto slash = bytes.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : bytes.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
  DirHandle dir(::opendir(directory.empty() ? "." : directory.c_str()));
  unreadable = !dir;
  if (!dir) return nullptr;
  return std::make_unique<LinuxDirectorySearch>(std::move(dir), std::move(directory), std::move(pattern));
}

ProbeResult LinuxFileProbe::Probe(const std::wstring& path) {
  struct stat info {};
  if (::stat(ToUtf8(path).c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? ProbeResult::Directory : ProbeResult::File;
  }
  if (errno != ENOENT) return ProbeResult::Unreachable;
  // A link that is there while its target is not points into storage that may only be unmounted.
  struct stat link {};
  if (::lstat(ToUtf8(path).c_str(), &link) == 0) return ProbeResult::Unreachable;
  // ENOENT also comes when a directory on the way is missing; the core then asks about the
  // directory itself before it counts the file as gone.
  return ProbeResult::NotFound;
}

std::optional<StorageIdentity> LinuxStorageProbe::Identify(const std::wstring& folder) {
  const std::string path = folder.empty() ? std::string(".") : ToUtf8(folder);
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_MNT_ID, &info) != 0) return std::nullopt;
  if ((info.stx_mask & STATX_TYPE) == 0 || !S_ISDIR(info.stx_mode)) return std::nullopt;
  StorageIdentity identity;
  identity.device = ::makedev(info.stx_dev_major, info.stx_dev_minor);
  if ((info.stx_mask & STATX_MNT_ID) != 0) {
    identity.mount = info.stx_mnt_id;
    return identity;
  }
  // Kernels before 5.8 give no mount ID: the mount table tells.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  const std::optional<std::string> mountInfo = ReadFileBytes("/proc/self/mountinfo");
  if (!resolved || !mountInfo) return std::nullopt;
  const std::optional<std::uint64_t> mount =
      MountIdFromMountInfo(*mountInfo, resolved.get(), info.stx_dev_major, info.stx_dev_minor);
  if (!mount) return std::nullopt;
  identity.mount = *mount;
  return identity;
}

namespace {

// A mount point as the kernel writes it: " ", "\t", "\n" and "\\" as "\ooo".
std::string Unescaped(std::string_view field) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
      text += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Whether the mount point holds the path: the same, or a parent of it.
bool Holds(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return !path.empty() && path.front() == '/';
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

std::optional<std::uint64_t> MountIdFromMountInfo(const std::string& mountInfo, const std::string& path,
                                                  unsigned deviceMajor, unsigned deviceMinor) {
  std::optional<std::uint64_t> found;
  std::size_t foundDepth = 0;
  std::istringstream lines(mountInfo);
  std::string line;
  while (std::getline(lines, line)) {
    // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    unsigned major = 0, minor = 0;
    char colon = 0;
    std::istringstream numbers(device);
    if (!(numbers >> major >> colon >> minor) || colon != ':' || major != deviceMajor || minor != deviceMinor) continue;
    const std::string point = Unescaped(mountPoint);
    if (!Holds(point, path) || (found && point.size() < foundDepth)) continue;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (error != std::errc() || end != id.data() + id.size()) continue;
    // The later of two mounts on one point hides the earlier: it is the one the path reaches.
    found = value;
    foundDepth = point.size();
  }
  return found;
}

bool IsDirectory(const std::wstring& path) {
  struct stat info {};
  return ::stat(ToUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK: a FIFO in the file's place is refused, not waited on.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;  // no device, FIFO or folder
  // Read to the end rather than to the size the file claims (files under /proc claim none), never
  // past the bound.
  std::string bytes;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    if (static_cast<std::size_t>(got) > maxBytes - bytes.size()) return std::nullopt;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

std::wstring ProposedAmuleDirectory(const char* home) {
  if (home == nullptr || home[0] == '\0') return {};
  const std::string amule = std::string(home) + "/.aMule/";
  if (const auto conf = ReadFileBytes(amule + "amule.conf")) {
    const std::wstring temp = AmuleTempDirFromConf(FromUtf8(*conf));
    if (!temp.empty()) return WithTrailingSeparator(temp, L'/');
  }
  const std::wstring fallback = FromUtf8(amule + "Temp/");
  return IsDirectory(fallback) ? fallback : std::wstring();
}

std::optional<ec::LinkSettings> AmuleLinkSettings(const char* home) {
  constexpr std::uintmax_t kConfMaxBytes = 1024 * 1024;  // aMule writes a few kilobytes
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  const std::string path = std::string(home) + "/.aMule/amule.conf";
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kConfMaxBytes) return std::nullopt;
  const std::optional<std::string> conf = ReadFileBytes(path);
  if (!conf || conf->size() > kConfMaxBytes) return std::nullopt;
  return ec::LinkSettingsFromConf(ParseAmuleConf(FromUtf8(*conf)));
}

}  // namespace hx::lnx
