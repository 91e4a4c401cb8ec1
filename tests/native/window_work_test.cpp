// The window's work off its thread: each answer comes back, with its generation, only through
// Deliver; a newer job of a kind abandons the older one, even one that had already finished.
#include "core/window_work.h"

#include <gtest/gtest.h>

#include <optional>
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
  std::vector<std::pair<RoundKind, std::uint64_t>> rounds_;
  std::optional<RoundVerdict> verdict_;
  std::vector<std::vector<TaskRow>> described_;
  WindowWork work_{{searcher_, probe_, &metSource_, {}},
                   {[this](std::vector<TaskRow> rows) {
                      ++listings_;
                      rows_ = std::move(rows);
                    },
                    [this](std::uint64_t generation, const RoundVerdict& verdict) {
                      rounds_.emplace_back(RoundKind::StartCheck, generation);
                      verdict_ = verdict;
                    },
                    [this](std::uint64_t generation, const RoundVerdict& verdict) {
                      rounds_.emplace_back(RoundKind::Tick, generation);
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
  work_.Tick(MakeProbeRound(3, tasks, false));
  DeliverAfter(2);
  EXPECT_EQ(rounds_, (std::vector<std::pair<RoundKind, std::uint64_t>>{{RoundKind::Tick, 3}}));
  ASSERT_TRUE(verdict_.has_value());
  EXPECT_TRUE(verdict_->complete);
  EXPECT_FALSE(verdict_->allGone);  // 001.part is still there
}

TEST_F(WindowWorkTest, ANewerJobOfAKindAbandonsTheOlderEvenOnceItIsDone) {
  TaskList tasks;
  tasks.Replace({fakes::Row(L"D:\\Temp\\001.part", true)});
  work_.List(L"D:\\Temp\\*.part");
  ASSERT_TRUE(announced_.WaitFor(1));  // one at a time: the fakes are not made for two threads
  work_.CheckStart(MakeProbeRound(1, tasks, false));
  work_.Describe(DetailsRound{1, {0}, {tasks[0]}});
  ASSERT_TRUE(announced_.WaitFor(3));  // all done, none taken yet
  EXPECT_TRUE(work_.Listing());

  work_.Tick(MakeProbeRound(2, tasks, false));
  searcher_.entries.pop_back();
  work_.List(L"D:\\Temp\\*.part");  // and the rows being described are about to go
  DeliverAfter(5);
  EXPECT_EQ(rounds_, (std::vector<std::pair<RoundKind, std::uint64_t>>{{RoundKind::Tick, 2}}));
  EXPECT_EQ(listings_, 1);
  EXPECT_EQ(rows_.size(), 1u);  // the newer listing's
  EXPECT_FALSE(work_.Listing());
  EXPECT_TRUE(described_.empty());

  work_.Describe(DetailsRound{2, {0}, {rows_[0]}});
  ASSERT_TRUE(announced_.WaitFor(6));
  work_.AbandonAll();  // as when the program ends
  work_.Deliver();
  EXPECT_TRUE(described_.empty());
}

}  // namespace
}  // namespace hx
