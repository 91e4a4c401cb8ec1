// Stand-ins for the operating-system interfaces the core talks to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/file_probe.h"
#include "core/part_met.h"
#include "core/task_list.h"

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
  std::vector<std::wstring> openedMasks;
  std::size_t nextCalls = 0;
  bool released = false;

  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override {
    openedMasks.push_back(mask);
    if (!finds) return nullptr;
    return std::make_unique<Search>(*this);
  }

 private:
  class Search final : public DirectorySearch {
   public:
    explicit Search(FakeSearcher& owner) : owner_(owner) {}
    ~Search() override { owner_.released = true; }
    bool Next(FoundEntry& entry) override {
      ++owner_.nextCalls;
      if (owner_.throwAt && *owner_.throwAt == index_) throw std::runtime_error("device lost");
      if (index_ >= owner_.entries.size()) return false;
      entry = owner_.entries[index_++];
      return true;
    }

   private:
    FakeSearcher& owner_;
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
