/*
 * Decides which folders a listing covers and builds each one's search mask. Folders are compared
 * by a normalized key, while the texts returned keep their own spelling, so a match never alters
 * what was typed. The box's folder always comes first; the client's others join it only when the
 * box names one of the client's folders and the choice allows it.
 */
#include "core/temp_folders.h"

#include <algorithm>

#include "core/folder_text.h"
#include "core/task_list.h"

namespace hx {

namespace {

bool IsSeparator(wchar_t c, PathStyle paths) { return c == L'/' || (paths == PathStyle::Windows && c == L'\\'); }

// The text without its final separators, in the form two names of one folder share.
std::wstring FolderKey(std::wstring_view text, PathStyle paths) {
  while (!text.empty() && IsSeparator(text.back(), paths)) text.remove_suffix(1);
  std::wstring key(text);
  // Only ASCII letters fold: "D:/Temp/" becomes "d:\temp". Posix keys keep their case and any "\".
  if (paths == PathStyle::Windows) {
    for (wchar_t& c : key) {
      if (c == L'/') c = L'\\';
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return key;
}

std::wstring WithSeparator(std::wstring_view folder, PathStyle paths) {
  if (!folder.empty() && IsSeparator(folder.back(), paths)) return std::wstring(folder);
  return WithTrailingSeparator(folder, paths == PathStyle::Windows ? L'\\' : L'/');
}

}  // namespace

bool SameFolder(std::wstring_view a, std::wstring_view b, PathStyle paths) {
  return FolderKey(a, paths) == FolderKey(b, paths);
}

WatchedFolders ChooseWatchedFolders(const FolderChoice& choice,
                                    const std::optional<std::vector<std::wstring>>& clientFolders) {
  WatchedFolders watched;
  watched.folders.push_back(choice.boxText);
  if (!clientFolders) return watched;
  // The client's list once each, in its order.
  std::vector<std::wstring> keys;
  // Views into clientFolders, filled in step with keys, so one index serves both.
  std::vector<std::wstring_view> distinct;
  for (const std::wstring& folder : *clientFolders) {
    if (folder.empty()) continue;
    std::wstring key = FolderKey(folder, choice.paths);
    if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    distinct.push_back(folder);
  }
  const std::wstring box = FolderKey(choice.boxText, choice.paths);
  const auto own = std::find(keys.begin(), keys.end(), box);
  if (box.empty() || own == keys.end()) return watched;  // a folder outside the client's list: alone
  // The match above means distinct holds at least one entry, so this cannot wrap. It is set before
  // the check box is consulted, so the count is known even when the others are not watched. With
  // "D:\Temp", "d:/temp/" and "E:\Temp" listed and "D:\Temp" in the box, it is 1.
  watched.others = distinct.size() - 1;
  if (!choice.allTempDirs) return watched;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (keys[i] != box) watched.folders.push_back(WithSeparator(distinct[i], choice.paths));
  }
  return watched;
}

std::wstring ListingMask(std::wstring_view directoryText, PathStyle paths) {
  // Windows text stays as typed, so without a final separator its last part becomes a name prefix:
  // "D:\Temp" gives "D:\Temp*.part".
  return PartMask(paths == PathStyle::Windows ? std::wstring(directoryText) : WithTrailingSeparator(directoryText, L'/'));
}

}  // namespace hx
