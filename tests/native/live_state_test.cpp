// What each row shows it is doing, and what the controller does with it: the question before
// watching paused or stopped downloads, and the live link's schedule and answers. The link informs
// and never decides; the jobs run off the test's thread, and each test waits for their answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/live_link.h"
#include "core/watch_controller.h"
#include "fakes.h"
#include "tests/native/part_met_files.h"
#include "tests/native/sync_fakes.h"

namespace hx {
namespace {

const std::wstring kDir = L"D:\\Temp\\";

using fakes::FakeLink;

LiveAnswer Live(std::vector<LiveDownload> downloads) { return {LinkStatus::Live, std::move(downloads)}; }
LiveDownload Says(std::uint32_t number, TaskState state) { return {number, {state, std::nullopt, std::nullopt}}; }

class LiveStateTest : public ::testing::Test {
 protected:
  LiveStateTest() {
    WatchController::Services services{{searcher_, probe_, mets_, {}, nullptr, link_}, settings_, power_, keepAwake_, {},
                                       PathStyle::Windows, {}};
    services.linkInterval = std::chrono::milliseconds(0);  // every turn may ask; only one at a time
    controller_ = std::make_unique<WatchController>(std::move(services), [this] { announced_.Announce(); });
    controller_->Attach(view_);
    controller_->AttachWarning(&view_);
  }
  ~LiveStateTest() override {
    gate_->Open();
    controller_.reset();
  }

  void Settle() {
    while (controller_->WorkPending()) Deliver();
  }
  // Waits for the next job's answer and delivers it.
  void Deliver() {
    if (!announced_.WaitFor(taken_ + 1)) return ADD_FAILURE() << "a job out never came back";
    taken_ = announced_.Count();
    controller_->DeliverJobs();
  }

  // Lists these files; `paused` ones carry the paused hint in their .part.met, the others say
  // downloading.
  void List(const std::vector<std::wstring>& names, const std::vector<std::wstring>& paused = {}) {
    searcher_->entries.clear();
    for (const std::wstring& name : names) {
      searcher_->entries.push_back({name, false});
      searcher_->entries.push_back({name + L".met", false});
      const bool isPaused = std::find(paused.begin(), paused.end(), name) != paused.end();
      mets_->files[kDir + name + L".met"] =
          testing::MetFile().String(0x01, "name of " + std::string(name.begin(), name.end())).Number(0x14, isPaused ? 1 : 0).Build();
      probe_->Set(kDir + name, ProbeResult::File);
    }
    probe_->Set(kDir, ProbeResult::Directory);
    controller_->DirectoryEdited(kDir);
    controller_->Refresh();
    Settle();
    while (controller_->DetailsPending() && !HasFailure()) Deliver();  // the rows' details follow them
    // Every answer of the listing has been delivered, so each has been announced: none is left to
    // be taken for a later job's.
    taken_ = announced_.Count();
  }

  void Start() {
    controller_->StartStop();
    Settle();
  }

  std::shared_ptr<fakes::Gate> gate_ = std::make_shared<fakes::Gate>();
  std::shared_ptr<fakes::FakeSearcher> searcher_ = std::make_shared<fakes::FakeSearcher>();
  std::shared_ptr<fakes::SharedProbe> probe_ = std::make_shared<fakes::SharedProbe>();
  std::shared_ptr<fakes::FakeMetSource> mets_ = std::make_shared<fakes::FakeMetSource>();
  std::shared_ptr<FakeLink> link_ = std::make_shared<FakeLink>(gate_);
  fakes::MemorySettings settings_;
  fakes::RecordingPower power_;
  fakes::RecordingKeepAwake keepAwake_;
  fakes::RecordingView view_;
  fakes::Announcements announced_;
  int taken_ = 0;
  std::unique_ptr<WatchController> controller_;
};

// ---- the question before watching downloads that will never finish alone ----

struct PauseCase {
  const char* name;
  std::vector<std::wstring> paused;  // by their .part.met
  std::vector<LiveDownload> live;    // aMule's word, when it answers
  std::vector<std::size_t> ticked;
  std::vector<bool> answers;         // what the user says, when asked
  std::vector<std::vector<std::wstring>> asked;  // the names each question gave
  bool more = false;
  MonitorState state;
};

class PauseQuestion : public LiveStateTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseQuestion, AsksOnceAndNoLeavesEverythingIdle) {
  const PauseCase& c = GetParam();
  List({L"001.part", L"002.part", L"003.part", L"004.part", L"005.part"}, c.paused);
  if (!c.live.empty()) {
    link_->Set(Live(c.live));
    controller_->WindowShown(true);
    Deliver();
  }
  for (const std::size_t row : c.ticked) controller_->RowTicked(row, true);
  view_.answers.assign(c.answers.begin(), c.answers.end());
  const std::vector<std::wstring> probedBefore = probe_->Probed();
  Start();

  std::vector<std::vector<std::wstring>> asked;
  for (const auto& [names, more] : view_.pausedNamed) {
    asked.push_back(names);
    EXPECT_EQ(more, c.more);
  }
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(view_.questions, std::vector<Question>(c.asked.size(), Question::StartWithPaused));
  EXPECT_EQ(controller_->State(), c.state);
  if (c.state == MonitorState::Idle) {
    EXPECT_EQ(probe_->Probed(), probedBefore) << "No looks at nothing";
    EXPECT_TRUE(view_.notices.empty());
  }
}

const std::wstring N2 = L"name of 002.part", N3 = L"name of 003.part", N4 = L"name of 004.part";
INSTANTIATE_TEST_SUITE_P(
    LiveState, PauseQuestion,
    ::testing::Values(
        PauseCase{"NothingPaused", {}, {}, {0, 1}, {}, {}, false, MonitorState::Watching},
        PauseCase{"PausedTickedNo", {L"002.part"}, {}, {0, 1}, {false}, {{N2}}, false, MonitorState::Idle},
        PauseCase{"PausedTickedYes", {L"002.part"}, {}, {0, 1}, {true}, {{N2}}, false, MonitorState::Watching},
        PauseCase{"PausedUnticked", {L"002.part"}, {}, {0, 2}, {}, {}, false, MonitorState::Watching},
        // aMule's word wins over the file's, both ways
        PauseCase{"StoppedLive", {}, {Says(3, TaskState::Stopped)}, {2}, {false}, {{N3}}, false, MonitorState::Idle},
        PauseCase{"ResumedLive", {L"002.part"}, {Says(2, TaskState::Downloading)}, {1}, {}, {}, false,
                  MonitorState::Watching},
        PauseCase{"FirstThreeNamed", {L"002.part", L"003.part", L"004.part", L"005.part"}, {}, {0, 1, 2, 3, 4},
                  {false}, {{N2, N3, N4}}, true, MonitorState::Idle}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveStateTest, StoppingAsksNothingAndAPauseWhileWatchingIsShownOnly) {
  List({L"001.part", L"002.part"});
  controller_->RowTicked(0, true);
  controller_->RowTicked(1, true);
  Start();
  ASSERT_EQ(controller_->State(), MonitorState::Watching);

  // aMule pauses 002 while watching: the row says so, the watch goes on as before.
  link_->Set(Live({Says(1, TaskState::Downloading), Says(2, TaskState::Paused)}));
  controller_->WindowShown(true);
  Deliver();
  EXPECT_EQ(ShownState(controller_->Tasks()[1]), TaskState::Paused);
  EXPECT_EQ(view_.rowsChanged.back(), (std::vector<std::size_t>{0, 1}));
  controller_->WatchTimer();
  Settle();
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
  EXPECT_TRUE(view_.questions.empty());

  // The decision rule is the files': 002 paused but gone counts as gone like 001.
  probe_->Set(kDir + L"001.part", ProbeResult::NotFound);
  probe_->Set(kDir + L"002.part", ProbeResult::NotFound);
  controller_->WatchTimer();
  Settle();
  EXPECT_EQ(controller_->State(), MonitorState::Sharing);
  controller_->StartStop();  // stop: no question
  EXPECT_TRUE(view_.questions.empty());
}

// ---- the live link ----

TEST_F(LiveStateTest, TheLinkFillsTheRowsAndAFailureOnlySaysSoQuietly) {
  List({L"001.part", L"002.part", L"notes.part"}, {L"002.part"});
  EXPECT_EQ(ShownState(controller_->Tasks()[0]), TaskState::Downloading);
  EXPECT_EQ(ShownState(controller_->Tasks()[1]), TaskState::Paused);  // the file's hint
  EXPECT_EQ(view_.Controls().link, LinkStatus::None);

  link_->Set(Live({{1, {TaskState::Checking, 0, std::nullopt}}, Says(2, TaskState::Downloading), Says(7, TaskState::Paused)}));
  controller_->WindowShown(true);
  Deliver();
  EXPECT_EQ(ShownState(controller_->Tasks()[0]), TaskState::Checking);
  EXPECT_EQ(ShownState(controller_->Tasks()[1]), TaskState::Downloading);
  EXPECT_FALSE(controller_->Tasks()[2].Live);
  EXPECT_EQ(view_.Controls().link, LinkStatus::Live);

  // A new listing keeps aMule's last word until its next answer.
  controller_->Refresh();
  Settle();
  while (controller_->DetailsPending() && !HasFailure()) Deliver();
  taken_ = announced_.Count();  // as in List
  EXPECT_EQ(ShownState(controller_->Tasks()[1]), TaskState::Downloading);

  // aMule goes away: the files' word again, one quiet status, nothing asked or shown.
  link_->Set(LiveAnswer{LinkStatus::NoAnswer, {}});
  controller_->LinkTimer();
  Deliver();
  EXPECT_EQ(ShownState(controller_->Tasks()[0]), TaskState::Downloading);
  EXPECT_EQ(ShownState(controller_->Tasks()[1]), TaskState::Paused);
  EXPECT_EQ(view_.Controls().link, LinkStatus::NoAnswer);
  const std::size_t controlsDrawn = view_.controls.size();
  controller_->LinkTimer();
  Deliver();
  EXPECT_EQ(view_.controls.size(), controlsDrawn) << "the same status is drawn once";
  EXPECT_TRUE(view_.questions.empty());
  EXPECT_TRUE(view_.notices.empty());
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(LiveStateTest, TheLinkIsAskedOneAtATimeAndOnlyWhileTheWindowIsShown) {
  List({L"001.part"});
  controller_->LinkTimer();
  EXPECT_EQ(link_->Asked(), 0) << "not shown yet";

  gate_->Close();
  link_->Set(Live({Says(1, TaskState::Paused)}));
  controller_->WindowShown(true);
  ASSERT_TRUE(gate_->WaitForWaiting(1));
  for (int i = 0; i < 5; ++i) controller_->LinkTimer();
  EXPECT_EQ(link_->Asked(), 1);

  // Hidden while the question hangs: its answer is dropped, and nothing new starts meanwhile.
  controller_->WindowShown(false);
  gate_->Open();
  Deliver();
  EXPECT_FALSE(controller_->Tasks()[0].Live);
  for (int i = 0; i < 5; ++i) controller_->LinkTimer();
  EXPECT_EQ(link_->Asked(), 1);

  // Shown again: asked at once; a question that hangs keeps the next one back, also across a hide.
  gate_->Close();
  controller_->WindowShown(true);
  ASSERT_TRUE(gate_->WaitForWaiting(1));
  EXPECT_EQ(link_->Asked(), 2);
  controller_->WindowShown(false);
  controller_->WindowShown(true);
  controller_->LinkTimer();
  EXPECT_EQ(link_->Asked(), 2);
  gate_->Open();
  Deliver();
  EXPECT_EQ(ShownState(controller_->Tasks()[0]), TaskState::Paused);
  EXPECT_EQ(link_->MostAtOnce(), 1);

  // The controller goes with nothing of the link left to call back.
  gate_->Close();
  controller_->LinkTimer();
  ASSERT_TRUE(gate_->WaitForWaiting(1));
  controller_.reset();
  gate_->Open();
}

}  // namespace
}  // namespace hx
