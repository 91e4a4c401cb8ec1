// What became of the ticked downloads once their files went away: the rows say it, the completion
// balloon counts it and the OnDone command is told it; evidence that is slow to come never holds the
// balloon or the command up for long, and none of it decides anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/watch_controller.h"
#include "fakes.h"
#include "tests/native/part_met_files.h"
#include "tests/native/sync_fakes.h"

namespace hx {
namespace {

const std::wstring kDir = L"D:\\Temp\\";
// 001.part found in the incoming folder, 002.part listed in canceled.met.
constexpr CompletionOutcome kFinishedAndCancelled{1, 1, 0};
using Outcomes = std::vector<std::optional<CompletionOutcome>>;
// Each OnDone run's HARLOMYX_FINISHED and HARLOMYX_CANCELLED.
using FatesTold = std::vector<std::pair<std::wstring, std::wstring>>;
const wchar_t* const kOnDone = L"notify-send done";

// The client's incoming folder and canceled.met, shared with the jobs. Each call first passes the
// gate.
class FakeEvidence final : public EvidenceSource {
 public:
  explicit FakeEvidence(std::shared_ptr<fakes::Gate> gate) : gate_(std::move(gate)) {}

  std::optional<EvidencePlaces> places;
  std::vector<IncomingFile> incoming;
  std::vector<std::uint8_t> canceledMet;

  std::optional<EvidencePlaces> Places() override {
    gate_->Pass();
    return places;
  }
  std::optional<std::vector<IncomingFile>> List(const std::wstring& directory) override {
    return directory == L"D:\\Incoming\\" ? std::optional(incoming) : std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t) override {
    return path == L"D:\\config\\canceled.met" ? std::optional(canceledMet) : std::nullopt;
  }

 private:
  std::shared_ptr<fakes::Gate> gate_;
};

class VanishedRowsTest : public ::testing::Test {
 protected:
  explicit VanishedRowsTest(std::chrono::milliseconds progressInterval = kProgressRefreshInterval) {
    evidence_->places = EvidencePlaces{NameRules::Emule, true, {L"D:\\Incoming\\", L"E:\\Missing\\"},
                                       L"D:\\config\\canceled.met"};
    // Both .part.met files carry the same ed2k hash (A0 … AF), which canceled.met lists.
    evidence_->canceledMet = {0x21, 1, 0, 0, 0};
    for (std::uint8_t i = 0; i < 16; ++i) evidence_->canceledMet.push_back(static_cast<std::uint8_t>(0xA0 + i));
    mets_->files[kDir + L"001.part.met"] = testing::EmuleStyle("电影.avi", 1000, 1, "001.part").Build();
    mets_->files[kDir + L"002.part.met"] = testing::EmuleStyle("gone.iso", 2000, 1, "002.part").Build();
    settings_.stored.onDone = kOnDone;
    controller_ = std::make_unique<WatchController>(
        WatchController::Services{{searcher_, probe_, mets_, {}, storage_, nullptr, evidence_},
                                  settings_,
                                  power_,
                                  keepAwake_,
                                  {},
                                  PathStyle::Windows,
                                  {},
                                  progressInterval,
                                  kLinkInterval,
                                  &onDone_},
        [this] { announced_.Announce(); });
    controller_->Attach(view_);
    controller_->AttachWarning(&view_);
  }
  ~VanishedRowsTest() override {
    gate_->Open();
    controller_.reset();
  }

  // Delivers the jobs' answers as they come until `done` holds.
  template <typename Done>
  void DeliverUntil(Done done) {
    controller_->DeliverJobs();
    while (!done()) {
      if (!announced_.WaitFor(taken_ + 1)) return ADD_FAILURE() << "a job out never came back";
      taken_ = announced_.Count();
      controller_->DeliverJobs();
    }
  }
  void Settle() {
    DeliverUntil([&] { return !controller_->WorkPending() && !controller_->DetailsPending(); });
  }

  // 001.part and 002.part listed with their details, ticked and watched for `minutes` of sharing.
  void Watch(const wchar_t* minutes = L"30") {
    searcher_->entries = {{L"001.part", false}, {L"001.part.met", false}, {L"002.part", false}, {L"002.part.met", false}};
    controller_->DirectoryEdited(kDir);
    controller_->Refresh();
    Settle();
    const TaskList& tasks = controller_->Tasks();
    ASSERT_EQ(tasks.Size(), 2u);
    ASSERT_FALSE(tasks[0].Details.StoredName.empty());
    controller_->TickAll();
    probe_->Set(kDir, ProbeResult::Directory);
    probe_->Set(kDir + L"001.part", ProbeResult::File);
    probe_->Set(kDir + L"002.part", ProbeResult::File);
    controller_->MinutesEdited(minutes);
    controller_->StartStop();
    Settle();
    ASSERT_EQ(controller_->State(), MonitorState::Watching);
  }
  // As Watch; then both go away.
  void WatchUntilGone(const wchar_t* minutes = L"30") {
    ASSERT_NO_FATAL_FAILURE(Watch(minutes));
    probe_->Set(kDir + L"001.part", ProbeResult::NotFound);
    probe_->Set(kDir + L"002.part", ProbeResult::NotFound);
    Tick();
    ASSERT_EQ(controller_->State(), MonitorState::Sharing);
  }
  // One second of watching, its probes answered.
  void Tick() {
    controller_->WatchTimer();
    Settle();
  }

  TaskState StateOf(std::size_t row) const { return controller_->Tasks()[row].Details.State; }

  // One variable of an OnDone run; "(unset)" when the run has none of that name.
  static std::wstring Variable(const DoneCommand& run, const std::wstring& name) {
    const auto found = std::find_if(run.environment.begin(), run.environment.end(),
                                    [&](const auto& variable) { return variable.first == name; });
    return found == run.environment.end() ? L"(unset)" : found->second;
  }
  FatesTold Told() const {
    FatesTold told;
    for (const DoneCommand& run : onDone_.runs) {
      told.emplace_back(Variable(run, L"HARLOMYX_FINISHED"), Variable(run, L"HARLOMYX_CANCELLED"));
    }
    return told;
  }

  std::shared_ptr<fakes::Gate> gate_ = std::make_shared<fakes::Gate>();
  std::shared_ptr<fakes::FakeSearcher> searcher_ = std::make_shared<fakes::FakeSearcher>();
  std::shared_ptr<fakes::SharedProbe> probe_ = std::make_shared<fakes::SharedProbe>();
  std::shared_ptr<fakes::FakeMetSource> mets_ = std::make_shared<fakes::FakeMetSource>();
  std::shared_ptr<fakes::SharedStorage> storage_ = std::make_shared<fakes::SharedStorage>();
  std::shared_ptr<FakeEvidence> evidence_ = std::make_shared<FakeEvidence>(gate_);
  fakes::MemorySettings settings_;
  fakes::RecordingPower power_;
  fakes::RecordingKeepAwake keepAwake_;
  fakes::RecordingView view_;
  fakes::RecordingRunner onDone_;  // the OnDone commands run
  fakes::Announcements announced_;
  int taken_ = 0;
  std::unique_ptr<WatchController> controller_;
};

TEST_F(VanishedRowsTest, TheRowsAndTheBalloonSayWhatBecameOfEachDownload) {
  evidence_->incoming = {{L"电影(1).avi", 1000}, {L"电影.avi", 5}};
  gate_->Close();
  WatchUntilGone();
  EXPECT_TRUE(view_.completed.empty()) << "the balloon waits for the evidence";
  gate_->Open();
  DeliverUntil([&] { return !view_.outcomes.empty(); });
  EXPECT_EQ(StateOf(0), TaskState::Finished);
  EXPECT_EQ(StateOf(1), TaskState::Cancelled);
  ASSERT_EQ(view_.outcomes.size(), 1u);
  EXPECT_EQ(view_.outcomes[0], (CompletionOutcome{1, 1, 0}));
  EXPECT_EQ(view_.completed[0].first, L"30");
  EXPECT_EQ(controller_->State(), MonitorState::Sharing);
}

TEST_F(VanishedRowsTest, OnDoneWaitsForTheFatesAndRunsOnceWithThem) {
  evidence_->incoming = {{L"电影.avi", 1000}};
  controller_->ActionPicked(2);  // 睡眠
  gate_->Close();
  WatchUntilGone();
  EXPECT_TRUE(onDone_.runs.empty()) << "the command waits for the evidence";
  gate_->Open();
  DeliverUntil([&] { return !onDone_.runs.empty(); });
  using Runs = std::vector<DoneCommand>;
  EXPECT_EQ(onDone_.runs, (Runs{{kOnDone,
                                 {{L"HARLOMYX_DOWNLOADS", L"电影.avi\ngone.iso"},
                                  {L"HARLOMYX_FINISHED", L"电影.avi"},
                                  {L"HARLOMYX_CANCELLED", L"gone.iso"},
                                  {L"HARLOMYX_ACTION", L"sleep"},
                                  {L"HARLOMYX_DIR", kDir}}}}));
  for (int i = 0; i < 5; ++i) controller_->ShareTimer();
  EXPECT_EQ(onDone_.runs.size(), 1u);
}

struct FatesCase {
  const char* name;
  std::vector<IncomingFile> incoming;
  bool cancelledListed;  // canceled.met lists the downloads' hash
  std::wstring finished, cancelled;
};

void PrintTo(const FatesCase& c, std::ostream* os) { *os << c.name; }

class VanishedRowsFates : public VanishedRowsTest, public ::testing::WithParamInterface<FatesCase> {};

// A download found in the incoming folder is finished, one in canceled.met cancelled; one with
// neither is in neither list, yet still among the downloads.
TEST_P(VanishedRowsFates, OnDoneIsToldWhichDownloadsFinishedAndWhichWereCancelled) {
  const FatesCase& c = GetParam();
  evidence_->incoming = c.incoming;
  if (!c.cancelledListed) evidence_->canceledMet = {0x21, 0, 0, 0, 0};
  WatchUntilGone();
  DeliverUntil([&] { return !onDone_.runs.empty(); });
  EXPECT_EQ(Told(), (FatesTold{{c.finished, c.cancelled}}));
  EXPECT_EQ(Variable(onDone_.runs[0], L"HARLOMYX_DOWNLOADS"), L"电影.avi\ngone.iso");
}

INSTANTIATE_TEST_SUITE_P(, VanishedRowsFates,
    ::testing::Values(FatesCase{"BothCancelled", {}, true, L"", L"电影.avi\ngone.iso"},
                      FatesCase{"FinishedAndUnknown", {{L"电影.avi", 1000}}, false, L"电影.avi", L""},
                      FatesCase{"NeitherKnown", {}, false, L"", L""}),
    [](const ::testing::TestParamInfo<FatesCase>& info) { return std::string(info.param.name); });

// Exit before the evidence is in: the command goes without it, as it went before the program
// waited for the evidence.
// The program ends before the fates are in: a command started now would be stopped with the program.
TEST_F(VanishedRowsTest, OnDoneIsNotStartedWhenTheProgramEndsBeforeTheFatesAreIn) {
  gate_->Close();
  WatchUntilGone();
  controller_->Exit();
  ASSERT_TRUE(controller_->QuitRequested());
  EXPECT_EQ(Told(), FatesTold{});
  controller_->ShareTimer();
  controller_->WarningTimer();
  EXPECT_EQ(Told(), FatesTold{}) << "nor later";
}

TEST_F(VanishedRowsTest, WithoutPlacesToLookTheRowsAreGoneAndTheBalloonAndWarningAreAsBefore) {
  evidence_->places.reset();
  WatchUntilGone(L"0");
  DeliverUntil([&] { return !view_.outcomes.empty(); });
  EXPECT_EQ(StateOf(0), TaskState::Vanished);
  EXPECT_EQ(StateOf(1), TaskState::Vanished);
  ASSERT_EQ(view_.outcomes.size(), 1u);
  EXPECT_EQ(view_.outcomes[0], std::nullopt);
  controller_->ShareTimer();
  ASSERT_TRUE(controller_->WarningCounting());
  EXPECT_EQ(view_.warningOutcomes, Outcomes{std::nullopt});
  EXPECT_TRUE(view_.lateWarningOutcomes.empty());
  EXPECT_EQ(Told(), (FatesTold{{L"", L""}})) << "once, without the fates";
}

TEST_F(VanishedRowsTest, TheWarningSaysWhatBecameOfTheDownloads) {
  evidence_->incoming = {{L"电影.avi", 1000}};
  WatchUntilGone(L"0");
  DeliverUntil([&] { return !view_.outcomes.empty(); });
  controller_->ShareTimer();
  ASSERT_TRUE(controller_->WarningCounting());
  EXPECT_EQ(view_.warningOutcomes, Outcomes{kFinishedAndCancelled});
  EXPECT_TRUE(view_.lateWarningOutcomes.empty());
}

// With no sharing minutes the warning may open before the evidence is in: it is told when it comes,
// and only while it still counts.
TEST_F(VanishedRowsTest, AnOutcomeThatComesAfterTheWarningOpenedIsToldToIt) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "warning cancelled first" : "warning counting");
    view_ = fakes::RecordingView();
    evidence_->incoming = {{L"电影.avi", 1000}};
    gate_->Close();
    ASSERT_NO_FATAL_FAILURE(WatchUntilGone(L"0"));
    controller_->ShareTimer();
    ASSERT_TRUE(controller_->WarningCounting());
    EXPECT_EQ(view_.warningOutcomes, Outcomes{std::nullopt});
    if (cancelled) controller_->WarningCancelled();
    gate_->Open();
    DeliverUntil([&] { return !view_.outcomes.empty(); });
    EXPECT_EQ(view_.outcomes, Outcomes{kFinishedAndCancelled});
    EXPECT_EQ(view_.lateWarningOutcomes,
              cancelled ? std::vector<CompletionOutcome>{} : std::vector{kFinishedAndCancelled});
    controller_->WarningCancelled();
  }
}

TEST_F(VanishedRowsTest, SlowEvidenceLetsTheBalloonGoWithoutItAndComesOnlyToTheRows) {
  evidence_->incoming = {{L"电影.avi", 1000}};
  gate_->Close();
  WatchUntilGone();
  controller_->ShareTimer();
  controller_->ShareTimer();
  EXPECT_TRUE(view_.completed.empty());
  EXPECT_TRUE(onDone_.runs.empty());
  controller_->ShareTimer();
  ASSERT_EQ(view_.outcomes.size(), 1u);
  EXPECT_EQ(view_.outcomes[0], std::nullopt);
  EXPECT_EQ(Told(), (FatesTold{{L"", L""}})) << "OnDone goes with the balloon, without the fates";
  gate_->Open();
  DeliverUntil([&] { return StateOf(0) == TaskState::Finished || StateOf(0) == TaskState::Vanished; });
  EXPECT_EQ(StateOf(0), TaskState::Finished);
  EXPECT_EQ(view_.outcomes.size(), 1u) << "no second balloon";
  EXPECT_EQ(onDone_.runs.size(), 1u) << "no second command";
  EXPECT_EQ(controller_->State(), MonitorState::Sharing);
  // The warning, when the sharing minutes are over, has it.
  for (int i = 0; i < 30 * 60 && !controller_->WarningCounting(); ++i) controller_->ShareTimer();
  ASSERT_TRUE(controller_->WarningCounting());
  EXPECT_EQ(view_.warningOutcomes, Outcomes{kFinishedAndCancelled});
}

// With no sharing minutes the share timer stops as the warning opens: the warning's seconds count
// towards the balloon's wait instead, or evidence that never comes would hold the balloon for good.
TEST_F(VanishedRowsTest, SlowEvidenceLetsTheBalloonGoWhileTheWarningCounts) {
  evidence_->incoming = {{L"电影.avi", 1000}};
  gate_->Close();
  WatchUntilGone(L"0");
  controller_->ShareTimer();
  ASSERT_TRUE(controller_->WarningCounting());
  controller_->WarningTimer();
  EXPECT_TRUE(view_.completed.empty()) << "the balloon waits three seconds for the evidence";
  EXPECT_TRUE(onDone_.runs.empty());
  controller_->WarningTimer();
  ASSERT_EQ(view_.outcomes, Outcomes{std::nullopt});
  EXPECT_EQ(Told(), (FatesTold{{L"", L""}}));
  gate_->Open();
  DeliverUntil([&] { return !view_.lateWarningOutcomes.empty(); });
  EXPECT_EQ(view_.lateWarningOutcomes, std::vector{kFinishedAndCancelled});
  EXPECT_EQ(view_.outcomes.size(), 1u) << "no second balloon";
  EXPECT_EQ(onDone_.runs.size(), 1u) << "no second command";
  controller_->WarningCancelled();
}


// While others are still watched, a download that goes away shows its fate at once, judged once;
// the completion judges only the last ones and counts them all. Without places to look the rows are
// simply gone, and the balloon says what it always said.
struct OneByOneCase {
  const char* name;
  bool places;
  TaskState first, second;
  std::optional<CompletionOutcome> outcome;
  std::wstring finished, cancelled;
};

void PrintTo(const OneByOneCase& c, std::ostream* os) { *os << c.name; }

class VanishedRowsOneByOne : public VanishedRowsTest, public ::testing::WithParamInterface<OneByOneCase> {};

TEST_P(VanishedRowsOneByOne, EachRowShowsItsFateWhenItGoesAndIsJudgedOnce) {
  const OneByOneCase& c = GetParam();
  if (!c.places) evidence_->places.reset();
  evidence_->incoming = {{L"电影.avi", 1000}};
  ASSERT_NO_FATAL_FAILURE(Watch());
  const TaskState before = StateOf(1);
  ASSERT_NE(before, c.second);

  probe_->Set(kDir + L"001.part", ProbeResult::NotFound);
  Tick();
  DeliverUntil([&] { return StateOf(0) == c.first; });
  EXPECT_EQ(StateOf(0), c.first);
  EXPECT_EQ(StateOf(1), before) << "the download still there keeps its state";
  EXPECT_EQ(view_.rowsChanged.back(), std::vector<std::size_t>{0});
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
  EXPECT_TRUE(view_.completed.empty());
  EXPECT_TRUE(onDone_.runs.empty());
  EXPECT_EQ(gate_->Arrived(), 1);

  // Judged again, 001 would now count as cancelled.
  evidence_->incoming.clear();
  Tick();
  EXPECT_EQ(StateOf(0), c.first);
  probe_->Set(kDir + L"002.part", ProbeResult::NotFound);
  Tick();
  ASSERT_EQ(controller_->State(), MonitorState::Sharing);
  DeliverUntil([&] { return !view_.outcomes.empty(); });
  EXPECT_EQ(StateOf(0), c.first);
  EXPECT_EQ(StateOf(1), c.second);
  EXPECT_EQ(view_.outcomes, Outcomes{c.outcome});
  EXPECT_EQ(Told(), (FatesTold{{c.finished, c.cancelled}}));
  EXPECT_EQ(gate_->Arrived(), 2) << "one look for each download, none again";
}

INSTANTIATE_TEST_SUITE_P(, VanishedRowsOneByOne,
    ::testing::Values(OneByOneCase{"FinishedThenCancelled", true, TaskState::Finished, TaskState::Cancelled,
                                   CompletionOutcome{1, 1, 0}, L"电影.avi", L"gone.iso"},
                      OneByOneCase{"NoPlacesToLook", false, TaskState::Vanished, TaskState::Vanished, std::nullopt,
                                   L"", L""}),
    [](const ::testing::TestParamInfo<OneByOneCase>& info) { return std::string(info.param.name); });

// A folder found on other storage says nothing about the downloads: nothing is judged until the
// storage is back and the file is still gone from it.
TEST_F(VanishedRowsTest, NothingIsJudgedWhileTheStorageIsLost) {
  evidence_->incoming = {{L"电影.avi", 1000}};
  ASSERT_NO_FATAL_FAILURE(Watch());
  const TaskState before = StateOf(0);
  probe_->Set(kDir + L"001.part", ProbeResult::NotFound);
  storage_->Set(StorageIdentity{2, 1});
  for (int i = 0; i < 2; ++i) Tick();
  ASSERT_TRUE(view_.Controls().status.storageLost);
  storage_->Set(std::nullopt);
  Tick();
  ASSERT_TRUE(view_.Controls().status.storageLost);
  EXPECT_EQ(StateOf(0), before);

  storage_->Set(StorageIdentity{1, 1});
  Tick();
  DeliverUntil([&] { return StateOf(0) == TaskState::Finished; });
  EXPECT_EQ(gate_->Arrived(), 1) << "judged once, after the storage came back";
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
}

// The first download's evidence is still out when the last one goes: its answer is not lost, nor
// given to the wrong rows, and the balloon and OnDone wait for both.
TEST_F(VanishedRowsTest, TheCompletionWaitsForAJudgementStillOut) {
  evidence_->incoming = {{L"电影.avi", 1000}};
  ASSERT_NO_FATAL_FAILURE(Watch());
  const TaskState before = StateOf(1);
  gate_->Close();
  probe_->Set(kDir + L"001.part", ProbeResult::NotFound);
  Tick();
  ASSERT_TRUE(gate_->WaitForWaiting(1)) << "001 is being judged";
  probe_->Set(kDir + L"002.part", ProbeResult::NotFound);
  Tick();
  ASSERT_EQ(controller_->State(), MonitorState::Sharing);
  controller_->ShareTimer();
  EXPECT_TRUE(view_.completed.empty()) << "the balloon waits for the evidence";
  EXPECT_TRUE(onDone_.runs.empty());
  EXPECT_EQ(StateOf(1), before);
  gate_->Open();
  DeliverUntil([&] { return !view_.outcomes.empty(); });
  EXPECT_EQ(StateOf(0), TaskState::Finished);
  EXPECT_EQ(StateOf(1), TaskState::Cancelled);
  EXPECT_EQ(view_.outcomes, Outcomes{kFinishedAndCancelled});
  EXPECT_EQ(Told(), (FatesTold{{L"电影.avi", L"gone.iso"}}));
  EXPECT_EQ(gate_->Arrived(), 2);
}

// The client made the file again (a download added anew): the earlier fate no longer holds, so the
// row shows what it showed before, and should it go again it is judged again.
TEST_F(VanishedRowsTest, ARowWhoseFileComesBackLosesItsFate) {
  evidence_->incoming = {{L"电影.avi", 1000}};
  ASSERT_NO_FATAL_FAILURE(Watch());
  const TaskState before = StateOf(0);
  probe_->Set(kDir + L"001.part", ProbeResult::NotFound);
  Tick();
  DeliverUntil([&] { return StateOf(0) == TaskState::Finished; });
  probe_->Set(kDir + L"001.part", ProbeResult::File);
  Tick();
  EXPECT_EQ(StateOf(0), before);
  EXPECT_EQ(view_.rowsChanged.back(), std::vector<std::size_t>{0});

  evidence_->incoming.clear();
  probe_->Set(kDir + L"001.part", ProbeResult::NotFound);
  Tick();
  DeliverUntil([&] { return StateOf(0) == TaskState::Cancelled; });
  EXPECT_EQ(gate_->Arrived(), 2);
  probe_->Set(kDir + L"002.part", ProbeResult::NotFound);
  Tick();
  DeliverUntil([&] { return !view_.outcomes.empty(); });
  EXPECT_EQ(view_.outcomes, (Outcomes{CompletionOutcome{0, 2, 0}}));
  EXPECT_EQ(gate_->Arrived(), 3);
}


// The ticked rows' files read again at every tick.
class VanishedRowsReread : public VanishedRowsTest {
 protected:
  VanishedRowsReread() : VanishedRowsTest(std::chrono::milliseconds(0)) {}
};

// eMule may leave the .part.met's backup behind: reading it again while the others are watched
// shows its progress, never what the download was doing in place of its fate.
TEST_F(VanishedRowsReread, AFateOutlivesTheRereadingOfWhatIsLeftOfTheFiles) {
  evidence_->incoming = {{L"电影.avi", 1000}};
  ASSERT_NO_FATAL_FAILURE(Watch());
  // The .part goes first, its .part.met a moment later, leaving its backup.
  searcher_->entries = {{L"001.part.met", false}, {L"002.part", false}, {L"002.part.met", false}};
  probe_->Set(kDir + L"001.part", ProbeResult::NotFound);
  Tick();
  DeliverUntil([&] { return StateOf(0) == TaskState::Finished; });
  const std::size_t read = mets_->read.size();
  mets_->files[kDir + L"001.part.met.bak"] = testing::EmuleStyle("电影.avi", 1000, 1, "001.part").Build();
  searcher_->entries = {{L"001.part.met.bak", false}, {L"002.part", false}, {L"002.part.met", false}};
  Tick();
  ASSERT_GT(mets_->read.size(), read) << "the backup was read";
  EXPECT_EQ(StateOf(0), TaskState::Finished);
  EXPECT_EQ(gate_->Arrived(), 1);
}

}  // namespace
}  // namespace hx
