#include "platform/files_linux.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/folder_text.h"
#include "platform/text_linux.h"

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
      return true;
    }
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
  std::string directory_;  // ends in "/" or is empty (the current directory)
  std::string pattern_;
};

}  // namespace

std::unique_ptr<DirectorySearch> LinuxDirectorySearcher::Open(const std::wstring& mask) {
  const std::string bytes = ToUtf8(mask);
  const auto slash = bytes.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : bytes.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
  DirHandle dir(::opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir) return nullptr;
  return std::make_unique<LinuxDirectorySearch>(std::move(dir), std::move(directory), std::move(pattern));
}

ProbeResult LinuxFileProbe::Probe(const std::wstring& path) {
  struct stat info {};
  if (::stat(ToUtf8(path).c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? ProbeResult::Directory : ProbeResult::File;
  }
  // ENOENT also comes when a directory on the way is missing; the core then asks about the
  // directory itself before it counts the file as gone.
  return errno == ENOENT ? ProbeResult::NotFound : ProbeResult::Unreachable;
}

bool IsDirectory(const std::wstring& path) {
  struct stat info {};
  return ::stat(ToUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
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
