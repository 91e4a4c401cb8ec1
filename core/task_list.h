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
#include <vector>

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
  std::wstring StoredName;
  std::optional<std::array<std::uint8_t, 16>> Hash;
  bool operator==(const TaskDetails&) const = default;
};

struct TaskRow {
  std::wstring Caption;   // the file name, e.g. 001.part
  std::wstring FullPath;  // directory part of the search mask + file name
  bool Checked = false;   // ticked = watched
  TaskDetails Details{};  // shown beside the file name
};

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
};

// A directory search in progress (FindFirstFileW/FindNextFileW on Windows). Released by its destructor.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // The next entry, in the file system's order; false when there is none left or the search failed.
  virtual bool Next(FoundEntry& entry) = 0;
};

// Opens searches; returns nullptr when the search finds nothing or cannot start
// (missing directory, bad characters, a path too long...).
class DirectorySearcher {
 public:
  virtual ~DirectorySearcher() = default;
  virtual std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) = 0;
};

// The search mask Refresh builds from the directory text: the text followed by "*.part".
std::wstring PartMask(std::wstring_view directoryText);

// Everything up to and including the mask's last separator ("\" or "/", which Windows takes alike)
// or ":"; empty when it has none. In a mask that starts with "/" and holds no "\" (a POSIX path)
// only "/" counts.
std::wstring DirectoryPart(std::wstring_view mask);

// Lists the files (not directories, not "." or "..") matching the mask, in the search's order, as
// unticked rows. `keepResponsive` is called now and then during a long listing so the window can
// answer its messages; it returns false to abandon the listing (the program is ending). Any failure
// ends the listing quietly and keeps the rows found so far.
std::vector<TaskRow> ListPartFiles(const std::wstring& mask, DirectorySearcher& searcher,
                                   const std::function<bool()>& keepResponsive = {});

}  // namespace hx
