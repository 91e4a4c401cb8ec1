// The storage of each folder the watched rows live in. Rows may come from several folders on several
// drives (eMule's temporary folders): one drive unplugged leaves its folder empty, or gone, while the
// others are fine. Each folder is compared with the storage it had when watching started, so that only
// the rows of a folder still on that storage may count as gone.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/path_style.h"
#include "core/storage_identity.h"
#include "core/task_list.h"

namespace hx {

struct FolderStorage {
  std::wstring folder;  // as DirectoryPart gives it for the rows' paths ("" is the current directory)
  std::optional<StorageIdentity> identity;  // none: the folder could not be examined
  bool operator==(const FolderStorage&) const = default;
};
using FolderStorages = std::vector<FolderStorage>;

// The distinct folders of the rows' paths, in the order of their first rows.
std::vector<std::wstring> FoldersOf(const TaskList& rows, PathStyle paths);

// Each folder as `probe` identifies it, in order. Once `abandoned` is set no further folder is asked
// and none is returned.
std::optional<FolderStorages> IdentifyFolders(const std::vector<std::wstring>& folders, StorageProbe& probe,
                                              const std::atomic<bool>* abandoned = nullptr);

// The folders of `now` whose storage is not known to be the one of `start`: another storage, or
// none could be examined now or at the start, or the folder was not there at the start at all.
std::vector<std::wstring> LostFolders(const FolderStorages& start, const FolderStorages& now);

}  // namespace hx
