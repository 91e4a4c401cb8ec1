// What became of a ticked download whose ".part" file went away, from what the client left behind:
// a finished download is moved into the client's incoming folder (or its category's), under its
// name as the client cleans it up, with "(1)"-style numbers on a clash; a cancelled one is listed
// in aMule's canceled.met at once. This only informs what the list and the messages say: a row
// counts as gone by its ".part" file alone, whatever is found here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/canceled_met.h"

namespace hx {

enum class DownloadFate {
  Finished,   // a file of its name and size is in an incoming folder
  Cancelled,  // the client lists it as cancelled
  Unknown,    // nothing tells: it was taken off the client's list, or the folders are unknown
};

// Whose rules give a finished download its name in the incoming folder.
enum class NameRules {
  Amule,  // drops "/" and control characters, and on FAT file systems "\"*<>?|\\:" too; "(0)", "(1)"…
  Emule,  // drops "\"*<>?|\\/:" and control characters, mends reserved names; "(1)", "(2)"… after
          // taking off a number the name already ends in
};

// A download whose ".part" went away, as its ".part.met" described it.
struct VanishedDownload {
  std::wstring name;                  // as stored, decoded (not cut for display); empty when unknown
  std::optional<std::uint64_t> size;  // empty when unknown: then it cannot be found finished
  std::optional<FileHash> hash;
};

// One file of an incoming folder.
struct IncomingFile {
  std::wstring name;
  std::uint64_t size = 0;
};

// The evidence gathered for one round of vanished downloads.
class VanishEvidence {
 public:
  // `foldCase`: the incoming folders' file system ignores case (Windows).
  VanishEvidence(NameRules rules, bool foldCase) : rules_(rules), foldCase_(foldCase) {}

  void AddIncoming(const IncomingFile& file);
  void AddCancelled(std::span<const FileHash> hashes);

  // Finished when a file of the download's cleaned-up name (or one the client would have numbered
  // on a clash) has its size; otherwise Cancelled when its hash is listed; otherwise Unknown.
  DownloadFate Judge(const VanishedDownload& download) const;

 private:
  std::wstring Key(std::wstring_view name) const;

  NameRules rules_;
  bool foldCase_;
  // Each incoming file under its own name and, when it ends in a "(N)" number, under the name
  // without it; with the sizes of the files found under that key.
  std::unordered_map<std::wstring, std::vector<std::uint64_t>> sizes_;
  std::unordered_set<std::string> cancelled_;  // hashes as 16-byte strings
};

// Where the evidence lies, as the client's own configuration says.
struct EvidencePlaces {
  NameRules rules = NameRules::Amule;
  bool foldCase = false;                   // the folders' file system ignores case (Windows)
  std::vector<std::wstring> incomingDirs;  // the client's incoming folder and its categories'
  std::wstring canceledMet;                // aMule's canceled.met; empty when there is none to read
};

// What the evidence is gathered from, off the window's thread. Each is another program's file or a
// folder perhaps on a share that stalls.
class EvidenceSource {
 public:
  virtual ~EvidenceSource() = default;
  // Where to look, read anew from the client's configuration each time; nullopt when it is not
  // found.
  virtual std::optional<EvidencePlaces> Places() = 0;
  // The folder's files (not its folders) with their sizes; nullopt when it cannot be listed. A
  // listing stops at kIncomingMaxFiles.
  virtual std::optional<std::vector<IncomingFile>> List(const std::wstring& directory) = 0;
  // A file's bytes; nullopt when it is missing, unreadable or larger than `maxBytes`.
  virtual std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) = 0;
};

inline constexpr std::size_t kIncomingMaxFiles = 1000000;

// The fates of a round of vanished downloads, in order; nullopt when the client's configuration
// names no places to look. Once `abandoned` is set no further folder is listed (the result is
// dropped anyway).
std::optional<std::vector<DownloadFate>> GatherFates(const std::vector<VanishedDownload>& downloads, EvidenceSource& source,
                                      const std::atomic<bool>* abandoned = nullptr);

// The names the client may have given a download's file (before any "(N)"): one or two clean-ups.
std::vector<std::wstring> CleanedNames(std::wstring_view name, NameRules rules);

}  // namespace hx
