/*
 * Reduces the rows to their distinct folders, asks the probe for the storage of each, and compares
 * two such snapshots by folder text. A storage that could not be identified counts as lost, never
 * as unchanged.
 */
#include "core/folder_storage.h"

#include <algorithm>

namespace hx {

std::vector<std::wstring> FoldersOf(const TaskList& rows, PathStyle paths) {
  std::vector<std::wstring> folders;
  for (const TaskRow& row : rows.Rows()) {
    std::wstring folder = DirectoryPart(row.FullPath, paths);
    // Rows come folder by folder: the last one is nearly always the one.
    if (!folders.empty() && folders.back() == folder) continue;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  return folders;
}

std::optional<FolderStorages> IdentifyFolders(const std::vector<std::wstring>& folders, StorageProbe& probe,
                                              const std::atomic<bool>* abandoned) {
  FolderStorages storages;
  storages.reserve(folders.size());
  for (const std::wstring& folder : folders) {
    if (abandoned != nullptr && abandoned->load(std::memory_order_relaxed)) return std::nullopt;
    storages.push_back({folder, probe.Identify(folder)});
  }
  // Catches a flag set during the last probe, which the check in the loop comes too early to see.
  if (abandoned != nullptr && abandoned->load(std::memory_order_relaxed)) return std::nullopt;
  return storages;
}

std::vector<std::wstring> LostFolders(const FolderStorages& start, const FolderStorages& now) {
  std::vector<std::wstring> lost;
  for (const FolderStorage& folder : now) {
    const auto then = std::find_if(start.begin(), start.end(), [&](const FolderStorage& s) { return s.folder == folder.folder; });
    // Missing identities are ruled out first: comparing the optionals themselves would find two
    // empty ones equal and pass an unexamined folder as unchanged.
    if (then == start.end() || !then->identity || !folder.identity || *then->identity != *folder.identity) {
      lost.push_back(folder.folder);
    }
  }
  return lost;
}

}  // namespace hx
