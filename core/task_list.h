// The task list: one row per ".part" file of the download client's temporary directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/path_style.h"

namespace hx {

// What the list says a download is doing (状态); Unknown shows nothing. The last three are what
// became of a ticked download whose file went away.
enum class TaskState { Unknown, Downloading, Paused, Stopped, Checking, Finished, Cancelled, Vanished };

// What a download is, as its client describes it beside the ".part" file; shown only, never used
// to decide anything. Empty when unknown.
struct TaskDetails {
  std::wstring Name;                  // the download's real name, safe to show on one line
  std::optional<std::uint64_t> Size;  // bytes
  std::optional<int> Percent;         // 0..100, rounded down
  TaskState State = TaskState::Unknown;  // what the client says the download is doing
  // What tells where a finished download went: its name as stored (not cut for display) and its
  // ed2k hash.
  std::wstring StoredName{};
  std::optional<std::array<std::uint8_t, 16>> Hash{};
  std::optional<std::uint64_t> Done{};  // bytes done, with Percent: what the finish estimate's rate is taken from
  bool operator==(const TaskDetails&) const = default;
};

// How a file stood when a directory search saw it: two stamps alike mean the file was not
// rewritten in between (as far as the file system can tell).
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t written = 0;  // the last write time, in the file system's own units
  bool operator==(const FileStamp&) const = default;
};

// One companion file the listing saw beside a ".part", under the name it saw it by.
struct CompanionFile {
  std::wstring path;
  std::optional<FileStamp> stamp;  // none when the search could not tell
  bool operator==(const CompanionFile&) const = default;
};

// The client's files that describe a ".part", in the order they are read: "NNN.part.met", then
// the ".part.met.bak" eMule leaves beside it, then the ".part.met.backup" aMule keeps while saving.
// Only the ones a search of the folder showed are ever opened.
struct CompanionFiles {
  std::array<std::optional<CompanionFile>, 3> files;
  bool Empty() const noexcept;
  // Unchanged since `earlier`: the same files, each with a known stamp equal to the earlier one.
  bool SameAs(const CompanionFiles& earlier) const noexcept;
  bool operator==(const CompanionFiles&) const = default;
};

// What the download client says of a download while it runs (its External Connections): shown
// only, never used to decide anything; it wins over what the files say.
struct LiveDetails {
  TaskState State = TaskState::Unknown;
  std::optional<std::uint64_t> Speed;        // bytes per second
  std::optional<std::uint64_t> SecondsLeft;  // at that speed
  bool operator==(const LiveDetails&) const = default;
};

struct TaskRow {
  std::wstring Caption;   // the file name, e.g. 001.part
  std::wstring FullPath;  // directory part of the search mask + file name
  bool Checked = false;   // ticked = watched
  TaskDetails Details{};  // shown beside the file name
  CompanionFiles Companions{};  // as the last search saw them, for the details' last reading
  std::optional<LiveDetails> Live{};  // while the client answers for this download
};

// The state a row shows: what became of it once its file went away; else the client's live word
// when it has one, else what its files say.
inline TaskState ShownState(const TaskRow& row) noexcept {
  const TaskState own = row.Details.State;
  if (own == TaskState::Finished || own == TaskState::Cancelled || own == TaskState::Vanished) return own;
  return row.Live ? row.Live->State : own;
}

class TaskList {
 public:
  const std::vector<TaskRow>& Rows() const noexcept { return rows_; }
  std::size_t Size() const noexcept { return rows_.size(); }
  bool Empty() const noexcept { return rows_.empty(); }
  const TaskRow& operator[](std::size_t i) const { return rows_[i]; }

  // Replaces every row at once (a refresh never leaves a half-built list behind).
  void Replace(std::vector<TaskRow> rows) { rows_ = std::move(rows); }
  void Clear() noexcept { rows_.clear(); }
  void SetChecked(std::size_t i, bool checked);  // ignores an index past the end
  void SetDetails(std::size_t i, TaskDetails details);  // ignores an index past the end
  void SetCompanions(std::size_t i, CompanionFiles companions);  // ignores an index past the end
  void SetLive(std::size_t i, std::optional<LiveDetails> live);  // ignores an index past the end
  void TickAll() noexcept;
  void UntickAll() noexcept;
  std::size_t CheckedCount() const noexcept;

 private:
  std::vector<TaskRow> rows_;
};

// One entry returned by a directory search.
struct FoundEntry {
  std::wstring name;
  bool isDirectory = false;
  std::optional<FileStamp> stamp{};  // filled by Next when the search has it at no cost (Windows)
};

// A directory search in progress (FindFirstFileW/FindNextFileW on Windows). Released by its destructor.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // The next entry, in the file system's order; false when there is none left or the search failed.
  virtual bool Next(FoundEntry& entry) = 0;
  // The stamp of the entry Next returned last, asked only for the entries that need one; nullopt
  // when it cannot be had. By default whatever Next gave.
  virtual std::optional<FileStamp> Stamp(const FoundEntry& entry) { return entry.stamp; }
};

// Opens searches; returns nullptr when the search finds nothing or cannot start
// (missing directory, bad characters, a path too long...).
class DirectorySearcher {
 public:
  virtual ~DirectorySearcher() = default;
  virtual std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) = 0;
  // Open, telling why none began: `unreadable` is set when the mask's folder itself cannot be
  // searched (missing, refused, a share that went away), not when it merely holds nothing that
  // matches. By default every failure counts as nothing found.
  virtual std::unique_ptr<DirectorySearch> OpenTelling(const std::wstring& mask, bool& unreadable) {
    unreadable = false;
    return Open(mask);
  }
  // Whether names that differ only in case are different files (Linux) or one (Windows).
  virtual bool CaseSensitive() const noexcept { return false; }
};

// The search mask Refresh builds from the directory text: the text followed by "*.part".
std::wstring PartMask(std::wstring_view directoryText);

// The mask of the search for the rows' companion files: the rows' mask with ".met*" after it
// ("D:\Temp\*.part.met*"), so that whatever the directory text puts before the "*" narrows it
// alike. Empty for a mask not ending in ".part": its rows have no companions.
std::wstring CompanionMask(std::wstring_view partMask);

// Everything up to and including the mask's last separator; empty when it has none. Posix: only "/"
// separates. Windows: "\" or "/" (which Windows takes alike) or ":"; but in a mask that starts with
// "/" and holds no "\" (a POSIX path) only "/" counts.
std::wstring DirectoryPart(std::wstring_view mask, PathStyle style = PathStyle::Windows);

// The companion files a search of the folder saw, by the row they belong to.
class FolderCompanions {
 public:
  explicit FolderCompanions(bool caseSensitive = false) : caseSensitive_(caseSensitive) {}
  // `file` is the row's companion of the kind at `place` in CompanionFiles::files.
  void Add(std::wstring_view rowName, std::size_t place, CompanionFile file);
  // Those of the row whose file is named `caption`; none when the search saw none.
  CompanionFiles Of(std::wstring_view caption) const;
  bool Empty() const noexcept { return byRow_.empty(); }

 private:
  std::wstring Key(std::wstring_view rowName) const;

  bool caseSensitive_;
  std::unordered_map<std::wstring, CompanionFiles> byRow_;  // by the row's name, folded where case does not count
};

// Lists the files (not directories) the mask finds whose names end in ".part" (in any case where
// the searcher ignores case), in the search's order, as unticked rows without companions; a mask
// not ending in ".part" lists every file it finds. `keepResponsive` is called now and then during a
// long listing so the window can answer its messages; it returns false to abandon the listing (the
// program is ending). Any failure ends the listing quietly and keeps the rows found so far.
std::vector<TaskRow> ListPartRows(const std::wstring& mask, DirectorySearcher& searcher,
                                  const std::function<bool()>& keepResponsive = {});
// The same, setting `unreadable` when the mask's folder could not be searched at all
// (DirectorySearcher::OpenTelling); its rows are then none.
std::vector<TaskRow> ListPartRows(const std::wstring& mask, DirectorySearcher& searcher,
                                  const std::function<bool()>& keepResponsive, bool& unreadable);

// The ".part.met", ".part.met.bak" and ".part.met.backup" files (not directories) one search of the
// folder (CompanionMask) shows, each with the stamp the search gave. A companion belongs to the row
// whose name it extends. Abandoned or failing like ListPartRows, keeping what it saw.
FolderCompanions ListCompanions(const std::wstring& mask, DirectorySearcher& searcher,
                                const std::function<bool()>& keepResponsive = {});

// ListPartRows, each row with its companions from ListCompanions (not searched for once the
// listing was abandoned). The rows are searched first, so a search of the folder that sees the rows
// alone costs what a bare search for them costs.
std::vector<TaskRow> ListPartFiles(const std::wstring& mask, DirectorySearcher& searcher,
                                   const std::function<bool()>& keepResponsive = {});

}  // namespace hx
