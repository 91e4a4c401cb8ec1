#include "watch/download_look.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/part_met.h"
#include "platform/files_linux.h"
#include "platform/part_met_linux.h"
#include "platform/text_linux.h"

namespace hx::watch {
namespace {

std::vector<FileHash> ReadCanceled(const std::vector<std::string>& places) {
  std::vector<FileHash> all;
  // Read as the client's other files are: a regular file of bounded size only, so that a link to a
  // device or a FIFO in its place neither fills the memory nor blocks the look.
  lnx::LinuxPartMetSource files;
  for (const std::string& place : places) {
    const auto bytes = files.Read(lnx::FromUtf8(place), kCanceledMetMaxBytes);
    if (!bytes) continue;
    if (const auto hashes = ParseCanceledMet(*bytes)) all.insert(all.end(), hashes->begin(), hashes->end());
  }
  return all;
}

// The names in `folder`, or nullopt when it cannot be listed.
std::optional<std::unordered_set<std::string>> ListNames(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::unordered_set<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    names.emplace(entry->d_name);
  }
  if (errno != 0) return std::nullopt;
  return names;
}

}  // namespace

std::vector<DownloadSeen> LookAtDownloads(const std::vector<DownloadLook>& looks,
                                          const std::vector<std::string>& canceledPlaces, bool final,
                                          const std::atomic<bool>* abandoned) {
  // A long list is looked for in its folder's listing: one read of the folder, not a walk of every
  // path (the controller's own look each second costs that already). A folder that cannot be
  // listed is looked at path by path.
  std::unordered_map<std::string, std::optional<std::unordered_set<std::string>>> listings;
  const auto gone = [&](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (looks.size() > kLookListingFrom && slash != std::string::npos) {
      const std::string folder = path.substr(0, std::max<std::size_t>(slash, 1));
      auto listed = listings.find(folder);
      if (listed == listings.end()) listed = listings.emplace(folder, ListNames(folder)).first;
      if (listed->second) return listed->second->count(path.substr(slash + 1)) == 0;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
  };
  lnx::LinuxPartMetSource partMets;
  std::optional<std::vector<FileHash>> canceled;  // read once a download is gone
  std::vector<DownloadSeen> seen;
  for (const DownloadLook& look : looks) {
    if (abandoned != nullptr && abandoned->load()) return {};
    if (gone(look.path)) {
      if (look.hash && !canceled) canceled = ReadCanceled(canceledPlaces);
      const bool cancelled = look.hash && std::find(canceled->begin(), canceled->end(), *look.hash) != canceled->end();
      seen.push_back({look.index, true, cancelled, false});
      continue;
    }
    // A download whose .part.met could not be read at start is not read again for its pause.
    if (final || !look.hash) continue;
    const auto bytes = partMets.Read(lnx::FromUtf8(look.path + ".met"), kPartMetMaxBytes);
    const auto met = bytes ? ParsePartMet(*bytes) : std::nullopt;
    if (!met || met->pause == PauseHint::Unknown) continue;
    seen.push_back({look.index, false, false, met->pause == PauseHint::Paused});
  }
  return seen;
}

}  // namespace hx::watch
