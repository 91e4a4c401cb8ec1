/*
 * Checks when ProgressRefresh starts a round of reading download details and what it takes from
 * the round that comes back. Due hands out copies of the ticked rows with their places in the
 * list, the caller fills in the details, and Apply carries them back to the task list. Between the
 * two a round is pending and blocks another one; Cancel drops it, and Described restarts the
 * interval after a full listing. The tests pass the time in as a value, so nothing waits, and they
 * play the reader by editing the round's rows themselves.
 */
#include "core/progress_refresh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace hx {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressRefresh::Clock;

// An arbitrary origin: only differences between the times passed in matter.
const Clock::time_point kT0{};

TaskList Rows(std::initializer_list<std::pair<const wchar_t*, bool>> rows) {
  std::vector<TaskRow> list;
  // Each row gets a path built from its name, so rows with different names also differ in
  // FullPath, and its details start out empty.
  for (const auto& [name, ticked] : rows) list.push_back(TaskRow{name, std::wstring(L"C:\\Temp\\") + name, ticked, {}});
  TaskList tasks;
  tasks.Replace(std::move(list));
  return tasks;
}

// Only the percentage varies, so two readings with the same percentage compare equal and count as
// unchanged.
TaskDetails Progress(int percent) {
  TaskDetails details;
  details.Name = L"film.mkv";
  details.Size = 1000;
  details.Percent = percent;
  return details;
}

// The rhythm, step by step: what the window asks on its monitor ticks and what comes back.
TEST(ProgressRefresh, ReadsAtMostOncePerIntervalOnlyWhileWatchingAndNeverTwiceAtOnce) {
  enum class Step { Tick, ResultBack, Listing, Cancel };
  const struct {
    const char* what;
    // Measured from kT0, not from the row before.
    std::chrono::milliseconds at;
    Step step;
    MonitorState state;
    bool due;      // for Tick: whether a round begins
    bool pending;  // a round is out afterwards
  } script[] = {
      {"idle: never", 0ms, Step::Tick, MonitorState::Idle, false, false},
      {"a listing has just read every row", 0ms, Step::Listing, MonitorState::Idle, false, false},
      {"watching, but the listing is fresh", 1s, Step::Tick, MonitorState::Watching, false, false},
      {"still fresh just before the interval", 9999ms, Step::Tick, MonitorState::Watching, false, false},
      {"one interval after the listing", 10s, Step::Tick, MonitorState::Watching, true, true},
      {"the round is out: no second one", 11s, Step::Tick, MonitorState::Watching, false, true},
      {"stuck past the interval: still no second one", 25s, Step::Tick, MonitorState::Watching, false, true},
      {"it comes back", 26s, Step::ResultBack, MonitorState::Watching, false, false},
      {"the interval counts from the round's beginning", 26s, Step::Tick, MonitorState::Watching, true, true},
      {"back at once", 26s, Step::ResultBack, MonitorState::Watching, false, false},
      {"too soon after that beginning", 35s, Step::Tick, MonitorState::Watching, false, false},
      {"sharing: the files are gone, nothing to read", 40s, Step::Tick, MonitorState::Sharing, false, false},
      {"watching again", 41s, Step::Tick, MonitorState::Watching, true, true},
      {"a listing drops the round that is out", 42s, Step::Cancel, MonitorState::Idle, false, false},
      {"and reads every row itself", 42s, Step::Listing, MonitorState::Idle, false, false},
      {"so nothing is due soon after", 50s, Step::Tick, MonitorState::Watching, false, false},
      {"but one interval later", 52s, Step::Tick, MonitorState::Watching, true, true},
  };
  // The script relies on the default interval of ten seconds. A listing at 0 s makes 9999 ms too
  // early and 10 s due. The round begun at 10 s comes back at 26 s, sixteen seconds after its
  // beginning, so the next is due at once; from 26 s on, 35 s is too early again, being only nine
  // seconds later.
  ProgressRefresh refresh;
  TaskList tasks = Rows({{L"001.part", true}});
  // Kept outside the loop because a round begun in one row is handed back in a later one.
  std::optional<DetailsRound> out;
  for (const auto& s : script) {
    SCOPED_TRACE(s.what);
    const Clock::time_point now = kT0 + s.at;
    switch (s.step) {
      case Step::Tick: {
        std::optional<DetailsRound> round = refresh.Due(now, s.state, tasks);
        EXPECT_EQ(round.has_value(), s.due);
        // A tick that starts nothing must leave the outstanding round in place, or the later
        // ResultBack row would have nothing to return.
        if (round) out = std::move(round);
        break;
      }
      case Step::ResultBack:
        ASSERT_TRUE(out.has_value());
        // The details were not filled in, so this step only shows that handing the round back ends
        // the pending state.
        refresh.Apply(*out, s.state, tasks);
        break;
      case Step::Listing:
        // A listing counts as a reading: after the one at 42 s, 50 s is too early and 52 s is due.
        refresh.Described(now);
        break;
      case Step::Cancel:
        refresh.Cancel();
        break;
    }
    EXPECT_EQ(refresh.Pending(), s.pending);
  }
}

TEST(ProgressRefresh, ARoundCopiesTheTickedRowsOnlyAndWaitsForOne) {
  // A zero interval takes timing out of the test, so only the rows decide whether a round begins.
  ProgressRefresh refresh(0ms);
  TaskList none = Rows({{L"001.part", false}, {L"002.part", false}});
  // With no ticked row there is no round and nothing becomes pending, so the next call can begin
  // one at the very same instant.
  EXPECT_FALSE(refresh.Due(kT0, MonitorState::Watching, none).has_value());
  EXPECT_FALSE(refresh.Pending());

  TaskList tasks = Rows({{L"001.part", true}, {L"002.part", false}, {L"003.part", true}});
  const std::optional<DetailsRound> round = refresh.Due(kT0, MonitorState::Watching, tasks);
  ASSERT_TRUE(round.has_value());
  // Places are indexes into the full list and run parallel to the copied rows: the second copy is
  // 003.part from place 2, because the unticked row at place 1 is skipped.
  EXPECT_EQ(round->places, (std::vector<std::size_t>{0, 2}));
  ASSERT_EQ(round->rows.size(), 2u);
  EXPECT_EQ(round->rows[0].FullPath, L"C:\\Temp\\001.part");
  EXPECT_EQ(round->rows[1].Caption, L"003.part");
  EXPECT_EQ(round->rows[1].FullPath, L"C:\\Temp\\003.part");
}

TEST(ProgressRefresh, CarriesTheRoundOutToTheSameRowsAndNeverTouchesTicks) {
  // The lambda returns a value, so it cannot use ASSERT, which returns nothing. It records the
  // failure and hands back an empty round instead of dereferencing an empty optional.
  const auto begin = [](ProgressRefresh& refresh, const TaskList& tasks) {
    std::optional<DetailsRound> round = refresh.Due(kT0, MonitorState::Watching, tasks);
    EXPECT_TRUE(round.has_value());
    return round.value_or(DetailsRound{});
  };

  {
    SCOPED_TRACE("moving on: only the rows whose details changed; unreadable ones keep theirs");
    ProgressRefresh refresh(0ms);
    TaskList tasks = Rows({{L"001.part", true}, {L"002.part", true}, {L"003.part", true}, {L"004.part", false}});
    // The unticked fourth row gets details as well, to show that a round leaves it alone.
    for (std::size_t i = 0; i < 4; ++i) tasks.SetDetails(i, Progress(43));
    DetailsRound round = begin(refresh, tasks);
    ASSERT_EQ(round.rows.size(), 3u);
    round.rows[0].Details = Progress(100);
    round.rows[1].Details = Progress(43);  // unchanged
    round.rows[2].Details = {};            // being rewritten by the client right now
    for (TaskRow& row : round.rows) row.Checked = false;  // what the reader left in its copies
    // Apply returns the places it changed. Row 0 went from 43 to 100; row 1 came back with the
    // same 43; row 2 came back without details and keeps its old 43.
    EXPECT_EQ(refresh.Apply(round, MonitorState::Watching, tasks), (std::vector<std::size_t>{0}));
    EXPECT_EQ(tasks[0].Details, Progress(100));
    EXPECT_EQ(tasks[1].Details, Progress(43));
    EXPECT_EQ(tasks[2].Details, Progress(43));
    EXPECT_EQ(tasks[3].Details, Progress(43));
    EXPECT_EQ(tasks.CheckedCount(), 3u) << "ticks are the user's alone";
    EXPECT_FALSE(refresh.Pending());
    // The round was used up by the first Apply, so handing in the same object again changes
    // nothing.
    EXPECT_TRUE(refresh.Apply(round, MonitorState::Watching, tasks).empty()) << "taken once";
  }

  const struct {
    const char* what;
    MonitorState state;
    bool cancelled;
    bool rowsReplaced;
    bool applied;
  } cases[] = {
      {"watching", MonitorState::Watching, false, false, true},
      {"sharing: the last reading before completion still shows", MonitorState::Sharing, false, false, true},
      {"stopped meanwhile: late", MonitorState::Idle, false, false, false},
      {"cancelled by a listing", MonitorState::Watching, true, false, false},
      {"other rows now at those places", MonitorState::Watching, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgressRefresh refresh(0ms);
    TaskList tasks = Rows({{L"001.part", true}});
    DetailsRound round = begin(refresh, tasks);
    round.rows[0].Details = Progress(57);
    // Both interventions happen while the round is out, between Due and Apply, which is when a
    // listing can overtake a reading.
    if (c.cancelled) refresh.Cancel();
    // Place 0 still exists but now holds a row with another name and path, so a matching index
    // alone must not be enough to apply the details.
    if (c.rowsReplaced) tasks = Rows({{L"009.part", true}});
    const std::vector<std::size_t> changed = refresh.Apply(round, c.state, tasks);
    EXPECT_EQ(changed.size(), c.applied ? 1u : 0u);
    // Looking at the row itself as well as at the returned places catches an Apply that changes a
    // row without saying so, or the reverse.
    EXPECT_EQ(tasks[0].Details == Progress(57), c.applied);
  }
}

}  // namespace
}  // namespace hx
