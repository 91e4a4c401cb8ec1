#include "core/task_list.h"

#include <algorithm>
#include <exception>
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

std::wstring DirectoryPart(std::wstring_view mask) {
  // A path that starts with "/" and holds no "\" is a POSIX one: there ":" is an ordinary character
  // of file names ("Episode 1: Pilot.part"), and only "/" separates. A Windows path may start with
  // "/" too ("//server/share\Temp\"), and then every separator counts.
  const bool posix = !mask.empty() && mask.front() == L'/' && mask.find(L'\\') == std::wstring_view::npos;
  const auto last = mask.find_last_of(posix ? L"/" : L"\\/:");
  if (last == std::wstring_view::npos) return {};
  return std::wstring(mask.substr(0, last + 1));
}

namespace {
// How many entries are read between two chances for the window to answer its messages.
constexpr std::size_t kEntriesPerYield = 256;
}  // namespace

std::vector<TaskRow> ListPartFiles(const std::wstring& mask, DirectorySearcher& searcher,
                                   const std::function<bool()>& keepResponsive) {
  std::vector<TaskRow> rows;
  try {
    const std::wstring dir = DirectoryPart(mask);
    const std::unique_ptr<DirectorySearch> search = searcher.Open(mask);
    if (!search) return rows;
    FoundEntry entry;
    std::size_t seen = 0;
    while (search->Next(entry)) {
      if (!entry.isDirectory && entry.name != L"." && entry.name != L"..") {
        rows.push_back(TaskRow{entry.name, dir + entry.name, false});
      }
      if (++seen % kEntriesPerYield == 0 && keepResponsive && !keepResponsive()) break;
    }
  } catch (const std::exception&) {
    // A listing that fails half-way keeps what it found; the user sees a shorter list.
  }
  return rows;
}

}  // namespace hx
