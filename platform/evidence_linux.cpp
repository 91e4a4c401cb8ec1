/*
 * Turns aMule's configuration into the places where a vanished download may have left a trace,
 * then lists or reads such places on request. Places supplies the folder and file paths that List
 * and Read can be given. No result is kept between calls: the object holds just its configuration
 * folder and the defaults flag, so edits on disk show at the next call.
 */
#include "platform/evidence_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "core/folder_text.h"
#include "platform/files_linux.h"
#include "platform/part_met_linux.h"
#include "platform/text_linux.h"

namespace hx::lnx {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

}  // namespace

std::optional<EvidencePlaces> AmuleEvidence::Places() {
  if (config_.empty()) return std::nullopt;
  const std::string config = config_ + "/";
  std::optional<std::string> text = ReadFileBytes(config + "amule.conf");
  // Only ENOENT lets the defaults in: an amule.conf that exists but cannot be read still ends in
  // nullopt, since it may name other folders.
  if (!text && defaults_) {
    struct stat info {};
    if (::stat((config + "amule.conf").c_str(), &info) != 0 && errno == ENOENT) text.emplace();
  }
  // Larger than any configuration aMule writes: not read.
  if (!text || text->size() > 1024 * 1024) return std::nullopt;
  const AmuleConf conf = ParseAmuleConf(FromUtf8(*text));
  EvidencePlaces places;
  places.rules = NameRules::Amule;
  // aMule's own default when the configuration names no incoming folder.
  places.incomingDirs.push_back(conf.incomingDir.empty() ? FromUtf8(config + "Incoming") : conf.incomingDir);
  for (const AmuleCategory& category : conf.categories) places.incomingDirs.push_back(category.incomingDir);
  places.canceledMet = FromUtf8(config + "canceled.met");
  return places;
}

std::optional<std::vector<IncomingFile>> AmuleEvidence::List(const std::wstring& directory) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(ToUtf8(directory).c_str()));
  if (!dir) return std::nullopt;
  const int fd = ::dirfd(dir.get());
  std::vector<IncomingFile> files;
  while (files.size() < kIncomingMaxFiles) {
    const dirent* found = ::readdir(dir.get());
    if (found == nullptr) break;  // the end, or a read error: what was listed counts
    // Folders are dropped here without a stat. Links and unknown types go on to fstatat, whose
    // flag 0 follows a link, so a link to a regular file counts with its target's size.
    if (found->d_type != DT_REG && found->d_type != DT_LNK && found->d_type != DT_UNKNOWN) continue;
    struct stat info {};
    if (::fstatat(fd, found->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    files.push_back({FromUtf8(found->d_name), static_cast<std::uint64_t>(info.st_size)});
  }
  return files;
}

std::optional<std::vector<std::uint8_t>> AmuleEvidence::Read(const std::wstring& path, std::size_t maxBytes) {
  return LinuxPartMetSource().Read(path, maxBytes);
}

}  // namespace hx::lnx
