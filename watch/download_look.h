// The headless watcher's own look at the downloads it follows, for its log's lines (finished,
// cancelled, paused, downloading again). It reads the file system and may stall with it (a share
// that stops answering), so the watcher runs it as a job, off its loop.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/canceled_met.h"

namespace hx::watch {

// A download still there at the last look: its .part file and, when its .part.met could be read at
// start, its hash (what canceled.met is searched for) — only those are read again for their pause.
struct DownloadLook {
  std::size_t index = 0;  // the caller's, handed back
  std::string path;
  std::optional<FileHash> hash;
};

// What the look found of one: gone (cancelled when a canceled.met names its hash, else finished),
// or its pause as its .part.met now says.
struct DownloadSeen {
  std::size_t index = 0;
  bool gone = false;
  bool cancelled = false;
  bool paused = false;
  bool operator==(const DownloadSeen&) const = default;
};

// More downloads than this are looked for in their folder's listing, not by a stat() each.
inline constexpr std::size_t kLookListingFrom = 100;

// Looks at each download; `canceledPlaces` are the canceled.met files to read once one has gone.
// The `final` look (every download is done) reads no pause. Stops early, with nothing, once
// `abandoned` is set.
std::vector<DownloadSeen> LookAtDownloads(const std::vector<DownloadLook>& looks,
                                          const std::vector<std::string>& canceledPlaces, bool final,
                                          const std::atomic<bool>* abandoned = nullptr);

}  // namespace hx::watch
