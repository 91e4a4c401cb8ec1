// The window's work off its thread: each answer comes back only through
// Deliver; a newer job of a kind abandons the older one, even one that had already finished.
#include "core/window_work.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "tests/native/part_met_files.h"
#include "tests/native/sync_fakes.h"

namespace hx {
namespace {

enum class RoundKind { StartCheck, Tick };

class WindowWorkTest : public ::testing::Test {
 protected:
  WindowWorkTest() {
    searcher_.entries = {{L"001.part", false}, {L"001.part.met", false}, {L"002.part", false}};
    metSource_.files[L"D:\\Temp\\001.part.met"] = testing::EmuleStyle("Ubuntu.iso", 4000, 2).Build();
    probe_.answers[L"D:\\Temp\\001.part"] = ProbeResult::File;
  }

  // Waits until `count` jobs have announced their end, then takes their answers.
  void DeliverAfter(int count) {
    ASSERT_TRUE(announced_.WaitFor(count));
    work_.Deliver();
  }

  fakes::FakeSearcher searcher_;
  fakes::FakeProbe probe_;
  fakes::FakeMetSource metSource_;
  fakes::Announcements announced_;
  // What came back, in order.
  int listings_ = 0;
  std::vector<TaskRow> rows_;
  std::vector<RoundKind> rounds_;
  std::optional<RoundVerdict> verdict_;
  std::vector<std::vector<TaskRow>> described_;
  std::vector<std::pair<DetailsRound, bool>> batches_;  // the listing's details, and whether last
  WindowWork work_{{fakes::Borrowed(searcher_), fakes::Borrowed(probe_), fakes::Borrowed(metSource_), {}},
                   {[this](std::vector<TaskRow> rows) {
                      ++listings_;
                      rows_ = std::move(rows);
                    },
                    [this](const RoundVerdict& verdict) {
                      rounds_.push_back(RoundKind::StartCheck);
                      verdict_ = verdict;
                    },
                    [this](const RoundVerdict& verdict) {
                      rounds_.push_back(RoundKind::Tick);
                      verdict_ = verdict;
                    },
                    [this](const DetailsRound& round) { described_.push_back(round.rows); },
                    [this](const DetailsRound& batch, bool last) { batches_.emplace_back(batch, last); }},
                   [this] { announced_.Announce(); }};
};

TEST_F(WindowWorkTest, AListingComesBackWithItsRowsThenTheirDetailsAndARoundWithItsVerdict) {
  work_.List(L"D:\\Temp\\*.part");
  DeliverAfter(2);  // the rows, then the details
  ASSERT_EQ(listings_, 1);
  EXPECT_FALSE(work_.Listing());
  EXPECT_FALSE(work_.DescribingListing());
  ASSERT_EQ(rows_.size(), 2u);
  EXPECT_EQ(rows_[0].FullPath, L"D:\\Temp\\001.part");
  EXPECT_EQ(rows_[0].Details, TaskDetails{}) << "the rows come before their details";
  ASSERT_EQ(batches_.size(), 1u);
  EXPECT_TRUE(batches_[0].second);
  EXPECT_EQ(batches_[0].first.places, std::vector<std::size_t>{0}) << "002.part has nothing to show";
  EXPECT_EQ(batches_[0].first.rows[0].FullPath, L"D:\\Temp\\001.part");
  EXPECT_EQ(batches_[0].first.rows[0].Details.Name, L"Ubuntu.iso");
  EXPECT_EQ(metSource_.read, std::vector<std::wstring>{L"D:\\Temp\\001.part.met"});

  TaskList tasks;
  tasks.Replace(rows_);
  tasks.TickAll();
  work_.Tick(MakeProbeRound(tasks, false));
  DeliverAfter(3);
  EXPECT_EQ(rounds_, std::vector<RoundKind>{RoundKind::Tick});
  ASSERT_TRUE(verdict_.has_value());
  EXPECT_TRUE(verdict_->complete);
  EXPECT_FALSE(verdict_->allGone);  // 001.part is still there
}

TEST_F(WindowWorkTest, ANewerJobOfAKindAbandonsTheOlderEvenOnceItIsDone) {
  TaskList tasks;
  tasks.Replace({fakes::Row(L"D:\\Temp\\001.part", true)});
  work_.List(L"D:\\Temp\\*.part");
  ASSERT_TRUE(announced_.WaitFor(2));  // one at a time: the fakes are not made for two threads
  work_.CheckStart(MakeProbeRound(tasks, false));
  work_.Describe(DetailsRound{{0}, {tasks[0]}});
  ASSERT_TRUE(announced_.WaitFor(4));  // all done, none taken yet
  EXPECT_TRUE(work_.Listing());

  work_.Tick(MakeProbeRound(tasks, false));
  searcher_.entries.pop_back();
  work_.List(L"D:\\Temp\\*.part");  // and the rows being described are about to go
  DeliverAfter(7);
  EXPECT_EQ(rounds_, std::vector<RoundKind>{RoundKind::Tick}) << "the tick's, not the start check's it replaced";
  EXPECT_EQ(listings_, 1);
  EXPECT_EQ(rows_.size(), 1u);  // the newer listing's
  EXPECT_EQ(batches_.size(), 1u);  // the newer listing's
  EXPECT_FALSE(work_.Listing());
  EXPECT_TRUE(described_.empty());

  work_.Describe(DetailsRound{{0}, {rows_[0]}});
  ASSERT_TRUE(announced_.WaitFor(8));
  work_.AbandonAll();  // as when the program ends
  work_.Deliver();
  EXPECT_TRUE(described_.empty());
}

// No file is opened that the listing's own search did not show, whatever lies in the folder: every
// companion below exists for the source, and only those the search shows may be read.
TEST(WindowWorkListing, OpensOnlyTheCompanionFilesItsSearchShowed) {
  const testing::Bytes good = testing::EmuleStyle("film.mkv", 4000, 2).Build();
  const testing::Bytes corrupt{0xE0, 1, 2};
  const struct {
    const char* what;
    std::vector<FoundEntry> entries;
    std::vector<std::wstring> reads;
    std::wstring name;  // shown for 001.part
  } cases[] = {
      {"no companions", {{L"001.part", false}}, {}, L""},
      {"only .bak", {{L"001.part", false}, {L"001.part.met.bak", false}}, {L"D:\\T\\001.part.met.bak"}, L"film.mkv"},
      {"only .backup", {{L"001.part.met.backup", false}, {L"001.part", false}}, {L"D:\\T\\001.part.met.backup"},
       L"film.mkv"},
      {"all three, the .part.met readable",
       {{L"001.part", false}, {L"001.part.met", false}, {L"001.part.met.bak", false}, {L"001.part.met.backup", false}},
       {L"D:\\T\\001.part.met"},
       L"film.mkv"},
      {"case variants as Windows shows them",
       {{L"001.PART", false}, {L"001.Part.MET", false}, {L"001.part.met.BAK", false}},
       {L"D:\\T\\001.Part.MET", L"D:\\T\\001.part.met.BAK"},
       L"film.mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeSearcher searcher;
    searcher.entries = c.entries;
    fakes::FakeMetSource source;
    for (const wchar_t* name : {L"001.part.met", L"001.Part.MET", L"001.PART.met"}) source.files[std::wstring(L"D:\\T\\") + name] = corrupt;
    for (const wchar_t* name : {L"001.part.met.bak", L"001.part.met.BAK", L"001.part.met.backup"}) {
      source.files[std::wstring(L"D:\\T\\") + name] = good;
    }
    if (c.reads.size() == 1 && c.reads[0].ends_with(L".part.met")) source.files[c.reads[0]] = good;
    fakes::Announcements announced;
    std::vector<TaskRow> rows;
    std::wstring shown;
    std::size_t described = 0;
    bool last = false;
    {
      WindowWork work({fakes::Borrowed(searcher), std::make_shared<fakes::FakeProbe>(), fakes::Borrowed(source), {}},
                      {[&](std::vector<TaskRow> listed) { rows = std::move(listed); }, {}, {}, {},
                       [&](const DetailsRound& batch, bool isLast) {
                         last = isLast;
                         described += batch.rows.size();
                         if (!batch.rows.empty()) shown = batch.rows[0].Details.Name;
                       }},
                      [&] { announced.Announce(); });
      work.List(L"D:\\T\\*.part");
      ASSERT_TRUE(announced.WaitFor(2));  // the rows, then what their companions said
      work.Deliver();
      EXPECT_FALSE(work.Listing());
      EXPECT_FALSE(work.DescribingListing());
    }
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_TRUE(last);
    EXPECT_EQ(described, c.reads.empty() ? 0u : 1u);
    EXPECT_EQ(source.read, c.reads);
    EXPECT_EQ(shown, c.name);
  }
}

// The rows are on the window's thread while their details are still being read (here stuck on a
// slow share); the details then come in a few batches, not a message a row.
TEST(WindowWorkListing, RowsComeAtOnceAndTheirDetailsInBatches) {
  constexpr std::size_t kRows = 2500;
  auto gate = std::make_shared<fakes::Gate>();
  gate->Close();
  fakes::FakeSearcher searcher;
  fakes::GatedMetSource source(gate);
  for (std::size_t i = 0; i < kRows; ++i) {
    const std::wstring name = std::to_wstring(10000 + i) + L".part";
    searcher.entries.push_back({name, false});
    searcher.entries.push_back({name + L".met", false});
    source.files[L"D:\\T\\" + name + L".met"] =
        testing::EmuleStyle("n" + std::to_string(i), 4000, 2, std::to_string(10000 + i) + ".part").Build();
  }
  fakes::Announcements announced;
  std::size_t listed = 0;
  std::vector<std::size_t> places;
  int batches = 0;
  bool last = false;
  WindowWork work({fakes::Borrowed(searcher), std::make_shared<fakes::FakeProbe>(), fakes::Borrowed(source), {}},
                  {[&](std::vector<TaskRow> rows) { listed = rows.size(); }, {}, {}, {},
                   [&](const DetailsRound& batch, bool isLast) {
                     ++batches;
                     last = isLast;
                     for (std::size_t k = 0; k < batch.places.size(); ++k) {
                       places.push_back(batch.places[k]);
                       EXPECT_EQ(batch.rows[k].Details.Name, L"n" + std::to_wstring(batch.places[k]));
                     }
                   }},
                  [&] { announced.Announce(); });
  work.List(L"D:\\T\\*.part");
  ASSERT_TRUE(gate->WaitForWaiting(1));
  ASSERT_TRUE(announced.WaitFor(1));
  work.Deliver();
  EXPECT_EQ(listed, kRows);
  EXPECT_EQ(batches, 0);
  EXPECT_FALSE(work.Listing()) << "ticks and the start check need not wait for details";
  EXPECT_TRUE(work.DescribingListing());

  gate->Open();
  for (int taken = 1; !last;) {
    ASSERT_TRUE(announced.WaitFor(taken + 1));
    taken = announced.Count();
    work.Deliver();
  }
  EXPECT_EQ(announced.Count(), 1 + batches) << "one message for the rows, one a batch";
  EXPECT_FALSE(work.DescribingListing());
  ASSERT_EQ(places.size(), kRows);
  for (std::size_t i = 0; i < kRows; ++i) ASSERT_EQ(places[i], i);
  EXPECT_EQ(source.Read().size(), kRows);
  EXPECT_LT(batches, 25) << "batches, not a message per row";
}

// The progress re-reading searches the folder once and reads only the companion files that changed
// since each row's last reading, never one the search does not show.
TEST(WindowWorkProgress, ReadsAgainOnlyTheCompanionFilesThatChanged) {
  const struct {
    const char* what;
    const wchar_t* part;
    std::vector<FoundEntry> then;  // the companions at the listing
    std::vector<FoundEntry> now;   // at the re-reading (the .part itself added for both)
    const wchar_t* read;           // nullptr: nothing
    bool partGone;
  } cases[] = {
      {"size changed", L"001.part", {{L"001.part.met", false, FileStamp{100, 7}}}, {{L"001.part.met", false, FileStamp{120, 7}}},
       L"D:\\T\\001.part.met", false},
      {"time changed", L"002.part", {{L"002.part.met", false, FileStamp{100, 7}}}, {{L"002.part.met", false, FileStamp{100, 8}}},
       L"D:\\T\\002.part.met", false},
      {"unchanged", L"003.part", {{L"003.part.met", false, FileStamp{100, 7}}}, {{L"003.part.met", false, FileStamp{100, 7}}},
       nullptr, false},
      {"the .part.met vanished, its .bak left",
       L"004.part",
       {{L"004.part.met", false, FileStamp{100, 7}}, {L"004.part.met.bak", false, FileStamp{90, 6}}},
       {{L"004.part.met.bak", false, FileStamp{90, 6}}},
       L"D:\\T\\004.part.met.bak",
       false},
      {"every companion vanished", L"005.part", {{L"005.part.met", false, FileStamp{100, 7}}}, {}, nullptr, false},
      {"the .part is gone too", L"006.part", {{L"006.part.met", false, FileStamp{100, 7}}}, {}, nullptr, true},
  };
  fakes::FakeSearcher searcher;
  fakes::FakeMetSource source;
  for (const auto& c : cases) {
    searcher.entries.push_back({c.part, false});
    for (const FoundEntry& e : c.then) {
      searcher.entries.push_back(e);
      source.files[L"D:\\T\\" + e.name] = testing::EmuleStyle("film.mkv", 4000, 2, "").Build();
    }
  }
  fakes::Announcements announced;
  std::vector<TaskRow> rows;
  std::vector<TaskRow> reread;
  WindowWork work({fakes::Borrowed(searcher), std::make_shared<fakes::FakeProbe>(), fakes::Borrowed(source), {}},
                  {[&](std::vector<TaskRow> listed) { rows = std::move(listed); }, {}, {},
                   [&](const DetailsRound& round) { reread = round.rows; },
                   [&](const DetailsRound& batch, bool) {
                     // The companions the listing saw come with the details, as the controller keeps them.
                     for (std::size_t k = 0; k < batch.places.size(); ++k) rows.at(batch.places[k]).Companions = batch.rows[k].Companions;
                   }},
                  [&] { announced.Announce(); });
  work.List(L"D:\\T\\*.part");
  ASSERT_TRUE(announced.WaitFor(2));
  work.Deliver();
  ASSERT_EQ(rows.size(), std::size(cases));

  searcher.entries.clear();
  for (const auto& c : cases) {
    if (!c.partGone) searcher.entries.push_back({c.part, false});
    for (const FoundEntry& e : c.now) searcher.entries.push_back(e);
  }
  source.read.clear();
  DetailsRound round;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    round.places.push_back(i);
    round.rows.push_back(rows[i]);
  }
  work.Describe(std::move(round));
  ASSERT_TRUE(announced.WaitFor(3));
  work.Deliver();
  ASSERT_EQ(reread.size(), std::size(cases));
  std::vector<std::wstring> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    if (cases[i].read != nullptr) expected.emplace_back(cases[i].read);
    EXPECT_EQ(reread[i].Details.Name, cases[i].read != nullptr ? L"film.mkv" : L"") << "unread rows keep what they show";
  }
  EXPECT_EQ(source.read, expected);
  // What the re-reading saw comes back with it, for the next one to compare against.
  EXPECT_FALSE(reread[3].Companions.files[0].has_value());
  ASSERT_TRUE(reread[3].Companions.files[1].has_value());
  EXPECT_EQ(reread[3].Companions.files[1]->stamp, (FileStamp{90, 6}));
}

}  // namespace
}  // namespace hx

namespace hx {
namespace {

// A companion-file source whose reads wait at a gate.
class GatedMetSource final : public PartMetSource {
 public:
  explicit GatedMetSource(fakes::Gate& gate) : gate_(gate) {}
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t) override {
    gate_.Pass();
    reads_.push_back(path);
    return std::nullopt;
  }

 private:
  fakes::Gate& gate_;
  std::vector<std::wstring> reads_;
};

// The program ends (the window, its work and then the sources go) while a reading is stuck on a
// slow share: the job keeps what it reads alive until it is over, and being abandoned it reads
// no further row.
TEST(WindowWorkLifetime, AJobStuckAtExitOutlivesItsOwnerWithWhatItReads) {
  fakes::Gate gate;
  gate.Close();
  fakes::Announcements announced;
  auto source = std::make_shared<GatedMetSource>(gate);
  const std::weak_ptr<GatedMetSource> watched = source;
  DetailsRound round;
  auto searcher = std::make_shared<fakes::FakeSearcher>();
  for (std::size_t i = 0; i < 10; ++i) {
    const std::wstring name = L"00" + std::to_wstring(i) + L".part";
    round.places.push_back(i);
    round.rows.push_back(fakes::Row(L"D:\\Temp\\" + name, true));
    searcher->entries.push_back({name, false});
  }
  {
    WindowWork work({searcher, std::make_shared<fakes::FakeProbe>(), source, {}},
                    {[](std::vector<TaskRow>) {}, {}, {}, [](const DetailsRound&) {}, [](const DetailsRound&, bool) {}},
                    [&] { announced.Announce(); });
    work.List(L"D:\\Temp\\*.part");  // nothing to read yet: the rows and an empty batch of details
    ASSERT_TRUE(announced.WaitFor(2));
    const std::vector<FoundEntry> parts = searcher->entries;
    for (const FoundEntry& part : parts) {
      for (const wchar_t* suffix : {L".met", L".met.bak", L".met.backup"}) searcher->entries.push_back({part.name + suffix, false});
    }
    work.Describe(std::move(round));
    while (gate.Waiting() == 0) std::this_thread::yield();
  }
  source.reset();
  EXPECT_FALSE(watched.expired()) << "the stuck job holds what it reads";
  gate.Open();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!watched.expired() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(watched.expired()) << "the job let go of it once over";
  // The row it was on: its .part.met, then the .bak and the .backup beside it; no later row.
  EXPECT_EQ(gate.Arrived(), 3) << "an abandoned reading goes no further";
  EXPECT_EQ(announced.Count(), 2) << "the listing's alone";
}

}  // namespace
}  // namespace hx
