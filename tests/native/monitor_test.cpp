/*
 * Drives a `Monitor` through Idle, Watching and Sharing and back to Idle, with fake probes in
 * place of files and plain calls in place of timers. A start parses the minutes text, asks for a
 * ticked row and probes the ticked files; watch ticks probe them again until all count as gone,
 * and share ticks then count the seconds down to the warning. The later tests take a start or a
 * tick in two halves: Begin hands out a `ProbeRound` with its own copy of the rows,
 * `RunProbeRound` turns it into a `RoundVerdict`, and Finish acts on that verdict while the round
 * is still awaited. Most cases guard one rule from different sides: a file counts as finished when
 * it is known to be gone, not when the place it was in cannot be seen.
 */
#include "core/monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/texts.h"
#include "fakes.h"

namespace hx {
namespace {

using fakes::FakeProbe;
using fakes::ListOf;
using fakes::Row;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---- minutes text ----

TEST(ShareSecondsFromText, AcceptsSignedDecimalMinutesWhoseSecondsFitInt32) {
  // The seconds are the minutes times 60 and must fit a signed 32-bit value. 35791394 * 60 =
  // 2147483640 is 7 below the maximum of 2147483647, so one more minute would overflow. Leading
  // zeros and a sign are accepted, and the number of digits is no limit by itself.
  const struct {
    const wchar_t* text;
    std::int32_t seconds;
  } cases[] = {
      {L"30", 1800},
      {L"0", 0},
      {L"1", 60},
      {L"+5", 300},
      {L"-1", -60},
      {L"-0", 0},
      {L"007", 420},
      {L"000000000000000000000000000002", 120},
      {L"35791394", 2147483640},    // the largest minutes value
      {L"-35791394", -2147483640},  // the smallest
  };
  for (const auto& c : cases) {
    // `c` has to be a reference: the case number is its distance from the start of the array,
    // which a copy would not give.
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    EXPECT_EQ(ShareSecondsFromText(c.text), c.seconds);
    // `ShareMinutes` keeps the text beside the seconds, so "007" stays "007" next to 420. The
    // messages later show this text and not the number.
    EXPECT_EQ(ShareMinutesFromText(c.text), (ShareMinutes{c.text, c.seconds}));
  }
}

// The one place that spells the error a bad minutes text ends a command with.
TEST(ShareSecondsFromText, RejectsEverythingElseAndStartStopEndsWithTheConversionErrorText) {
  // Nothing is trimmed or read up to the first bad character: " 5" and "5 " fail as a whole. The
  // long rows of nines must be refused for their range and not wrap round to some small number.
  const wchar_t* const cases[] = {
      L"abc", L"", L" 5", L"5 ", L"0x10", L"$10", L"+", L"-", L"+-5", L"--5", L"1.5", L"1e3",
      L"%s 五",        // a text that looks like the message's own placeholder
      L"５",           // full-width digit
      L"35791395",     // 2147483700 seconds
      L"-35791395",    // -2147483700 seconds
      L"357913940",    // the largest value followed by one more digit
      L"2147483647",
      L"99999999999999999999999999999999999999",
      L"-99999999999999999999999999999999999999",
  };
  // A reference to the array's own pointer, again so that the subtraction below gives the case
  // number.
  for (const wchar_t* const& text : cases) {
    SCOPED_TRACE(::testing::Message() << "case #" << (&text - cases));
    EXPECT_EQ(ShareSecondsFromText(text), std::nullopt);
    EXPECT_EQ(ShareMinutesFromText(text), std::nullopt);
    // One ticked row, so that a refusal for an empty or unticked list cannot take the place of the
    // text's error.
    const TaskList tasks = ListOf({Row(L"D:\\T\\001.part", true)});
    Monitor monitor;
    FakeProbe probe;
    const Monitor::StartStopStep step = monitor.StartStop(text, tasks, probe);
    // The expected text is joined by hand, so "%s 五" has to come out exactly as it went in.
    // Inserting it and then formatting the result once more would change it.
    EXPECT_EQ(step.error, L"'" + std::wstring(text) + L"' is not a valid integer value");
    EXPECT_EQ(step.notice, MonitorNotice::None);
  }
}

// The minutes are shown from the text: "+05" appears as "+05" and not as 5. Without an action
// argument the texts name the same action as for `PowerAction::PowerOff`.
TEST(MonitorTexts, BalloonAndStatusCarryTheMinutesTextAsTyped) {
  EXPECT_EQ(CompletedBalloonText(L"30"), L"下载已完成,进入共享：30分钟后关机！");
  EXPECT_EQ(SharingStatusText(L"30"), L"进入共享：30分钟后关机！");
  EXPECT_EQ(SharingStatusText(L"+05"), L"进入共享：+05分钟后关机！");
  EXPECT_EQ(CompletedBalloonText(L"30", PowerAction::Sleep), L"下载已完成,进入共享：30分钟后睡眠！");
  EXPECT_EQ(SharingStatusText(L"45", PowerAction::Hibernate), L"进入共享：45分钟后休眠！");
  EXPECT_EQ(SharingStatusText(L"5", PowerAction::Reboot), L"进入共享：5分钟后重启！");
}

// ---- completion test ----

struct GoneCase {
  const char* name;
  std::vector<TaskRow> rows;
  std::map<std::wstring, ProbeResult> answers;  // anything else is NotFound
  bool allGone;
  // The exact paths in the exact order, so a probe too many fails the case as much as a missing
  // one.
  std::vector<std::wstring> probed;
};

// For each ticked row the file is probed first. File and Unreachable mean not gone, and Directory
// means gone, all without a further look. NotFound leads to a probe of the row's folder, and the
// file is gone only if that answers Directory. An unplugged drive and a mistyped folder therefore
// keep the monitor waiting.
TEST(AllTasksGone, DecidesFromTickedRowsOnlyAndNeverFromAnUnreachablePlace) {
  const auto F = ProbeResult::File;
  const auto D = ProbeResult::Directory;
  const auto U = ProbeResult::Unreachable;
  const std::wstring a = L"D:\\T\\001.part", b = L"D:\\T\\002.part", dir = L"D:\\T\\";
  // In "directory probed once per call" both files are NotFound, but the folder's answer is reused
  // for the second row: a, dir, b. In "every row visited after a file is found" the result is
  // settled by a, yet b and then its folder are still probed. An empty list gives true, as does
  // one without ticks, so a caller has to turn those away itself.
  const GoneCase cases[] = {
      {"ticked file still there", {Row(a, true)}, {{a, F}, {dir, D}}, false, {a}},
      {"path now names a directory", {Row(a, true)}, {{a, D}}, true, {a}},
      {"file gone from a reachable directory", {Row(a, true)}, {{dir, D}}, true, {a, dir}},
      {"directory unreachable", {Row(a, true)}, {{dir, U}}, false, {a, dir}},
      {"directory itself gone", {Row(a, true)}, {}, false, {a, dir}},
      {"directory path names a file", {Row(a, true)}, {{dir, F}}, false, {a, dir}},
      {"file unreachable", {Row(a, true)}, {{a, U}, {dir, D}}, false, {a}},
      {"bare name in the current directory", {Row(L"001.part", true)}, {}, true, {L"001.part"}},
      {"directory probed once per call", {Row(a, true), Row(b, true)}, {{dir, D}}, true, {a, dir, b}},
      {"unticked rows never probed", {Row(a, false), Row(b, false)}, {{a, F}, {b, F}}, true, {}},
      {"every row visited after a file is found",
       {Row(a, true), Row(L"E:\\x.part", false), Row(b, true)}, {{a, F}, {dir, D}}, false, {a, b, dir}},
      {"no rows at all", {}, {}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProbe probe;
    probe.answers = c.answers;
    EXPECT_EQ(AllTasksGone(ListOf(c.rows), probe), c.allGone);
    EXPECT_THAT(probe.probed, ElementsAreArray(c.probed));
  }
}

// The folder's answer is reused within one call but not across calls. If it were kept, a drive
// that came back would stay unreachable and the watch could not end. Hence four probes here, the
// same two twice.
TEST(AllTasksGone, RemembersNothingBetweenCalls) {
  FakeProbe probe;
  probe.answers = {{L"D:\\T\\", ProbeResult::Unreachable}};
  const TaskList list = ListOf({Row(L"D:\\T\\001.part", true)});
  EXPECT_FALSE(AllTasksGone(list, probe));
  probe.answers = {{L"D:\\T\\", ProbeResult::Directory}};  // the drive is back
  EXPECT_TRUE(AllTasksGone(list, probe));
  EXPECT_THAT(probe.probed, ElementsAre(L"D:\\T\\001.part", L"D:\\T\\", L"D:\\T\\001.part", L"D:\\T\\"));
}

// A directory typed with "/" (or a mix, or a UNC path written with "//") lists files whose rows must
// name those very files: a download still running there keeps the monitor waiting.
TEST(AllTasksGone, RowsListedFromADirectoryTypedWithSlashesAreProbedWhereTheSearchFoundThem) {
  for (const std::wstring dir : {L"D:/eMule/Temp/", L"D:\\eMule/Temp/", L"//server/share/Temp/"}) {
    SCOPED_TRACE(::testing::Message() << "directory #" << dir.size());
    fakes::FakeSearcher searcher;
    searcher.entries = {{L"001.part", false}, {L"002.part", false}};
    TaskList tasks = ListOf(ListPartFiles(PartMask(dir), searcher));
    // Unticked rows are not probed, so without this the result would be true and the list of
    // probes empty.
    tasks.TickAll();
    FakeProbe probe;
    // The files answer only under the spelling the search used. A row written differently would
    // read NotFound, and if its folder were cut back to "D:", the answer for "D:" would make it
    // look finished. The false result below rules that out.
    probe.answers = {{dir + L"001.part", ProbeResult::File}, {dir + L"002.part", ProbeResult::File},
                     {dir, ProbeResult::Directory}, {L"D:", ProbeResult::Directory}};
    EXPECT_FALSE(AllTasksGone(tasks, probe));
    EXPECT_THAT(probe.probed, ElementsAre(dir + L"001.part", dir + L"002.part"));
  }
}

// ---- the monitor ----

class MonitorTest : public ::testing::Test {
 protected:
  const std::wstring a_ = L"D:\\T\\001.part";
  const std::wstring b_ = L"D:\\T\\002.part";
  const std::wstring unticked_ = L"D:\\T\\003.part";

  // The unticked row stands between the two ticked ones, so a row's place in the list differs from
  // its place among the ticked rows. The folder answers Directory, which is what lets a test
  // finish a download by just erasing its file: NotFound in a reachable folder is gone.
  MonitorTest() {
    tasks_ = ListOf({Row(a_, true), Row(unticked_, false), Row(b_, true)});
    probe_.answers = {{a_, ProbeResult::File}, {b_, ProbeResult::File},
                      {unticked_, ProbeResult::File}, {L"D:\\T\\", ProbeResult::Directory}};
  }

  // Both files must be present here, or the start check refuses. A failed ASSERT leaves this
  // helper but not the test that called it, which then goes on with a monitor in the wrong state.
  void StartWatching(const wchar_t* minutes = L"30") {
    ASSERT_EQ(monitor_.StartStop(minutes, tasks_, probe_).notice, MonitorNotice::None);
    ASSERT_EQ(monitor_.State(), MonitorState::Watching);
  }

  // Watching, then both ticked files go and the next tick completes.
  void StartSharing(const wchar_t* minutes = L"30") {
    // Watching has to start before the files are erased. The other way round the start check would
    // find them missing and answer `MissingAtStart`.
    StartWatching(minutes);
    probe_.answers.erase(a_);
    probe_.answers.erase(b_);
    const auto tick = monitor_.WatchTick(tasks_, probe_);
    ASSERT_TRUE(tick.completed);
    ASSERT_EQ(monitor_.State(), MonitorState::Sharing);
  }

  // `caption` is one of the two button texts, while the view holds just a flag; the flag is
  // expected to be true for `text::kStopWatching` and false for the other text.
  void ExpectView(bool watch, bool share, const wchar_t* caption, bool inputs) {
    const MonitorView view = monitor_.View();
    EXPECT_EQ(view.watchTimerOn, watch);
    EXPECT_EQ(view.shareTimerOn, share);
    EXPECT_EQ(view.stopCaption, std::wstring(caption) == text::kStopWatching);
    EXPECT_EQ(view.inputsEnabled, inputs);
  }

  Monitor monitor_;
  TaskList tasks_;
  // Its list of probed paths grows through a whole test, the start check included, so a look at
  // the list at the end covers each round run with it.
  FakeProbe probe_;
};

// A new monitor has an empty status line and does not ask for the system to be kept awake;
// `SystemRequired` turns true with watching.
TEST_F(MonitorTest, StartsIdle) {
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
  ExpectView(false, false, text::kStartWatching, true);
  EXPECT_TRUE(StatusText(monitor_.Status()).empty());
  EXPECT_TRUE(monitor_.RowsMayChange());
  EXPECT_FALSE(monitor_.SystemRequired());
}

TEST_F(MonitorTest, StartAndStopToggleBetweenIdleAndWatching) {
  StartWatching();
  ExpectView(true, false, text::kStopWatching, false);
  EXPECT_EQ(monitor_.ShareSecondsLeft(), 1800);
  EXPECT_FALSE(monitor_.RowsMayChange());
  EXPECT_TRUE(monitor_.SystemRequired());

  // A stop reads its minutes text too: the seconds left become 5 * 60 = 300 and not the 1800 of
  // the start. This is also why a bad text can refuse a stop.
  EXPECT_EQ(monitor_.StartStop(L"5", tasks_, probe_).notice, MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
  ExpectView(false, false, text::kStartWatching, true);
  EXPECT_EQ(monitor_.ShareSecondsLeft(), 300);
  EXPECT_TRUE(StatusText(monitor_.Status()).empty());  // Start/stop leaves the status line alone
}

// The action is settled at the start and named in the balloon and the status line, so a change
// halfway would make the messages already shown untrue. `SetAction` returns false while watching
// and while sharing, and works again once idle.
TEST_F(MonitorTest, TheChosenActionIsNamedWhileSharingAndCannotChangeWhileWatchingOrSharing) {
  const struct {
    PowerAction action;
    const wchar_t* balloon;
    const wchar_t* status;
  } cases[] = {
      {PowerAction::PowerOff, L"下载已完成,进入共享：30分钟后关机！", L"进入共享：30分钟后关机！"},
      {PowerAction::Reboot, L"下载已完成,进入共享：30分钟后重启！", L"进入共享：30分钟后重启！"},
      {PowerAction::Sleep, L"下载已完成,进入共享：30分钟后睡眠！", L"进入共享：30分钟后睡眠！"},
      {PowerAction::Hibernate, L"下载已完成,进入共享：30分钟后休眠！", L"进入共享：30分钟后休眠！"},
  };
  const TaskList ticked = ListOf({Row(a_, true)});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "action " << static_cast<int>(c.action));
    Monitor monitor;
    EXPECT_EQ(monitor.Action(), PowerAction::PowerOff);
    EXPECT_TRUE(monitor.SetAction(c.action));
    FakeProbe present;  // the download is there when watching starts
    present.answers = {{a_, ProbeResult::File}};
    ASSERT_EQ(monitor.StartStop(L"30", ticked, present).notice, MonitorNotice::None);
    // `other` has to differ from the case's own action; if it were the same, the check of
    // `Action()` after the refusals could not tell a refused change from an accepted one.
    const PowerAction other = c.action == PowerAction::Sleep ? PowerAction::Reboot : PowerAction::Sleep;
    EXPECT_FALSE(monitor.SetAction(other)) << "watching";

    FakeProbe gone;  // the file is gone from a folder that is still there
    gone.answers = {{L"D:\\T\\", ProbeResult::Directory}};
    const auto tick = monitor.WatchTick(ticked, gone);
    ASSERT_TRUE(tick.completed);
    EXPECT_EQ(CompletedBalloonText(L"30", monitor.Action()), c.balloon);
    EXPECT_FALSE(monitor.SetAction(other)) << "sharing";
    // The tick that completes leaves the sharing message with an activity mark behind it. A share
    // tick writes the plain message, which is what the table holds.
    monitor.ShareTick(ticked);
    EXPECT_EQ(StatusText(monitor.Status()), c.status);
    EXPECT_EQ(monitor.Action(), c.action);

    // `gone` would make a start fail with `MissingAtStart`. That this call succeeds shows a stop
    // does not check the files.
    ASSERT_EQ(monitor.StartStop(L"30", ticked, gone).notice, MonitorNotice::None);  // stop sharing: idle again
    EXPECT_TRUE(monitor.SetAction(other));
    EXPECT_EQ(monitor.Action(), other);
  }
}

// `AllTasksGone` is true for both of these lists, so a watch started on one of them would complete
// on its first tick. The two notices let the user be told which of the two it was.
TEST_F(MonitorTest, StartingWithoutRowsOrTicksIsRefusedAndNothingStarts) {
  const struct {
    const char* name;
    std::vector<TaskRow> rows;
    MonitorNotice notice;
  } cases[] = {
      {"empty list", {}, MonitorNotice::NoTasks},
      {"rows but none ticked", {Row(a_, false), Row(b_, false)}, MonitorNotice::NothingTicked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Monitor monitor;
    EXPECT_EQ(monitor.StartStop(L"30", ListOf(c.rows), probe_).notice, c.notice);
    EXPECT_EQ(monitor.State(), MonitorState::Idle);
    EXPECT_FALSE(monitor.View().stopCaption);
    EXPECT_TRUE(monitor.View().inputsEnabled);
  }
}

// The ticks are checked before it is decided whether the click starts or stops, so a stop without
// a ticked row is refused as well and the watch goes on.
TEST_F(MonitorTest, StoppingIsRefusedTheSameWayWhenNoRowIsTicked) {
  StartWatching();
  tasks_.UntickAll();
  EXPECT_EQ(monitor_.StartStop(L"30", tasks_, probe_).notice, MonitorNotice::NothingTicked);
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);
  ExpectView(true, false, text::kStopWatching, false);
}

// The text is read before anything else is touched: no file is probed, and no state, timer or
// count changes. While idle the seconds stay at the 0 of a new monitor.
TEST_F(MonitorTest, BadMinutesTextEndsWithAnErrorAndChangesNothing) {
  for (const wchar_t* text : {L"abc", L"", L" 5", L"0x10", L"35791395", L"-35791395"}) {
    SCOPED_TRACE(::testing::Message() << "text of length " << std::wstring(text).size());
    Monitor idle;
    const Monitor::StartStopStep step = idle.StartStop(text, tasks_, probe_);
    EXPECT_EQ(step.error, NotAnIntegerText(text));
    EXPECT_EQ(step.notice, MonitorNotice::None);
    EXPECT_EQ(idle.State(), MonitorState::Idle);
    EXPECT_EQ(idle.ShareSecondsLeft(), 0);
    EXPECT_THAT(probe_.probed, IsEmpty());  // no start check either
  }

  // Two minutes are 120 seconds and one share tick leaves 119. The refused click must keep this
  // count instead of starting it over.
  StartSharing(L"2");
  monitor_.ShareTick(tasks_);
  EXPECT_EQ(monitor_.StartStop(L"abc", tasks_, probe_).error, NotAnIntegerText(L"abc"));
  EXPECT_EQ(monitor_.State(), MonitorState::Sharing);  // the share timer was not turned off
  EXPECT_EQ(monitor_.ShareSecondsLeft(), 119);
  ExpectView(false, true, text::kStopWatching, false);
}

TEST_F(MonitorTest, CompletesOnlyWhenEveryTickedFileIsGone) {
  StartWatching();
  EXPECT_FALSE(monitor_.WatchTick(tasks_, probe_).completed);

  // The first file is now NotFound in a reachable folder and counts as gone, but the second still
  // answers File, which is enough to hold completion back.
  probe_.answers.erase(a_);  // the first download finished
  auto tick = monitor_.WatchTick(tasks_, probe_);
  EXPECT_FALSE(tick.completed);
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);

  probe_.answers.erase(b_);  // and the second
  tick = monitor_.WatchTick(tasks_, probe_);
  EXPECT_TRUE(tick.completed);
  EXPECT_EQ(tick.notice, MonitorNotice::None);
  // This is the third tick, yet one mark follows the message: completing starts the marks over and
  // the completing tick is itself the first.
  EXPECT_EQ(StatusText(monitor_.Status()), L"进入共享：30分钟后关机！>");
  EXPECT_EQ(monitor_.State(), MonitorState::Sharing);
  ExpectView(false, true, text::kStopWatching, false);
  EXPECT_EQ(monitor_.ShareSecondsLeft(), 1800);
  EXPECT_THAT(probe_.probed, ::testing::Not(Contains(unticked_)));
}

// Even turns put the unticked file in place and odd ones take it away, while both ticked files
// stay. Neither change may complete the watch or lead to a probe of that path.
TEST_F(MonitorTest, UntickedFilesMayComeAndGoWithoutBeingLookedAt) {
  StartWatching();
  for (int i = 0; i < 5; ++i) {
    if (i % 2) probe_.answers.erase(unticked_);
    else probe_.answers[unticked_] = ProbeResult::File;
    EXPECT_FALSE(monitor_.WatchTick(tasks_, probe_).completed);
  }
  EXPECT_THAT(probe_.probed, ::testing::Not(Contains(unticked_)));
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);
}

TEST_F(MonitorTest, AnUnpluggedDriveDoesNotCountAsFinishedDownloads) {
  StartWatching();
  // The two files wait for different reasons: the first is itself unreachable, the second is
  // NotFound but its folder is unreachable. Treating either as finished would lead on to the power
  // action because a drive was pulled out.
  probe_.answers = {{a_, ProbeResult::Unreachable}, {b_, ProbeResult::NotFound},
                    {L"D:\\T\\", ProbeResult::Unreachable}};
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(monitor_.WatchTick(tasks_, probe_).completed);
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);

  probe_.answers = {{L"D:\\T\\", ProbeResult::Directory}};  // back, and both files are gone
  EXPECT_TRUE(monitor_.WatchTick(tasks_, probe_).completed);
}

TEST_F(MonitorTest, TheStatusLineSaysWhileTheStorageIsLostAndUntilWatchingStops) {
  StartWatching();
  // The verdicts are made by hand, as only the two-step form lets a test say what a round found
  // about the storage. Each one needs its own `BeginWatchTick`, because a verdict with no round
  // out is ignored.
  RoundVerdict lost;
  lost.complete = true;
  lost.storageLost = true;
  ASSERT_TRUE(monitor_.BeginWatchTick(tasks_).round);
  EXPECT_FALSE(monitor_.FinishWatchTick(tasks_, lost).completed);
  EXPECT_EQ(StatusText(monitor_.Status()), std::wstring(text::kStorageLost) + L">");
  ASSERT_TRUE(monitor_.BeginWatchTick(tasks_).round);
  // A default verdict is incomplete and so tells nothing about the storage, neither lost nor back.
  // It still counts as a tick, which is why three marks are expected after the next one.
  monitor_.FinishWatchTick(tasks_, RoundVerdict{});  // cut short: the line stays
  EXPECT_TRUE(monitor_.Status().storageLost);
  ASSERT_TRUE(monitor_.BeginWatchTick(tasks_).round);
  RoundVerdict back;
  back.complete = true;
  monitor_.FinishWatchTick(tasks_, back);
  EXPECT_EQ(StatusText(monitor_.Status()), L">>>");

  ASSERT_TRUE(monitor_.BeginWatchTick(tasks_).round);
  monitor_.FinishWatchTick(tasks_, lost);
  monitor_.StartStop(L"30", tasks_, probe_);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
  EXPECT_FALSE(monitor_.Status().storageLost) << "stopped: nothing is watched any more";
}

TEST_F(MonitorTest, ATickedPathThatNowNamesADirectoryCountsAsGone) {
  StartWatching();
  probe_.answers[a_] = ProbeResult::Directory;
  probe_.answers[b_] = ProbeResult::Directory;
  EXPECT_TRUE(monitor_.WatchTick(tasks_, probe_).completed);
}

// The marks follow the tick number modulo 14: ticks 1 to 13 show that many, tick 14 shows none and
// tick 15 shows one again.
TEST_F(MonitorTest, ActivityIndicatorCyclesThroughThirteenMarksThenEmpty) {
  StartWatching();
  for (int i = 1; i <= 13; ++i) {
    monitor_.WatchTick(tasks_, probe_);
    EXPECT_EQ(StatusText(monitor_.Status()), std::wstring(i, L'>'));
  }
  monitor_.WatchTick(tasks_, probe_);
  EXPECT_EQ(StatusText(monitor_.Status()), L"");
  monitor_.WatchTick(tasks_, probe_);
  EXPECT_EQ(StatusText(monitor_.Status()), L">");
}

// An empty list would pass for all gone, so the tick has to report `NoTasks` instead of
// completing. It still moves the indicator, hence two marks after two ticks.
TEST_F(MonitorTest, TickWithoutRowsReportsNoTasksAndKeepsWatching) {
  StartWatching();
  const TaskList empty;
  for (int i = 0; i < 2; ++i) {
    const auto tick = monitor_.WatchTick(empty, probe_);
    EXPECT_EQ(tick.notice, MonitorNotice::NoTasks);
    EXPECT_FALSE(tick.completed);
    EXPECT_EQ(monitor_.State(), MonitorState::Watching);
  }
  EXPECT_EQ(StatusText(monitor_.Status()), L">>");
}

// The minutes box is disabled while watching; a bad text that reaches a click all the same is
// refused, and the ticks go on with the minutes taken at the start.
TEST_F(MonitorTest, ABadTextAtAClickWhileWatchingIsRefusedAndTheTicksKeepTheStartsMinutes) {
  // "+02" is 120 seconds. Both the text and the number must survive the refused click, since the
  // completion below prints the one and counts down from the other.
  StartWatching(L"+02");
  monitor_.WatchTick(tasks_, probe_);
  const auto click = monitor_.StartStop(L"abc", tasks_, probe_);
  EXPECT_EQ(click.error, NotAnIntegerText(L"abc"));
  EXPECT_EQ(click.notice, MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);
  EXPECT_EQ(monitor_.Minutes(), (ShareMinutes{L"+02", 120}));

  const auto tick = monitor_.WatchTick(TaskList{}, probe_);  // its Start/stop takes no text
  EXPECT_EQ(tick.notice, MonitorNotice::NoTasks);
  EXPECT_EQ(StatusText(monitor_.Status()), L">>");
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);

  probe_.answers.erase(a_);
  probe_.answers.erase(b_);
  EXPECT_TRUE(monitor_.WatchTick(tasks_, probe_).completed);
  EXPECT_EQ(StatusText(monitor_.Status()), L"进入共享：+02分钟后关机！>");
  EXPECT_EQ(monitor_.ShareSecondsLeft(), 120);
}

TEST_F(MonitorTest, LateTicksOutsideTheirStateDecideNothing) {
  // Idle with every ticked file gone: a stray watch tick must not start sharing.
  probe_.answers.clear();
  probe_.answers[L"D:\\T\\"] = ProbeResult::Directory;
  const auto watch = monitor_.WatchTick(tasks_, probe_);
  EXPECT_FALSE(watch.completed);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
  // The state is looked at before any file, so a timer message that arrives late costs no disk
  // access either.
  EXPECT_THAT(probe_.probed, IsEmpty());

  const auto share = monitor_.ShareTick(tasks_);
  EXPECT_FALSE(share.showWarning);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
  EXPECT_TRUE(StatusText(monitor_.Status()).empty());
}

// A share tick that finds 0 seconds left shows the warning; otherwise it takes one off. For "1"
// the ticks 1 to 60 bring 60 down to 0 and tick 61 warns; for "0" the first tick does. The sum is
// minutes * 60 + 1.
TEST_F(MonitorTest, SharingCountdownShowsTheWarningAfterMinutesTimesSixtyPlusOneTicks) {
  const struct {
    const wchar_t* minutes;
    int warningTick;
  } cases[] = {{L"0", 1}, {L"1", 61}, {L"30", 1801}, {L"+01", 61}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    Monitor monitor;
    TaskList tasks = ListOf({Row(a_, true)});
    FakeProbe probe;
    probe.answers = {{a_, ProbeResult::File}, {L"D:\\T\\", ProbeResult::Directory}};
    ASSERT_EQ(monitor.StartStop(c.minutes, tasks, probe).notice, MonitorNotice::None);
    probe.answers.erase(a_);
    ASSERT_TRUE(monitor.WatchTick(tasks, probe).completed);

    for (int tick = 1; tick < c.warningTick; ++tick) {
      ASSERT_FALSE(monitor.ShareTick(tasks).showWarning) << "tick " << tick;
      ASSERT_EQ(StatusText(monitor.Status()), SharingStatusText(c.minutes));
      ASSERT_EQ(monitor.State(), MonitorState::Sharing);
    }
    const auto last = monitor.ShareTick(tasks);
    EXPECT_TRUE(last.showWarning);
    EXPECT_EQ(last.notice, MonitorNotice::None);
    // When the countdown runs out the status line is emptied, whereas a stop by the user leaves
    // the sharing message standing.
    EXPECT_TRUE(StatusText(monitor.Status()).empty());
    EXPECT_EQ(monitor.State(), MonitorState::Idle);
    EXPECT_FALSE(monitor.View().shareTimerOn);
    EXPECT_FALSE(monitor.View().stopCaption);
    EXPECT_TRUE(monitor.View().inputsEnabled);
    // The count does not stay at 0: the end goes through the same Start/stop step as a click,
    // which sets it from the minutes again, 60 for "1".
    EXPECT_EQ(monitor.ShareSecondsLeft(), ShareSecondsFromText(c.minutes));  // reset by Start/stop
    EXPECT_FALSE(monitor.ShareTick(tasks).showWarning);  // over
  }
}

// The warning depends on exactly 0 being reached. "-1" starts at -60 and each tick moves further
// away, to -260 after 200 ticks, so sharing lasts until the user stops it.
TEST_F(MonitorTest, NegativeMinutesKeepSharingUntilStopped) {
  StartSharing(L"-1");
  for (int tick = 1; tick <= 200; ++tick) {
    ASSERT_FALSE(monitor_.ShareTick(tasks_).showWarning) << "tick " << tick;
    ASSERT_EQ(monitor_.ShareSecondsLeft(), -60 - tick);
  }
  EXPECT_EQ(monitor_.State(), MonitorState::Sharing);
  EXPECT_EQ(monitor_.StartStop(L"-1", tasks_, probe_).notice, MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
}

// -2147483640 is 8 above the smallest 32-bit value, so eight ticks reach it and further ones must
// leave it there. A count that wrapped to the largest value would run down to 0 in the end and
// show a warning that negative minutes are meant to rule out.
TEST_F(MonitorTest, TheCountdownNeverWrapsPastTheSmallestValue) {
  StartSharing(L"-35791394");
  EXPECT_EQ(monitor_.ShareSecondsLeft(), -2147483640);
  for (int tick = 1; tick <= 8; ++tick) monitor_.ShareTick(tasks_);
  EXPECT_EQ(monitor_.ShareSecondsLeft(), std::numeric_limits<std::int32_t>::min());
  for (int tick = 1; tick <= 5; ++tick) {
    EXPECT_FALSE(monitor_.ShareTick(tasks_).showWarning);
    EXPECT_EQ(monitor_.ShareSecondsLeft(), std::numeric_limits<std::int32_t>::min());
  }
  EXPECT_EQ(monitor_.State(), MonitorState::Sharing);
}

// The message stays although nothing counts down any more, and a share tick that was still under
// way finds the monitor idle and does nothing.
TEST_F(MonitorTest, StoppingWhileSharingKeepsTheSharingMessage) {
  StartSharing();
  monitor_.ShareTick(tasks_);
  EXPECT_EQ(monitor_.StartStop(L"30", tasks_, probe_).notice, MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
  ExpectView(false, false, text::kStartWatching, true);
  EXPECT_EQ(StatusText(monitor_.Status()), L"进入共享：30分钟后关机！");
  EXPECT_FALSE(monitor_.ShareTick(tasks_).showWarning);
}

// A click with nothing ticked is refused and changes nothing, but the end of the countdown may not
// be held up this way: the share timer goes off and the warning is shown, with the notice passed
// along beside it.
TEST_F(MonitorTest, ShutdownPassesOnTheNoticeOfItsStartStop) {
  StartSharing(L"0");
  tasks_.UntickAll();  // cannot happen through the window, but the notice must not be lost
  const auto tick = monitor_.ShareTick(tasks_);
  EXPECT_TRUE(tick.showWarning);
  EXPECT_EQ(tick.notice, MonitorNotice::NothingTicked);
  EXPECT_FALSE(monitor_.View().shareTimerOn);
  EXPECT_TRUE(StatusText(monitor_.Status()).empty());
}

// The tick that ends sharing uses the minutes taken at the start and does not read the box again,
// so the bad text neither blocks the warning nor turns up as a second error.
TEST_F(MonitorTest, ABadTextAtAClickWhileSharingIsRefusedAndTheCountdownEndsAsStarted) {
  StartSharing(L"0");
  const auto click = monitor_.StartStop(L"x", tasks_, probe_);  // the minutes box no longer holds a number
  EXPECT_EQ(click.error, NotAnIntegerText(L"x"));
  EXPECT_EQ(monitor_.State(), MonitorState::Sharing);
  const auto tick = monitor_.ShareTick(tasks_);
  EXPECT_TRUE(tick.showWarning);
  EXPECT_EQ(tick.notice, MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
  EXPECT_TRUE(StatusText(monitor_.Status()).empty());
}

TEST_F(MonitorTest, WatchingCanStartAgainAfterTheWarningWasShown) {
  StartSharing(L"0");
  ASSERT_TRUE(monitor_.ShareTick(tasks_).showWarning);
  // Both files have to be back first, or the start check would refuse the second watch.
  probe_.answers[a_] = ProbeResult::File;
  probe_.answers[b_] = ProbeResult::File;
  StartWatching(L"0");
  EXPECT_FALSE(monitor_.WatchTick(tasks_, probe_).completed);
  // One mark: the indicator starts afresh with the new watch and carries nothing over from the
  // first.
  EXPECT_EQ(StatusText(monitor_.Status()), L">");
}

// ---- the start check ----

// A ticked row whose file is not there when watching starts would count as a finished download on
// the first tick: starting is refused and names it.
TEST_F(MonitorTest, StartIsRefusedWhileATickedFileIsNotThere) {
  const auto F = ProbeResult::File;
  const auto D = ProbeResult::Directory;
  const auto U = ProbeResult::Unreachable;
  const std::wstring dir = L"D:\\T\\";
  const struct {
    const char* name;
    std::map<std::wstring, ProbeResult> answers;  // anything else is NotFound
    MonitorNotice notice;
    // File names without their folder, in the order of the rows, as the message to the user lists
    // them.
    std::vector<std::wstring> missing;
  } cases[] = {
      {"both there", {{a_, F}, {b_, F}, {dir, D}}, MonitorNotice::None, {}},
      {"one gone from a reachable directory", {{a_, F}, {dir, D}}, MonitorNotice::MissingAtStart, {L"002.part"}},
      {"both gone", {{dir, D}}, MonitorNotice::MissingAtStart, {L"001.part", L"002.part"}},
      {"a path that names a directory", {{a_, D}, {b_, F}, {dir, D}}, MonitorNotice::MissingAtStart, {L"001.part"}},
      // Nothing here counts as gone on a tick either: watching may start and simply waits.
      {"directory unreachable", {{dir, U}}, MonitorNotice::None, {}},
      {"file unreachable", {{a_, U}, {b_, F}, {dir, D}}, MonitorNotice::None, {}},
      {"only the unticked row's file is gone", {{a_, F}, {b_, F}, {dir, D}}, MonitorNotice::None, {}},
  };
  // The start check uses the same idea of gone as a tick. With the folder unreachable both files
  // are NotFound but not gone, so the start is allowed; with the folder reachable the same answer
  // refuses it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Monitor monitor;
    FakeProbe probe;
    probe.answers = c.answers;
    EXPECT_EQ(monitor.StartStop(L"30", tasks_, probe).notice, c.notice);
    EXPECT_EQ(monitor.State(), c.notice == MonitorNotice::None ? MonitorState::Watching : MonitorState::Idle);
    EXPECT_EQ(monitor.View().stopCaption, c.notice == MonitorNotice::None);
    // The names are compared only for a refusal on account of missing files; the other cases say
    // nothing about what `MissingAtStart()` returns.
    if (c.notice == MonitorNotice::MissingAtStart) {
      EXPECT_THAT(monitor.MissingAtStart(), ElementsAreArray(c.missing));
    }
    EXPECT_THAT(probe.probed, ::testing::Not(Contains(unticked_)));
  }
}

TEST_F(MonitorTest, ARefusedStartCanBeRetriedOnceTheListIsFresh) {
  probe_.answers.erase(b_);
  EXPECT_EQ(monitor_.StartStop(L"30", tasks_, probe_).notice, MonitorNotice::MissingAtStart);
  const auto tick = monitor_.WatchTick(tasks_, probe_);  // a stray tick after the refusal
  EXPECT_FALSE(tick.completed);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);

  // The new list no longer holds the row whose file was missing, and the refused attempt left
  // nothing behind that could block this one.
  tasks_ = ListOf({Row(a_, true)});  // 刷新当前任务, then tick again
  EXPECT_EQ(monitor_.StartStop(L"30", tasks_, probe_).notice, MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);
}

// Exactly five names get no ellipsis. With seven, the first five are listed and "…" on its own
// line stands for the other two, which keeps the message box from growing with the list.
TEST(MissingAtStartText, NamesTheFirstFiveRowsThenAnEllipsis) {
  const std::wstring before =
      L"以下已勾选任务的临时文件不存在（可能已经下载完成、已被删除，或目录填写有误），无法开始监控：\n";
  const std::wstring after = L"\n请先点击“刷新当前任务”，再选择要监控的任务。";
  EXPECT_EQ(MissingAtStartText({L"001.part"}), before + L"001.part" + after);
  EXPECT_EQ(MissingAtStartText({L"1", L"2", L"3", L"4", L"5"}), before + L"1\n2\n3\n4\n5" + after);
  EXPECT_EQ(MissingAtStartText({L"1", L"2", L"3", L"4", L"5", L"6", L"7"}), before + L"1\n2\n3\n4\n5\n…" + after);
  // The message spells the button's caption itself. This ties the two together, so renaming the
  // button without changing the message fails here.
  EXPECT_NE(after.find(text::kRefresh), std::wstring::npos) << "the refusal points to 刷新当前任务";
}

// ---- probes off the window's thread: late and overlapping answers ----

TEST(ProbeRound, CopiesTheTickedRowsAndJudgesThemByTheMonitorsRules) {
  const std::wstring a = L"D:\\T\\001.part", b = L"D:\\T\\002.part", dir = L"D:\\T\\";
  TaskList tasks = ListOf({Row(a, true), Row(L"D:\\T\\003.part", false), Row(b, true)});
  // The flag is `withNames`: a tick needs just the yes or no, while a start check also collects
  // the names of the missing files.
  const ProbeRound tick = MakeProbeRound(tasks, false);
  const ProbeRound check = MakeProbeRound(tasks, true);
  // Only ticked rows are copied, so the file that was third in the list is row 1 of the round.
  ASSERT_EQ(tick.rows.Size(), 2u);
  tasks.Clear();  // the window's list may change meanwhile: a round has its own copy
  EXPECT_EQ(tick.rows[1].FullPath, b);

  const struct {
    const char* name;
    std::map<std::wstring, ProbeResult> answers;  // anything else is NotFound
    bool allGone;
    std::vector<std::wstring> gone;
  } cases[] = {
      {"both there", {{a, ProbeResult::File}, {b, ProbeResult::File}}, false, {}},
      {"one gone", {{a, ProbeResult::File}, {dir, ProbeResult::Directory}}, false, {L"002.part"}},
      {"both gone", {{dir, ProbeResult::Directory}}, true, {L"001.part", L"002.part"}},
      {"directory unreachable", {{dir, ProbeResult::Unreachable}}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both kinds of round must reach the same `allGone`; asking for names adds the list and
    // changes no judgement. A round is not used up by running it, so the same two serve all the
    // cases.
    for (const ProbeRound* round : {&tick, &check}) {
      FakeProbe probe;
      probe.answers = c.answers;
      const RoundVerdict verdict = RunProbeRound(*round, probe);
      EXPECT_TRUE(verdict.complete);
      EXPECT_EQ(verdict.allGone, c.allGone);
      if (round->withNames) {
        EXPECT_THAT(verdict.gone, ElementsAreArray(c.gone));
      } else {
        EXPECT_THAT(verdict.gone, IsEmpty());
      }
      EXPECT_THAT(probe.probed, ::testing::Not(Contains(L"D:\\T\\003.part")));
    }
  }
}

// A drive unmounted from the download folder leaves the empty folder behind, in which every file
// looks gone: a tick judges the rows only while the folder is on the storage it was on at the start.
TEST(ProbeRound, ATickJudgesTheRowsOnlyOnTheStorageOfTheStart) {
  // The two numbers tell one storage from another, and both have to match: the cases "other
  // device" and "other mount" each change just one of them.
  const StorageIdentity disk{0x0801, 42};
  // Under the Posix rules only "/" separates, so both files belong to the same folder in spite of
  // the ":" and the "\" in the names. A split at either would ask for the storage of a folder that
  // is not in the round.
  const std::wstring dir = L"/srv/amule\\temp/", a = dir + L"a:b.part", b = dir + L"c\\d.part";
  const struct {
    const char* name;
    // Empty means the folder could not be examined. Two empty values count as lost storage,
    // although `std::optional` would compare them as equal: not knowing twice is no proof that the
    // storage is the same.
    std::optional<StorageIdentity> atStart, now;
    ProbeResult fileA;  // b is gone
    bool allGone, storageLost;
  } cases[] = {
      {"same storage, one there", disk, disk, ProbeResult::File, false, false},
      {"same storage, all gone", disk, disk, ProbeResult::NotFound, true, false},
      {"other device", disk, StorageIdentity{0x0802, 42}, ProbeResult::NotFound, false, true},
      {"other mount", disk, StorageIdentity{0x0801, 43}, ProbeResult::NotFound, false, true},
      {"folder not examinable now", disk, std::nullopt, ProbeResult::NotFound, false, true},
      {"folder not examinable at the start", std::nullopt, disk, ProbeResult::NotFound, false, true},
      {"never examinable", std::nullopt, std::nullopt, ProbeResult::NotFound, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRound tick = MakeProbeRound(ListOf({Row(a, true), Row(b, true)}), false);
    tick.paths = PathStyle::Posix;
    tick.checksStorage = true;
    // What the start check would have recorded, put in by hand: each folder with the storage it
    // was on.
    tick.storages = {{dir, c.atStart}};
    FakeProbe probe;
    // The folder answers Directory in each case, just as an empty mount point would. By the files
    // alone the lost cases would read as all gone, so the comparison of the storage is what holds
    // them back.
    probe.answers = {{a, c.fileA}, {dir, ProbeResult::Directory}};
    fakes::SharedStorage storage(c.now);

    const RoundVerdict verdict = RunProbeRound(tick, probe, &storage);

    EXPECT_TRUE(verdict.complete);
    EXPECT_EQ(verdict.allGone, c.allGone);
    EXPECT_EQ(verdict.storageLost, c.storageLost);
    // The verdict carries what was found now, not what the round was given. The folder is asked
    // about once, though two rows lie in it.
    EXPECT_EQ(verdict.storages, (FolderStorages{{dir, c.now}}));
    EXPECT_THAT(storage.Asked(), ElementsAre(dir));
    if (c.storageLost) {
      EXPECT_THAT(probe.probed, IsEmpty()) << "nothing is probed on other storage";
    }
  }
}

// The start check records the storage and judges the rows as always; without a storage probe a
// tick judges the rows alone.
TEST(ProbeRound, TheStartCheckRecordsTheStorageOfTheRowsFolder) {
  const StorageIdentity disk{7, 9};
  fakes::SharedStorage storage(disk);
  FakeProbe probe;
  probe.answers = {{L"D:\\T\\", ProbeResult::Directory}};
  ProbeRound check = MakeProbeRound(ListOf({Row(L"D:\\T\\001.part", true)}), true);
  // The round is given no earlier storage and yet is not judged as lost: a start check has nothing
  // to compare with and supplies the record for later ticks. The missing file is still found and
  // named.
  const RoundVerdict verdict = RunProbeRound(check, probe, &storage);
  EXPECT_EQ(verdict.storages, (FolderStorages{{L"D:\\T\\", disk}}));
  EXPECT_FALSE(verdict.storageLost);
  EXPECT_THAT(verdict.gone, ElementsAre(L"001.part"));
  EXPECT_THAT(storage.Asked(), ElementsAre(L"D:\\T\\"));

  ProbeRound tick = MakeProbeRound(ListOf({Row(L"001.part", true)}), false);
  tick.checksStorage = true;
  tick.storages = {{L"", disk}};
  // Only the first number changes, from 7 to 8, and that alone makes the tick report the storage
  // as lost.
  storage.Set(StorageIdentity{8, 9});
  EXPECT_TRUE(RunProbeRound(tick, probe, &storage).storageLost);
  EXPECT_EQ(storage.Asked().back(), L"") << "a row without a directory is in the current one";
  EXPECT_TRUE(RunProbeRound(tick, probe).allGone) << "no storage probe: the rows alone decide";
}

// Linux names may hold ":" and "\": the row is judged against the folder it was listed in.
TEST(AllTasksGone, PosixNamesWithColonsAndBackslashesAreJudgedInTheirOwnFolder) {
  const std::wstring dir = L"/home/u/Temp/";
  const TaskList tasks = ListOf({Row(dir + L"Episode 1: Pilot.part", true), Row(dir + L"a\\b.part", true)});
  FakeProbe probe;
  probe.answers = {{dir, ProbeResult::Directory}};
  EXPECT_TRUE(AllTasksGone(tasks, probe, PathStyle::Posix));
  EXPECT_THAT(probe.probed, Contains(dir));
  // By the Windows rules the folder of the second row would end at the backslash, as
  // "/home/u/Temp/a\", which the fake does not know. A file in a missing folder is not gone, so
  // the result turns to false.
  EXPECT_FALSE(AllTasksGone(tasks, probe, PathStyle::Windows)) << "the folders the Windows rules see are not there";
}

TEST(ProbeRound, AnAbandonedRoundStopsProbingAndIsIncomplete) {
  TaskList tasks = ListOf({Row(L"D:\\T\\001.part", true), Row(L"D:\\T\\002.part", true)});
  for (const bool withNames : {false, true}) {
    SCOPED_TRACE(withNames ? "start check" : "tick");
    std::atomic<bool> abandoned{false};
    class AbandoningProbe final : public FileProbe {
     public:
      explicit AbandoningProbe(std::atomic<bool>& flag) : flag_(flag) {}
      int calls = 0;
      // The first file reads NotFound, which would normally lead to a probe of its folder. One
      // call in all therefore shows that the flag is looked at before the folder as well as before
      // the next row.
      ProbeResult Probe(const std::wstring& path) override {
        ++calls;
        flag_ = true;  // the round is abandoned while its first probe runs
        // A path ending in a backslash is the folder. With these answers a round that ignored the
        // flag would find both files gone, so the checks below would fail loudly.
        return path.back() == L'\\' ? ProbeResult::Directory : ProbeResult::NotFound;
      }

     private:
      std::atomic<bool>& flag_;
    } probe(abandoned);
    const RoundVerdict verdict = RunProbeRound(MakeProbeRound(tasks, withNames), probe, &abandoned);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_FALSE(verdict.complete);
    EXPECT_FALSE(verdict.allGone);
    // The one file already found missing is not reported either: a round that was cut short gives
    // no partial list.
    EXPECT_THAT(verdict.gone, IsEmpty());
  }
}

// The exception ends inside `RunProbeRound` and comes out as an incomplete verdict. A device that
// fails during a probe is thus neither a crash nor a finished download.
TEST(ProbeRound, AFailingProbeLeavesTheRoundIncomplete) {
  class FailingProbe final : public FileProbe {
   public:
    ProbeResult Probe(const std::wstring&) override { throw std::runtime_error("device lost"); }
  } probe;
  const RoundVerdict verdict = RunProbeRound(MakeProbeRound(ListOf({Row(L"D:\\T\\1.part", true)}), false), probe);
  EXPECT_FALSE(verdict.complete);
  EXPECT_FALSE(verdict.allGone);
}

// What a round stuck until after a stop would bring back: every ticked file gone.
RoundVerdict AllGoneVerdict() {
  RoundVerdict verdict;
  verdict.complete = true;
  verdict.allGone = true;
  return verdict;
}

TEST_F(MonitorTest, ATickWaitsForTheRoundThatIsStillOut) {
  StartWatching();
  // `BeginWatchTick` hands out the round and remembers that it is out; until an answer or a stop,
  // further ticks get none. A drive that hangs therefore cannot pile up rounds.
  const auto first = monitor_.BeginWatchTick(tasks_);
  ASSERT_TRUE(first.round.has_value());
  EXPECT_TRUE(monitor_.TickPending());
  for (int i = 0; i < 3; ++i) {
    const auto waiting = monitor_.BeginWatchTick(tasks_);
    EXPECT_FALSE(waiting.round.has_value()) << "no second round while one is out";
    EXPECT_EQ(waiting.notice, MonitorNotice::None);
  }
  EXPECT_EQ(StatusText(monitor_.Status()), L"") << "the indicator moves only with a tick that completed";

  probe_.answers.clear();  // every file gone by the time the stuck round comes back
  probe_.answers[L"D:\\T\\"] = ProbeResult::Directory;
  // The round is judged by what the probe finds when it runs, not by the state of the files when
  // it was handed out.
  const RoundVerdict verdict = RunProbeRound(*first.round, probe_);
  EXPECT_TRUE(monitor_.FinishWatchTick(tasks_, verdict).completed);
  EXPECT_FALSE(monitor_.TickPending());
  EXPECT_EQ(monitor_.State(), MonitorState::Sharing);
}

TEST_F(MonitorTest, LateAnswersAfterStopOrRestartDecideNothing) {
  const struct {
    const char* name;
    bool restart;  // 开始监控 again before the late answers arrive
  } cases[] = {{"stopped", false}, {"stopped and started again", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Monitor monitor;
    ASSERT_EQ(monitor.StartStop(L"30", tasks_, probe_).notice, MonitorNotice::None);
    const auto stuck = monitor.BeginWatchTick(tasks_);
    ASSERT_TRUE(stuck.round.has_value());
    // A stop does not wait for the round that is out. It forgets it, so `TickPending` is false at
    // once and the button works even with a hanging drive.
    ASSERT_EQ(monitor.StartStop(L"30", tasks_, probe_).notice, MonitorNotice::None);  // 停止监控, at once
    EXPECT_EQ(monitor.State(), MonitorState::Idle);
    EXPECT_FALSE(monitor.TickPending());
    if (c.restart) {
      ASSERT_EQ(monitor.StartStop(L"30", tasks_, probe_).notice, MonitorNotice::None);
    }

    // The verdict says that every file is gone, but no round is awaited: the stop dropped the old
    // one and the restarted watch has not begun a tick. Taking it would start sharing while the
    // downloads are still running.
    const auto late = monitor.FinishWatchTick(tasks_, AllGoneVerdict());
    EXPECT_FALSE(late.completed);
    EXPECT_EQ(monitor.State(), c.restart ? MonitorState::Watching : MonitorState::Idle);
    EXPECT_EQ(StatusText(monitor.Status()), L"") << "a stale round does not move the indicator";
    if (c.restart) {
      const auto next = monitor.BeginWatchTick(tasks_);
      EXPECT_TRUE(next.round.has_value()) << "the restarted watch is not held up by the stale round";
    }
  }
}

TEST_F(MonitorTest, ARoundCountsOnceAndAnIncompleteOneNeverCompletes) {
  StartWatching();
  const auto tick = monitor_.BeginWatchTick(tasks_);
  ASSERT_TRUE(tick.round.has_value());
  // Complete and all gone are judged separately: this verdict reads as finished but lacks the
  // first flag. It does end its round and moves the indicator by one mark, unlike a stale answer.
  RoundVerdict cutShort = AllGoneVerdict();
  cutShort.complete = false;  // however it reads, a round that was cut short is no completion
  EXPECT_FALSE(monitor_.FinishWatchTick(tasks_, cutShort).completed);
  EXPECT_EQ(StatusText(monitor_.Status()), L">");
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);

  // This verdict would complete the watch if a round were out. The first answer closed the round,
  // so neither the state nor the marks move.
  EXPECT_FALSE(monitor_.FinishWatchTick(tasks_, AllGoneVerdict()).completed)
      << "the same round's answer a second time";
  EXPECT_EQ(StatusText(monitor_.Status()), L">");
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);
}

TEST_F(MonitorTest, AStartCheckLocksTheRowsAndItsAnswerCountsOnce) {
  // The first half of a start changes no state; it hands out the check, and `FinishStart` makes
  // the switch to Watching. The rows are locked meanwhile, because the answer concerns the copy in
  // the round and must still fit the list.
  const auto first = monitor_.BeginStartStop(L"30", tasks_);
  ASSERT_TRUE(first.startCheck.has_value());
  EXPECT_TRUE(first.startCheck->withNames);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
  EXPECT_TRUE(monitor_.StartPending());
  EXPECT_FALSE(monitor_.RowsMayChange());
  EXPECT_FALSE(monitor_.BeginWatchTick(tasks_).round.has_value()) << "not watching yet";

  RoundVerdict cutShort;  // the check was cut short: nothing is known, nothing starts
  // No notice is given, as an unfinished check does not show that a file is missing. It does end
  // the pending start and unlocks the button for another attempt.
  EXPECT_EQ(monitor_.FinishStart(tasks_, cutShort), MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle);
  EXPECT_FALSE(monitor_.StartPending());
  // A good answer to the first check, but one that comes after that check was closed. Accepting it
  // would start a watch that the user has already seen fail to start.
  const RoundVerdict present = RunProbeRound(*first.startCheck, probe_);
  EXPECT_EQ(monitor_.FinishStart(tasks_, present), MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Idle) << "no check is out any more";

  const auto second = monitor_.BeginStartStop(L"30", tasks_);
  EXPECT_EQ(monitor_.FinishStart(tasks_, RunProbeRound(*second.startCheck, probe_)), MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Watching);
  EXPECT_FALSE(monitor_.RowsMayChange());
  // The old answer again, now while watching. It must not act like another click on Start/stop,
  // which would end the watch.
  EXPECT_EQ(monitor_.FinishStart(tasks_, present), MonitorNotice::None);
  EXPECT_EQ(monitor_.State(), MonitorState::Watching) << "a second answer to the same check changes nothing";
}

}  // namespace
}  // namespace hx
