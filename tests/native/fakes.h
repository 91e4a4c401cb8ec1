// Stand-ins for the operating-system interfaces the core talks to.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/file_probe.h"
#include "core/part_met.h"
#include "core/settings_store.h"
#include "core/storage_identity.h"
#include "core/task_list.h"
#include "core/watch_view.h"
#include "tests/common/recorders.h"
#include "tests/native/sync_fakes.h"

namespace hx::fakes {

// Answers each path from a table; paths not in the table are NotFound. Records every probe.
class FakeProbe final : public FileProbe {
 public:
  std::map<std::wstring, ProbeResult> answers;
  std::vector<std::wstring> probed;

  ProbeResult Probe(const std::wstring& path) override {
    probed.push_back(path);
    const auto it = answers.find(path);
    return it == answers.end() ? ProbeResult::NotFound : it->second;
  }
};

// A directory search over a fixed list of entries; can fail after a number of entries.
class FakeSearcher final : public DirectorySearcher {
 public:
  std::vector<FoundEntry> entries;
  bool finds = true;                      // false: Open returns nullptr
  std::optional<std::size_t> throwAt;     // Next throws when asked for this entry
  bool caseSensitive = false;             // as on Linux
  std::vector<std::wstring> openedMasks;
  std::size_t nextCalls = 0;
  std::vector<std::wstring> stamped;      // the entries whose stamp was asked for
  bool released = false;

  // Other folders' entries, by the mask that lists them; the masks that cannot be searched at all.
  std::map<std::wstring, std::vector<FoundEntry>> byMask;
  std::vector<std::wstring> unreadableMasks;

  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override {
    bool unreadable = false;
    return OpenTelling(mask, unreadable);
  }
  std::unique_ptr<DirectorySearch> OpenTelling(const std::wstring& mask, bool& unreadable) override {
    openedMasks.push_back(mask);
    unreadable = std::find(unreadableMasks.begin(), unreadableMasks.end(), mask) != unreadableMasks.end();
    if (!finds || unreadable) return nullptr;
    const auto other = byMask.find(mask);
    return std::make_unique<Search>(*this, other == byMask.end() ? entries : other->second);
  }
  bool CaseSensitive() const noexcept override { return caseSensitive; }

 private:
  class Search final : public DirectorySearch {
   public:
    Search(FakeSearcher& owner, const std::vector<FoundEntry>& entries) : owner_(owner), entries_(entries) {}
    ~Search() override { owner_.released = true; }
    bool Next(FoundEntry& entry) override {
      ++owner_.nextCalls;
      if (owner_.throwAt && *owner_.throwAt == index_) throw std::runtime_error("device lost");
      if (index_ >= entries_.size()) return false;
      entry = entries_[index_++];
      return true;
    }
    std::optional<FileStamp> Stamp(const FoundEntry& entry) override {
      owner_.stamped.push_back(entry.name);
      return entry.stamp;
    }

   private:
    FakeSearcher& owner_;
    const std::vector<FoundEntry>& entries_;
    std::size_t index_ = 0;
  };
};

// Companion files from a table; records what was read.
class FakeMetSource final : public PartMetSource {
 public:
  std::map<std::wstring, std::vector<std::uint8_t>> files;
  std::vector<std::wstring> read;
  std::wstring throwsFor;  // a path whose reading fails with an exception (out of memory, say)

  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) override {
    read.push_back(path);
    if (path == throwsFor) throw std::bad_alloc();
    EXPECT_EQ(maxBytes, kPartMetMaxBytes);
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
};

// Companion files from a table, safe for a job's thread; each read first passes `gate`, when there
// is one, as reads do on a slow share.
class GatedMetSource final : public PartMetSource {
 public:
  explicit GatedMetSource(std::shared_ptr<Gate> gate = nullptr) : gate_(std::move(gate)) {}
  std::map<std::wstring, std::vector<std::uint8_t>> files;  // set before the work starts

  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t) override {
    if (gate_ != nullptr) gate_->Pass();
    const std::lock_guard lock(mutex_);
    read_.push_back(path);
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::wstring> Read() {
    const std::lock_guard lock(mutex_);
    return read_;
  }

 private:
  std::shared_ptr<Gate> gate_;
  std::mutex mutex_;
  std::vector<std::wstring> read_;
};

// A probe answering from a table, safe to call from several jobs at once (an abandoned round may
// still be probing while the next one runs). Each call first passes `gate`, when there is one; the
// probe shares it with the jobs that may outlive the test.
class SharedProbe final : public FileProbe {
 public:
  explicit SharedProbe(std::shared_ptr<Gate> gate = nullptr) : gate_(std::move(gate)) {}

  void Set(const std::wstring& path, ProbeResult result) {
    const std::lock_guard lock(mutex_);
    answers_[path] = result;
  }
  std::vector<std::wstring> Probed() {
    const std::lock_guard lock(mutex_);
    return probed_;
  }

  ProbeResult Probe(const std::wstring& path) override {
    if (gate_ != nullptr) gate_->Pass();
    const std::lock_guard lock(mutex_);
    probed_.push_back(path);
    const auto it = answers_.find(path);
    return it == answers_.end() ? ProbeResult::NotFound : it->second;
  }

 private:
  std::shared_ptr<Gate> gate_;
  std::mutex mutex_;
  std::map<std::wstring, ProbeResult> answers_;
  std::vector<std::wstring> probed_;
};

// The storage every folder is on, as set; safe to ask from several jobs at once. Records the folders
// asked about.
class SharedStorage final : public StorageProbe {
 public:
  explicit SharedStorage(std::optional<StorageIdentity> identity = StorageIdentity{1, 1}) : identity_(identity) {}

  void Set(std::optional<StorageIdentity> identity) {
    const std::lock_guard lock(mutex_);
    identity_ = identity;
  }
  std::vector<std::wstring> Asked() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }

  // One folder on storage of its own (a second drive), the others on the one set.
  void SetFor(const std::wstring& folder, std::optional<StorageIdentity> identity) {
    const std::lock_guard lock(mutex_);
    byFolder_[folder] = identity;
  }

  std::optional<StorageIdentity> Identify(const std::wstring& folder) override {
    const std::lock_guard lock(mutex_);
    asked_.push_back(folder);
    const auto own = byFolder_.find(folder);
    return own == byFolder_.end() ? identity_ : own->second;
  }

 private:
  std::mutex mutex_;
  std::optional<StorageIdentity> identity_;
  std::map<std::wstring, std::optional<StorageIdentity>> byFolder_;
  std::vector<std::wstring> asked_;
};

// Settings kept in memory; writes can be made to fail, as in a folder the user may not write to.
class MemorySettings final : public SettingsStore {
 public:
  Settings stored;
  bool writable = true;
  int reads = 0;
  std::vector<Settings> writes;  // every attempt, failed ones included

  Settings Read() override {
    ++reads;
    return stored;
  }
  bool Write(const Settings& settings) override {
    writes.push_back(settings);
    if (!writable) return false;
    stored = settings;
    return true;
  }
  std::wstring Location() const override { return L"C:\\Program Files\\Harlomyx\\setting.ini"; }
};

// A front end that records every call made to it and answers from scripts: questions from
// `answers` (No once it is empty), the folder chooser from `folders` (cancelled once it is empty).
class RecordingView final : public WatchView, public WarningView {
 public:
  std::vector<std::string> calls;  // every call's name, in order
  int rowsReplaced = 0;
  std::vector<std::vector<std::size_t>> rowsChanged;
  std::vector<ControlsState> controls;
  std::vector<std::wstring> directories;
  std::vector<std::wstring> minutes;
  std::vector<Notice> notices;
  std::vector<ErrorNotice> errors;
  std::vector<Question> questions;
  std::deque<bool> answers;
  std::deque<std::optional<std::wstring>> folders;
  std::vector<std::pair<std::wstring, PowerAction>> completed;
  std::vector<std::optional<CompletionOutcome>> outcomes;
  std::vector<std::pair<PowerAction, int>> warningsShown;
  std::vector<std::optional<CompletionOutcome>> warningOutcomes;  // each ShowWarning's
  std::vector<CompletionOutcome> lateWarningOutcomes;             // ShowWarningOutcome
  std::vector<std::optional<std::size_t>> warningUnfinished;      // each ShowWarning's, from 最晚
  std::vector<int> warningSeconds;
  std::vector<int> warningsClosed;
  int mainShown = 0;
  int quits = 0;
  // Run inside each box (a notice, an error, a question, the folder chooser), as the events that
  // come under its message loop.
  std::function<void()> underBox;

  // The controls as last drawn.
  const ControlsState& Controls() const {
    static const ControlsState none;
    return controls.empty() ? none : controls.back();
  }
  // The names of the calls made since `mark` (an earlier calls.size()).
  std::vector<std::string> CallsSince(std::size_t mark) const {
    return {calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end()};
  }

  void RowsReplaced() override {
    calls.emplace_back("RowsReplaced");
    ++rowsReplaced;
  }
  void RowsChanged(const std::vector<std::size_t>& rows) override {
    calls.emplace_back("RowsChanged");
    rowsChanged.push_back(rows);
  }
  void ControlsChanged(const ControlsState& state) override {
    calls.emplace_back("ControlsChanged");
    controls.push_back(state);
  }
  void ShowDirectory(const std::wstring& text) override {
    calls.emplace_back("ShowDirectory");
    directories.push_back(text);
  }
  void ShowMinutes(const std::wstring& text) override {
    calls.emplace_back("ShowMinutes");
    minutes.push_back(text);
  }
  void Notify(const Notice& notice) override {
    if (underBox) underBox();
    calls.emplace_back("Notify");
    notices.push_back(notice);
  }
  void ShowError(const ErrorNotice& error) override {
    if (underBox) underBox();
    calls.emplace_back("ShowError");
    errors.push_back(error);
  }
  bool Ask(Question question) override {
    if (underBox) underBox();
    calls.emplace_back("Ask");
    questions.push_back(question);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // The question about paused rows: the names it was given, then asked as the others are.
  std::vector<std::pair<std::vector<std::wstring>, bool>> pausedNamed;
  bool AskStartWithPaused(const std::vector<std::wstring>& names, bool more) override {
    pausedNamed.emplace_back(names, more);
    return Ask(Question::StartWithPaused);
  }
  std::optional<std::wstring> ChooseFolder() override {
    if (underBox) underBox();
    calls.emplace_back("ChooseFolder");
    if (folders.empty()) return std::nullopt;
    std::optional<std::wstring> folder = folders.front();
    folders.pop_front();
    return folder;
  }
  void ShowCompleted(const std::wstring& minutesText, PowerAction action,
                     const std::optional<CompletionOutcome>& outcome) override {
    calls.emplace_back("ShowCompleted");
    completed.emplace_back(minutesText, action);
    outcomes.push_back(outcome);
  }
  void ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>& outcome,
                   std::optional<std::size_t> unfinished) override {
    calls.emplace_back("ShowWarning");
    warningsShown.emplace_back(action, secondsLeft);
    warningOutcomes.push_back(outcome);
    warningUnfinished.push_back(unfinished);
  }
  void ShowWarningOutcome(const CompletionOutcome& outcome) override {
    calls.emplace_back("ShowWarningOutcome");
    lateWarningOutcomes.push_back(outcome);
  }
  void ShowWarningSeconds(int secondsLeft) override {
    calls.emplace_back("ShowWarningSeconds");
    warningSeconds.push_back(secondsLeft);
  }
  void CloseWarning(int secondsLeft) override {
    calls.emplace_back("CloseWarning");
    warningsClosed.push_back(secondsLeft);
  }
  void ShowMain() override {
    calls.emplace_back("ShowMain");
    ++mainShown;
  }
  void Quit() override {
    calls.emplace_back("Quit");
    ++quits;
  }
};

inline TaskRow Row(std::wstring path, bool checked) {
  const auto slash = path.find_last_of(L"\\/:");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return TaskRow{std::move(name), std::move(path), checked};
}

inline TaskList ListOf(std::vector<TaskRow> rows) {
  TaskList list;
  list.Replace(std::move(rows));
  return list;
}

}  // namespace hx::fakes
