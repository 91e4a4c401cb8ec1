// What became of a ticked download whose ".part" file went away, from what the client left behind:
// a finished download is moved into the client's incoming folder (or its category's), under its
// name as the client cleans it up, with "(1)"-style numbers on a clash; a cancelled one is listed
// in aMule's canceled.met at once. This only informs what the list and the messages say: a row
// counts as gone by its ".part" file alone, whatever is found here.
#pragma once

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

// The names the client may have given a download's file (before any "(N)"): one or two clean-ups.
std::vector<std::wstring> CleanedNames(std::wstring_view name, NameRules rules);

}  // namespace hx
