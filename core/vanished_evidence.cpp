/*
 * Works out what happened to vanished downloads by comparing them with what the client left on
 * disk. GatherFates asks the source for the places, files every listed file and cancelled hash in
 * a VanishEvidence, and then judges each download against it. A match needs both a name the client
 * could have given the file and the exact size; it is looked for before the cancelled hashes, so
 * it outranks them. All evidence has to be added before judging, because Judge sees just what is
 * there at the time.
 */
#include "core/vanished_evidence.h"

#include <algorithm>
#include <array>

namespace hx {

namespace {

// The unsigned cast keeps a negative value of a signed wchar_t from counting as a control
// character.
bool IsControl(wchar_t c) { return static_cast<std::uint32_t>(c) < 0x20; }

std::wstring Without(std::wstring_view name, std::wstring_view dropped) {
  std::wstring out;
  out.reserve(name.size());
  for (const wchar_t c : name)
    if (!IsControl(c) && dropped.find(c) == std::wstring_view::npos) out += c;
  return out;
}

// Folds a to z alone; other letters are compared as they stand.
wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](wchar_t a, wchar_t b) { return AsciiUpper(a) == AsciiUpper(b); });
}

// eMule's mending of the names Windows reserves for devices: "CON" becomes "CON_", "CON.txt"
// becomes "CON_txt".
void MendReservedName(std::wstring& name) {
  static constexpr std::array<std::wstring_view, 23> kReserved = {
      L"NUL",  L"CON",  L"PRN",  L"AUX",  L"CLOCK$", L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7",
      L"COM8", L"COM9", L"LPT1", L"LPT2", L"LPT3",   L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9"};
  for (const std::wstring_view reserved : kReserved) {
    if (!StartsWithNoCase(name, reserved)) continue;
    if (name.size() == reserved.size()) {
      name += L'_';
      return;
    }
    // The name is longer than the reserved word here, so the index is valid. "CONSOLE.txt" has "S"
    // in this place and is left alone.
    if (name[reserved.size()] == L'.') {
      name[reserved.size()] = L'_';
      return;
    }
  }
}

// "name(12).ext" → "name.ext", "name(3)" → "name": the names a file may carry a client's clash
// number on (the number before the last extension, or at the very end); none when it has none.
std::vector<std::wstring> WithoutNumber(std::wstring_view name) {
  std::vector<std::wstring> out;
  const auto strip = [&](std::wstring_view stem, std::wstring_view ext) {
    if (stem.size() < 3 || stem.back() != L')') return;
    const auto open = stem.rfind(L'(');
    // Refuses empty brackets as in "name()", whose lack of digits the all_of below would accept.
    if (open == std::wstring_view::npos || open + 2 > stem.size() - 1) return;
    const std::wstring_view digits = stem.substr(open + 1, stem.size() - open - 2);
    if (!std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) return;
    // eMule numbers a name without an extension as "name(1).", which Windows stores without the dot.
    if (ext == L".") ext = {};
    // Cutting at the last "(" takes off one number: "a(1)(2).txt" gives "a(1).txt".
    std::wstring plain(stem.substr(0, open));
    plain += ext;
    if (!plain.empty() && std::find(out.begin(), out.end(), plain) == out.end()) out.push_back(std::move(plain));
  };
  const auto dot = name.rfind(L'.');
  if (dot != std::wstring_view::npos) strip(name.substr(0, dot), name.substr(dot));
  // Both places are tried, so one name can give two: "x(1).y(2)" gives "x.y(2)" and "x(1).y".
  strip(name, {});
  return out;
}

// Built from the range, so zero bytes inside the hash are kept.
std::string HashKey(const FileHash& hash) { return std::string(hash.begin(), hash.end()); }

}  // namespace

std::vector<std::wstring> CleanedNames(std::wstring_view name, NameRules rules) {
  std::vector<std::wstring> names;
  if (rules == NameRules::Emule) {
    std::wstring cleaned = Without(name, L"\"*<>?|\\/:");
    // Mending comes after the dropping, which can itself produce a reserved name: "C*ON.txt"
    // becomes "CON.txt", then "CON_txt".
    MendReservedName(cleaned);
    // A name with nothing left gives no candidates, so such a download cannot be judged finished.
    if (!cleaned.empty()) names.push_back(std::move(cleaned));
    return names;
  }
  // aMule keeps the characters Windows refuses unless the incoming folder is on a FAT file system,
  // which cannot be told from here: both are looked for.
  for (const std::wstring_view dropped : {std::wstring_view(L"/"), std::wstring_view(L"/\"*<>?|\\:")}) {
    std::wstring cleaned = Without(name, dropped);
    if (cleaned.empty()) cleaned = L"Unknown";
    // "a.txt" comes out the same both times and is listed once; "a:b" gives "a:b" and "ab".
    if (std::find(names.begin(), names.end(), cleaned) == names.end()) names.push_back(std::move(cleaned));
  }
  return names;
}

// Filing and lookup both go through this key; if one of them skipped it, names differing in case
// would no longer meet when case is folded.
std::wstring VanishEvidence::Key(std::wstring_view name) const {
  std::wstring key(name);
  if (foldCase_) std::transform(key.begin(), key.end(), key.begin(), AsciiUpper);
  return key;
}

void VanishEvidence::AddIncoming(const IncomingFile& file) {
  sizes_[Key(file.name)].push_back(file.size);
  // "film(1).avi" is also filed as "film.avi", so a download named "film.avi" finds it without
  // guessing the number.
  for (const std::wstring& plain : WithoutNumber(file.name)) {
    std::vector<std::uint64_t>& sizes = sizes_[Key(plain)];
    // Compares with the last size alone to save space; a repeat further back does no harm, as
    // Judge just searches the list.
    if (sizes.empty() || sizes.back() != file.size) sizes.push_back(file.size);
  }
}

void VanishEvidence::AddCancelled(std::span<const FileHash> hashes) {
  for (const FileHash& hash : hashes) cancelled_.insert(HashKey(hash));
}

DownloadFate VanishEvidence::Judge(const VanishedDownload& download) const {
  // Without a size or a name nothing can be matched in the folders, and the hash alone decides.
  if (download.size && !download.name.empty()) {
    const auto hasSize = [&](const std::wstring& name) {
      const auto found = sizes_.find(Key(name));
      return found != sizes_.end() &&
             std::find(found->second.begin(), found->second.end(), *download.size) != found->second.end();
    };
    for (const std::wstring& cleaned : CleanedNames(download.name, rules_)) {
      if (hasSize(cleaned)) return DownloadFate::Finished;
      // eMule takes a number the name already ends in off before it numbers a clash.
      if (rules_ == NameRules::Emule) {
        // A download "film(2).avi" saved as "film(1).avi" is found this way: both reduce to
        // "film.avi".
        for (const std::wstring& plain : WithoutNumber(cleaned))
          if (hasSize(plain)) return DownloadFate::Finished;
      }
    }
  }
  if (download.hash && cancelled_.contains(HashKey(*download.hash))) return DownloadFate::Cancelled;
  return DownloadFate::Unknown;
}

std::optional<std::vector<DownloadFate>> GatherFates(const std::vector<VanishedDownload>& downloads, EvidenceSource& source,
                                      const std::atomic<bool>* abandoned) {
  std::vector<DownloadFate> fates(downloads.size(), DownloadFate::Unknown);
  const auto goOn = [&] { return abandoned == nullptr || !abandoned->load(); };
  const std::optional<EvidencePlaces> places = source.Places();
  if (!places) return std::nullopt;
  VanishEvidence evidence(places->rules, places->foldCase);
  for (const std::wstring& directory : places->incomingDirs) {
    // Checked between folders, so a listing already running is not interrupted.
    if (!goOn()) return std::nullopt;
    // A folder that cannot be listed is passed over; the others still count.
    if (const auto files = source.List(directory)) {
      for (const IncomingFile& file : *files) evidence.AddIncoming(file);
    }
  }
  // Setting the flag after the last folder skips this read, but the downloads are still judged on
  // what was gathered.
  if (!places->canceledMet.empty() && goOn()) {
    if (const auto bytes = source.Read(places->canceledMet, kCanceledMetMaxBytes)) {
      if (const auto hashes = ParseCanceledMet(*bytes)) evidence.AddCancelled(*hashes);
    }
  }
  // Fates keep the index of their download, which lets the caller pair the two lists.
  for (std::size_t i = 0; i < downloads.size(); ++i) fates[i] = evidence.Judge(downloads[i]);
  return fates;
}

}  // namespace hx
