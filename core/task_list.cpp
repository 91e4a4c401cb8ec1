#include "core/task_list.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <utility>

namespace hx {

void TaskList::SetChecked(std::size_t i, bool checked) {
  if (i < rows_.size()) rows_[i].Checked = checked;
}

void TaskList::SetLive(std::size_t i, std::optional<LiveDetails> live) {
  if (i < rows_.size()) rows_[i].Live = live;
}

void TaskList::SetDetails(std::size_t i, TaskDetails details) {
  if (i < rows_.size()) rows_[i].Details = std::move(details);
}

void TaskList::SetCompanions(std::size_t i, CompanionFiles companions) {
  if (i < rows_.size()) rows_[i].Companions = std::move(companions);
}

bool CompanionFiles::Empty() const noexcept {
  return std::none_of(files.begin(), files.end(), [](const auto& file) { return file.has_value(); });
}

bool CompanionFiles::SameAs(const CompanionFiles& earlier) const noexcept {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& now = files[i];
    const auto& then = earlier.files[i];
    if (now.has_value() != then.has_value()) return false;
    if (!now) continue;
    if (now->path != then->path || !now->stamp || !then->stamp || *now->stamp != *then->stamp) return false;
  }
  return true;
}

void TaskList::TickAll() noexcept {
  for (auto& row : rows_) row.Checked = true;
}

void TaskList::UntickAll() noexcept {
  for (auto& row : rows_) row.Checked = false;
}

std::size_t TaskList::CheckedCount() const noexcept {
  return static_cast<std::size_t>(
      std::count_if(rows_.begin(), rows_.end(), [](const TaskRow& row) { return row.Checked; }));
}

std::wstring PartMask(std::wstring_view directoryText) {
  std::wstring mask(directoryText);
  mask += L"*.part";
  return mask;
}

std::wstring DirectoryPart(std::wstring_view mask, PathStyle style) {
  // A path that starts with "/" and holds no "\" is a POSIX one: there ":" is an ordinary character
  // of file names ("Episode 1: Pilot.part"), and only "/" separates. A Windows path may start with
  // "/" too ("//server/share\Temp\"), and then every separator counts.
  const bool posix = style == PathStyle::Posix ||
                     (!mask.empty() && mask.front() == L'/' && mask.find(L'\\') == std::wstring_view::npos);
  const auto last = mask.find_last_of(posix ? L"/" : L"\\/:");
  if (last == std::wstring_view::npos) return {};
  return std::wstring(mask.substr(0, last + 1));
}

std::wstring CompanionMask(std::wstring_view partMask) {
  if (!partMask.ends_with(L".part")) return {};
  std::wstring mask(partMask);
  mask += L".met*";
  return mask;
}

namespace {

// How many entries are read between two chances for the window to answer its messages.
constexpr std::size_t kEntriesPerYield = 256;

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool EndsWith(std::wstring_view name, std::wstring_view suffix, bool caseSensitive) {
  if (name.size() < suffix.size()) return false;
  const std::wstring_view tail = name.substr(name.size() - suffix.size());
  if (caseSensitive) return tail == suffix;
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](wchar_t a, wchar_t b) { return AsciiLower(a) == b; });
}

// What a name is to the listing: a row (kind -1), a companion of the row `rowName` (its place in
// CompanionFiles), or nothing.
struct NameKind {
  int kind = -2;
  std::wstring_view rowName;
};

NameKind Classify(std::wstring_view name, bool caseSensitive) {
  // The longest first: "x.part.met.bak" also ends in ".bak", never in ".part".
  static constexpr std::wstring_view kCompanions[] = {L".part.met.backup", L".part.met.bak", L".part.met"};
  static constexpr int kPlaces[] = {2, 1, 0};
  for (std::size_t i = 0; i < std::size(kCompanions); ++i) {
    if (EndsWith(name, kCompanions[i], caseSensitive)) {
      const std::size_t extra = kCompanions[i].size() - std::wstring_view(L".part").size();
      return {kPlaces[i], name.substr(0, name.size() - extra)};
    }
  }
  if (EndsWith(name, L".part", caseSensitive)) return {-1, name};
  return {};
}

// Reads the search `mask` opens, handing each file (not directory) to `take` with the search; false
// when the listing was abandoned. A failing search ends quietly, keeping what was taken.
template <typename Take>
bool ForEachFile(const std::wstring& mask, DirectorySearcher& searcher, const std::function<bool()>& keepResponsive,
                 Take take, bool* unreadable = nullptr) {
  try {
    bool cannotSearch = false;
    const std::unique_ptr<DirectorySearch> search =
        unreadable != nullptr ? searcher.OpenTelling(mask, cannotSearch) : searcher.Open(mask);
    if (unreadable != nullptr) *unreadable = !search && cannotSearch;
    if (!search) return true;
    FoundEntry entry;
    std::size_t seen = 0;
    while (search->Next(entry)) {
      if (!entry.isDirectory && entry.name != L"." && entry.name != L"..") take(entry, *search);
      if (++seen % kEntriesPerYield == 0 && keepResponsive && !keepResponsive()) return false;
    }
  } catch (const std::exception&) {
    // A listing that fails half-way keeps what it found; the user sees a shorter list.
  }
  return true;
}

std::vector<TaskRow> ListRows(const std::wstring& mask, DirectorySearcher& searcher,
                              const std::function<bool()>& keepResponsive, bool& finished, bool* unreadable = nullptr) {
  std::vector<TaskRow> rows;
  try {
    const std::wstring dir = DirectoryPart(mask);
    const bool caseSensitive = searcher.CaseSensitive();
    const bool partMask = mask.ends_with(L".part");
    // The names first: a row is large, and a folder of many thousands would move them around as
    // the list grows.
    std::vector<std::wstring> names;
    finished = ForEachFile(mask, searcher, keepResponsive, [&](const FoundEntry& entry, DirectorySearch&) {
      // The search's own matching may be looser than the name (a short 8.3 name matches too).
      if (!partMask || Classify(entry.name, caseSensitive).kind == -1) names.push_back(entry.name);
    }, unreadable);
    rows.reserve(names.size());
    for (std::wstring& name : names) {
      std::wstring path = dir + name;
      rows.push_back(TaskRow{std::move(name), std::move(path), false});
    }
  } catch (const std::exception&) {
    // (no memory for the directory's name) no rows
  }
  return rows;
}

}  // namespace

void FolderCompanions::Add(std::wstring_view rowName, std::size_t place, CompanionFile file) {
  if (place < std::tuple_size_v<decltype(CompanionFiles::files)>) byRow_[Key(rowName)].files[place] = std::move(file);
}

CompanionFiles FolderCompanions::Of(std::wstring_view caption) const {
  if (byRow_.empty()) return {};
  const auto it = byRow_.find(Key(caption));
  return it == byRow_.end() ? CompanionFiles{} : it->second;
}

std::wstring FolderCompanions::Key(std::wstring_view rowName) const {
  std::wstring key(rowName);
  if (!caseSensitive_) std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
  return key;
}

std::vector<TaskRow> ListPartRows(const std::wstring& mask, DirectorySearcher& searcher,
                                  const std::function<bool()>& keepResponsive) {
  bool finished = true;
  return ListRows(mask, searcher, keepResponsive, finished);
}

std::vector<TaskRow> ListPartRows(const std::wstring& mask, DirectorySearcher& searcher,
                                  const std::function<bool()>& keepResponsive, bool& unreadable) {
  bool finished = true;
  unreadable = false;
  return ListRows(mask, searcher, keepResponsive, finished, &unreadable);
}

FolderCompanions ListCompanions(const std::wstring& mask, DirectorySearcher& searcher,
                                const std::function<bool()>& keepResponsive) {
  const bool caseSensitive = searcher.CaseSensitive();
  FolderCompanions companions(caseSensitive);
  try {
    const std::wstring companionMask = CompanionMask(mask);
    if (companionMask.empty()) return companions;
    const std::wstring dir = DirectoryPart(mask);
    ForEachFile(companionMask, searcher, keepResponsive, [&](const FoundEntry& entry, DirectorySearch& search) {
      const NameKind what = Classify(entry.name, caseSensitive);
      if (what.kind >= 0) {
        companions.Add(what.rowName, static_cast<std::size_t>(what.kind), CompanionFile{dir + entry.name, search.Stamp(entry)});
      }
    });
  } catch (const std::exception&) {
    // (no memory) the rows are described from what was seen
  }
  return companions;
}

std::vector<TaskRow> ListPartFiles(const std::wstring& mask, DirectorySearcher& searcher,
                                   const std::function<bool()>& keepResponsive) {
  bool finished = true;
  std::vector<TaskRow> rows = ListRows(mask, searcher, keepResponsive, finished);
  if (!finished || rows.empty()) return rows;
  const FolderCompanions companions = ListCompanions(mask, searcher, keepResponsive);
  if (companions.Empty()) return rows;
  for (TaskRow& row : rows) row.Companions = companions.Of(row.Caption);
  return rows;
}

}  // namespace hx
