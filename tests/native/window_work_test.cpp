// The window's work off its thread: each answer comes back only through
// Deliver; a newer job of a kind abandons the older one, even one that had already finished.
#include "core/window_work.h"

#include <gtest/gtest.h>

#include <chrono>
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
    searcher_.entries = {{L"001.part", false}, {L"002.part", false}};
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
                    [this](const DetailsRound& round) { described_.push_back(round.rows); }},
                   [this] { announced_.Announce(); }};
};

TEST_F(WindowWorkTest, AListingComesBackDescribedAndARoundWithItsVerdict) {
  work_.List(L"D:\\Temp\\*.part");
  DeliverAfter(1);
  ASSERT_EQ(listings_, 1);
  EXPECT_FALSE(work_.Listing());
  ASSERT_EQ(rows_.size(), 2u);
  EXPECT_EQ(rows_[0].FullPath, L"D:\\Temp\\001.part");
  EXPECT_EQ(rows_[0].Details.Name, L"Ubuntu.iso");
  EXPECT_EQ(rows_[1].Details, TaskDetails{});

  TaskList tasks;
  tasks.Replace(rows_);
  tasks.TickAll();
  work_.Tick(MakeProbeRound(tasks, false));
  DeliverAfter(2);
  EXPECT_EQ(rounds_, std::vector<RoundKind>{RoundKind::Tick});
  ASSERT_TRUE(verdict_.has_value());
  EXPECT_TRUE(verdict_->complete);
  EXPECT_FALSE(verdict_->allGone);  // 001.part is still there
}

TEST_F(WindowWorkTest, ANewerJobOfAKindAbandonsTheOlderEvenOnceItIsDone) {
  TaskList tasks;
  tasks.Replace({fakes::Row(L"D:\\Temp\\001.part", true)});
  work_.List(L"D:\\Temp\\*.part");
  ASSERT_TRUE(announced_.WaitFor(1));  // one at a time: the fakes are not made for two threads
  work_.CheckStart(MakeProbeRound(tasks, false));
  work_.Describe(DetailsRound{{0}, {tasks[0]}});
  ASSERT_TRUE(announced_.WaitFor(3));  // all done, none taken yet
  EXPECT_TRUE(work_.Listing());

  work_.Tick(MakeProbeRound(tasks, false));
  searcher_.entries.pop_back();
  work_.List(L"D:\\Temp\\*.part");  // and the rows being described are about to go
  DeliverAfter(5);
  EXPECT_EQ(rounds_, std::vector<RoundKind>{RoundKind::Tick}) << "the tick's, not the start check's it replaced";
  EXPECT_EQ(listings_, 1);
  EXPECT_EQ(rows_.size(), 1u);  // the newer listing's
  EXPECT_FALSE(work_.Listing());
  EXPECT_TRUE(described_.empty());

  work_.Describe(DetailsRound{{0}, {rows_[0]}});
  ASSERT_TRUE(announced_.WaitFor(6));
  work_.AbandonAll();  // as when the program ends
  work_.Deliver();
  EXPECT_TRUE(described_.empty());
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
  for (std::size_t i = 0; i < 10; ++i) {
    round.places.push_back(i);
    round.rows.push_back(fakes::Row(L"D:\\Temp\\00" + std::to_wstring(i) + L".part", true));
  }
  {
    WindowWork work({std::make_shared<fakes::FakeSearcher>(), std::make_shared<fakes::FakeProbe>(), source, {}},
                    {[](std::vector<TaskRow>) {}, {}, {}, [](const DetailsRound&) {}}, [&] { announced.Announce(); });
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
  EXPECT_EQ(announced.Count(), 0);
}

}  // namespace
}  // namespace hx
