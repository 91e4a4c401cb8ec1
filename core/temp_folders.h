// Which folders a listing watches. The folder box names one; when that folder is one of the download
// client's temporary folders (eMule keeps downloads in several when the user has more than one
// drive: TempDir, then TempDirs), the others are listed and watched with it unless the user turned
// that off.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/path_style.h"

namespace hx {

// The client's temporary folders as its own configuration names them.
class TempFolderSource {
 public:
  virtual ~TempFolderSource() = default;
  // In the client's order, its first temporary folder first; none when its configuration is missing
  // or cannot be read. Reads files: never asked on the window's thread.
  virtual std::optional<std::vector<std::wstring>> TempFolders() = 0;
};

// A fixed list, as a command line gives it.
class FixedTempFolders final : public TempFolderSource {
 public:
  explicit FixedTempFolders(std::vector<std::wstring> folders) : folders_(std::move(folders)) {}
  std::optional<std::vector<std::wstring>> TempFolders() override { return folders_; }

 private:
  std::vector<std::wstring> folders_;
};

// What a listing is asked for: the folder box's text, as typed, and the check box
// "同时监控电驴的其他临时目录".
struct FolderChoice {
  std::wstring boxText;
  bool allTempDirs = true;
  PathStyle paths = PathStyle::Windows;
};

struct WatchedFolders {
  // The directory texts to list, the box's first, as typed; the client's others each end in a
  // separator.
  std::vector<std::wstring> folders;
  // How many of the client's temporary folders there are besides the box's, watched or not (the
  // check box's count); 0 when the box's folder is none of them.
  std::size_t others = 0;
  bool operator==(const WatchedFolders&) const = default;
};

// Whether two directory texts name the same folder: on Windows "\" and "/" alike and ASCII letters
// in either case; on both, without regard to final separators. Never a prefix: "D:\Temp" is not
// "D:\Temp2".
bool SameFolder(std::wstring_view a, std::wstring_view b, PathStyle paths);

// The folders to watch for the box's text, given the client's temporary folders (none: its
// configuration is missing or unreadable). Empty entries and repeats (by SameFolder) of the client's
// list count once.
WatchedFolders ChooseWatchedFolders(const FolderChoice& choice, const std::optional<std::vector<std::wstring>>& clientFolders);

// The search mask of a directory text: the text followed by "*.part". On Linux the text gets its
// final "/" first, so "~/Temp" and "~/Temp/" are one folder.
std::wstring ListingMask(std::wstring_view directoryText, PathStyle paths);

}  // namespace hx
