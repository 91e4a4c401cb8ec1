// The whole road against a front end that records what it is told: first use, start and stop, the
// ticks' verdicts, sharing, the warning and the ways out of it, exit and the session's end, the
// choice of action. The probes and the listing run off the test's thread, as in the program;
// each test waits for their answers (Settle) and never for a time.
#include "core/watch_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/texts.h"
#include "fakes.h"
#include "tests/common/road_fakes.h"
#include "tests/native/part_met_files.h"
#include "tests/native/sync_fakes.h"

namespace hx {
namespace {

using Calls = std::vector<std::string>;

const std::wstring kDir = L"D:\\Temp\\";
const std::wstring kFile1 = L"D:\\Temp\\001.part";
const std::wstring kFile2 = L"D:\\Temp\\002.part";
const std::wstring kFile3 = L"D:\\Temp\\003.part";

std::size_t IndexOf(PowerAction action) {
  std::size_t i = 0;
  while (kPowerActions[i] != action) ++i;
  return i;
}

// Cases of a table print as their names.
template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class WatchControllerTest : public ::testing::Test {
 protected:
  WatchControllerTest() { Make(); }

  void Make(PowerAvailability availability = {}, PathStyle paths = PathStyle::Windows) {
    controller_.reset();
    WindowWork::Sources sources{searcher_, probe_, partMets_, {}, storage_};
    sources.tempFolders = tempFolders_;
    controller_ = std::make_unique<WatchController>(
        WatchController::Services{std::move(sources),
                                  settings_,
                                  power_,
                                  keepAwake_,
                                  availability,
                                  paths,
                                  [this] { return proposal_; },
                                  progressInterval_,
                                  kLinkInterval,
                                  &onDone_,
                                  warningSeconds_,
                                  closer_,
                                  refusalIsFinal_,
                                  clock_},
        [this] { announced_.Announce(); });
    controller_->Attach(view_);
    controller_->AttachWarning(&view_);
  }

  // Delivers each job's answer as it is announced, until no listing, start check or tick is out.
  void Settle() {
    while (controller_->WorkPending()) {
      if (!announced_.WaitFor(taken_ + 1)) return ADD_FAILURE() << "a job out never came back";
      taken_ = announced_.Count();
      controller_->DeliverJobs();
    }
  }

  // Settles, then delivers the rows' details as they are read.
  void SettleDetails() {
    Settle();
    while (controller_->DetailsPending()) {
      if (!announced_.WaitFor(taken_ + 1)) return ADD_FAILURE() << "a reading out never came back";
      taken_ = announced_.Count();
      controller_->DeliverJobs();
    }
  }

  // 001.part and 002.part listed with the .part.met files of `source`, read again at every tick
  // while they change; their details are in.
  void ListWithMets(std::shared_ptr<fakes::FakeMetSource> source) {
    partMets_ = std::move(source);
    progressInterval_ = std::chrono::milliseconds(0);
    Make();
    searcher_->entries = {{L"001.part", false}, {L"001.part.met", false, FileStamp{100, 1}},
                          {L"002.part", false}, {L"002.part.met", false, FileStamp{100, 1}}};
    controller_->DirectoryEdited(kDir);
    controller_->Refresh();
    SettleDetails();
  }

  // D:\Temp\ listed anew with these files, none ticked.
  void List(const std::vector<std::wstring>& names) {
    searcher_->entries.clear();
    for (const std::wstring& name : names) searcher_->entries.push_back({name, false});
    controller_->DirectoryEdited(kDir);
    controller_->Refresh();
    Settle();
  }

  // Watching 001.part and 002.part, both still downloading, beside an unticked 003.part whose file
  // is gone.
  void Watch(const std::wstring& minutes = L"30") {
    List({L"001.part", L"002.part", L"003.part"});
    controller_->RowTicked(0, true);
    controller_->RowTicked(1, true);
    probe_->Set(kDir, ProbeResult::Directory);
    probe_->Set(kFile1, ProbeResult::File);
    probe_->Set(kFile2, ProbeResult::File);
    controller_->MinutesEdited(minutes);
    controller_->StartStop();
    Settle();
    ASSERT_EQ(controller_->State(), MonitorState::Watching);
  }

  void Tick() {
    controller_->WatchTimer();
    Settle();
  }

  // The downloads have finished: sharing, `minutes` before the warning.
  void Share(const std::wstring& minutes = L"30") {
    Watch(minutes);
    probe_->Set(kFile1, ProbeResult::NotFound);
    probe_->Set(kFile2, ProbeResult::NotFound);
    Tick();
    ASSERT_EQ(controller_->State(), MonitorState::Sharing);
  }

  // The warning counts from 30 towards `action`.
  void Warn(PowerAction action = PowerAction::PowerOff) {
    controller_->ActionPicked(IndexOf(action));
    Share(L"0");
    controller_->ShareTimer();
    ASSERT_TRUE(controller_->WarningCounting());
  }

  void WarningTicks(int count) {
    for (int i = 0; i < count; ++i) controller_->WarningTimer();
  }

  // Shared with the jobs, which may outlive the test (an abandoned round still probing).
  std::shared_ptr<fakes::Gate> gate_ = std::make_shared<fakes::Gate>();
  std::shared_ptr<fakes::FakeSearcher> searcher_ = std::make_shared<fakes::FakeSearcher>();
  std::shared_ptr<fakes::SharedProbe> probe_ = std::make_shared<fakes::SharedProbe>(gate_);
  std::shared_ptr<fakes::SharedStorage> storage_ = std::make_shared<fakes::SharedStorage>();
  std::shared_ptr<PartMetSource> partMets_;  // none: rows are not described
  std::shared_ptr<TempFolderSource> tempFolders_;  // none: the box's folder alone
  std::chrono::milliseconds progressInterval_ = kProgressRefreshInterval;
  int warningSeconds_ = WarningCountdown::kStartSeconds;
  fakes::MemorySettings settings_;
  fakes::RecordingPower power_;
  fakes::RecordingKeepAwake keepAwake_;
  fakes::RecordingView view_;
  fakes::RecordingRunner onDone_;  // the OnDone commands run
  ClientCloser* closer_ = nullptr;
  bool refusalIsFinal_ = false;
  WallClock* clock_ = nullptr;  // none: the computer's
  DirectoryProposal proposal_;
  fakes::Announcements announced_;
  int taken_ = 0;
  std::unique_ptr<WatchController> controller_;
};

// ---- first use ----

struct FirstUseCase {
  const char* name;
  std::wstring stored;                   // the stored directory
  std::wstring proposal;                 // the client's own directory
  std::optional<std::wstring> chosen;    // the folder chooser's answer
  std::wstring directory;                // the directory shown and listed
  Calls firstCalls;                      // the calls before the directory is shown
};

class WatchControllerFirstUse : public WatchControllerTest, public ::testing::WithParamInterface<FirstUseCase> {};

TEST_P(WatchControllerFirstUse, ListsTheStoredTheProposedOrTheChosenDirectory) {
  const FirstUseCase& c = GetParam();
  settings_.stored = Settings{c.stored, L"45", PowerAction::PowerOff};
  proposal_ = {c.proposal};
  view_.folders.push_back(c.chosen);
  searcher_->entries = {{L"001.part", false}};
  const std::size_t mark = view_.calls.size();

  controller_->Shown();
  Settle();

  EXPECT_EQ(view_.minutes, std::vector<std::wstring>{L"45"});
  EXPECT_EQ(view_.directories, std::vector<std::wstring>{c.directory});
  Calls calls = view_.CallsSince(mark);
  std::erase(calls, "ControlsChanged");
  std::erase(calls, "ShowMinutes");
  calls.resize(c.firstCalls.size() + 1);
  Calls expected = c.firstCalls;
  expected.emplace_back("ShowDirectory");
  EXPECT_EQ(calls, expected);
  const bool asked = !c.firstCalls.empty();
  EXPECT_EQ(std::count(view_.calls.begin(), view_.calls.end(), "ChooseFolder"), asked ? 1 : 0);
  EXPECT_EQ(searcher_->openedMasks, std::vector<std::wstring>{c.directory + L"*.part"});
  ASSERT_EQ(controller_->Tasks().Size(), 1u);
  EXPECT_EQ(controller_->Tasks()[0].FullPath, c.directory + L"001.part");
  EXPECT_FALSE(controller_->Tasks()[0].Checked);

  controller_->Shown();  // restored from the tray: nothing is asked, read or told again
  EXPECT_EQ(settings_.reads, 1);
  EXPECT_EQ(searcher_->openedMasks.size(), 1u);
  const std::vector<Notice> firstUse{Notice{Notice::Kind::FirstUse, {}}};
  EXPECT_EQ(view_.notices, asked ? firstUse : std::vector<Notice>{});
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerFirstUse,
    ::testing::Values(FirstUseCase{"Stored", L"D:\\Temp\\", L"E:\\eMule\\Temp\\", std::nullopt, L"D:\\Temp\\", {}},
                      FirstUseCase{"Proposed", L"", L"E:\\eMule\\Temp\\", std::nullopt, L"E:\\eMule\\Temp\\", {}},
                      FirstUseCase{"Chosen", L"", L"", L"F:\\Incoming", L"F:\\Incoming\\", {"Notify", "ChooseFolder"}}),
    [](const ::testing::TestParamInfo<FirstUseCase>& info) { return std::string(info.param.name); });

TEST_F(WatchControllerTest, AStoredActionTheMachineCannotDoFallsBackToPowerOffToldOnce) {
  PowerAvailability noSleep;
  noSleep.sleep = Unavailable::NoSleepState;
  Make(noSleep);
  settings_.stored = Settings{L"", L"30", PowerAction::Sleep};
  // No directory is chosen, so the next showing reads the settings again.
  for (int i = 0; i < 2; ++i) {
    controller_->Shown();
    Settle();
  }
  EXPECT_EQ(settings_.reads, 2);
  EXPECT_EQ(controller_->Action(), PowerAction::PowerOff);
  EXPECT_EQ(view_.Controls().action, PowerAction::PowerOff);
  const Notice fallsBack{Notice::Kind::ActionFallsBack, {}, PowerAction::Sleep, Unavailable::NoSleepState};
  EXPECT_EQ(std::count(view_.notices.begin(), view_.notices.end(), fallsBack), 1);
}

// ---- the client's temporary folders ----

// eMule keeps downloads in three temporary folders; first use proposes its first.
class WatchControllerTempFolders : public WatchControllerTest {
 protected:
  const std::wstring d = L"D:\\eMule\\Temp\\", e = L"E:\\Temp\\", f = L"F:\\下载\\Temp\\";
  const std::wstring dFile = d + L"001.part", eFile = e + L"002.part", fFile = f + L"003.part";

  WatchControllerTempFolders() {
    tempFolders_ = std::make_shared<FixedTempFolders>(std::vector<std::wstring>{d, L"E:\\Temp", f});
    Make();
    searcher_->byMask = {{d + L"*.part", {{L"001.part", false}}},
                         {e + L"*.part", {{L"002.part", false}}},
                         {f + L"*.part", {{L"003.part", false}}}};
    for (const std::wstring& folder : {d, e, f}) probe_->Set(folder, ProbeResult::Directory);
    for (const std::wstring& file : {dFile, eFile, fFile}) probe_->Set(file, ProbeResult::File);
    proposal_ = {d};
  }

  std::vector<std::wstring> Paths() const {
    std::vector<std::wstring> paths;
    for (const TaskRow& row : controller_->Tasks().Rows()) paths.push_back(row.FullPath);
    return paths;
  }

  void WatchAll() {
    controller_->Shown();
    Settle();
    controller_->TickAll();
    controller_->StartStop();
    Settle();
    ASSERT_EQ(controller_->State(), MonitorState::Watching);
  }
};

TEST_F(WatchControllerTempFolders, FirstUseListsEveryFolderAndTheWarningWaitsForTheLastOnesDownload) {
  controller_->Shown();
  Settle();
  EXPECT_EQ(view_.directories, std::vector<std::wstring>{d}) << "the box shows the folder it watches first";
  EXPECT_EQ(searcher_->openedMasks, (std::vector<std::wstring>{d + L"*.part", e + L"*.part", f + L"*.part"}));
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{dFile, eFile, fFile}));
  EXPECT_EQ(view_.Controls().otherTempDirs, 2u);
  EXPECT_TRUE(view_.Controls().allTempDirs);
  EXPECT_TRUE(view_.notices.empty()) << "nothing to warn of: every folder is watched";

  controller_->TickAll();
  controller_->MinutesEdited(L"0");
  controller_->StartStop();
  Settle();
  ASSERT_EQ(controller_->State(), MonitorState::Watching);
  for (const std::wstring& file : {dFile, eFile}) {
    probe_->Set(file, ProbeResult::NotFound);
    Tick();
    EXPECT_EQ(controller_->State(), MonitorState::Watching) << "a download of another folder is still there";
  }
  probe_->Set(fFile, ProbeResult::NotFound);
  Tick();
  EXPECT_EQ(controller_->State(), MonitorState::Sharing);
  controller_->ShareTimer();
  EXPECT_TRUE(controller_->WarningCounting());
}

TEST_F(WatchControllerTempFolders, TheStartCheckCoversEveryFoldersRows) {
  controller_->Shown();
  Settle();
  controller_->TickAll();
  probe_->Set(fFile, ProbeResult::NotFound);
  controller_->StartStop();
  Settle();
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  ASSERT_FALSE(view_.notices.empty());
  EXPECT_EQ(view_.notices.back(), (Notice{Notice::Kind::MissingAtStart, {L"003.part"}}));
}

TEST_F(WatchControllerTempFolders, TheCheckBoxOffWatchesTheBoxsFolderAloneAndIsSaved) {
  controller_->Shown();
  Settle();
  controller_->AllTempDirsEdited(false);
  Settle();
  EXPECT_EQ(Paths(), std::vector<std::wstring>{dFile});
  EXPECT_FALSE(view_.Controls().allTempDirs);
  EXPECT_EQ(view_.Controls().otherTempDirs, 2u) << "still shown: it may be ticked again";
  controller_->Exit();
  EXPECT_EQ(settings_.stored.downloadDir, d);
  EXPECT_FALSE(settings_.stored.allTempDirs);

  // The next run reads it so.
  Make();
  controller_->Shown();
  Settle();
  EXPECT_EQ(Paths(), std::vector<std::wstring>{dFile});
  controller_->AllTempDirsEdited(true);
  Settle();
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{dFile, eFile, fFile}));
}

TEST_F(WatchControllerTempFolders, AnAllTempDirsThatIsNoSettingIsToldOnceAndKeptUntilTheCheckBoxIsSet) {
  settings_.stored = Settings{d, L"30"};
  settings_.stored.allTempDirsRejected = L"yes";
  controller_->Shown();
  Settle();
  EXPECT_EQ(view_.notices, (std::vector<Notice>{Notice{Notice::Kind::BadAllTempDirs, {L"yes"}}}));
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{dFile, eFile, fFile})) << "read as 1";
  controller_->Exit();
  EXPECT_EQ(settings_.stored.allTempDirsRejected, L"yes") << "kept as typed";

  Make();
  controller_->Shown();
  Settle();
  controller_->AllTempDirsEdited(false);
  Settle();
  controller_->Exit();
  EXPECT_EQ(settings_.stored.allTempDirsRejected, L"");
  EXPECT_FALSE(settings_.stored.allTempDirs);
}

TEST_F(WatchControllerTempFolders, ABrowseOutsideTheClientsFoldersWatchesThatFolderAlone) {
  controller_->Shown();
  Settle();
  searcher_->byMask[L"G:\\Other\\*.part"] = {{L"009.part", false}};
  view_.folders.push_back(L"G:\\Other");
  controller_->Browse();
  Settle();
  EXPECT_EQ(Paths(), std::vector<std::wstring>{L"G:\\Other\\009.part"});
  EXPECT_EQ(view_.Controls().otherTempDirs, 0u) << "no check box";
}

TEST_F(WatchControllerTempFolders, WhileWatchingTheCheckBoxChangesNothing) {
  WatchAll();
  controller_->AllTempDirsEdited(false);
  Settle();
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{dFile, eFile, fFile}));
  EXPECT_TRUE(view_.Controls().allTempDirs);
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
}

TEST_F(WatchControllerTempFolders, AFolderThatCannotBeReadLeavesTheOthersRowsAndTheStatusLineSaysWhich) {
  searcher_->unreadableMasks = {e + L"*.part"};
  controller_->Shown();
  Settle();
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{dFile, fFile}));
  EXPECT_EQ(view_.Controls().unreadableFolders, std::vector<std::wstring>{e});
  searcher_->unreadableMasks.clear();
  controller_->Refresh();
  Settle();
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{dFile, eFile, fFile}));
  EXPECT_TRUE(view_.Controls().unreadableFolders.empty());
}

TEST_F(WatchControllerTempFolders, OneOfTheDrivesUnpluggedCountsNoneOfItsDownloadsAsFinished) {
  WatchAll();
  // E: goes: its folder is no longer examinable, then an empty folder of another disk stands there.
  for (const std::optional<StorageIdentity> other : {std::optional<StorageIdentity>(), std::optional(StorageIdentity{9, 9})}) {
    storage_->SetFor(e, other);
    for (const std::wstring& file : {dFile, eFile, fFile}) probe_->Set(file, ProbeResult::NotFound);
    Tick();
    Tick();
    EXPECT_EQ(controller_->State(), MonitorState::Watching);
    EXPECT_TRUE(view_.Controls().status.storageLost);
  }
  // Back on its own disk, with its download gone: finished.
  storage_->SetFor(e, StorageIdentity{1, 1});
  Tick();
  EXPECT_EQ(controller_->State(), MonitorState::Sharing);
}

// ---- start ----

struct RefusalCase {
  const char* name;
  std::vector<std::wstring> files;  // listed
  std::vector<std::size_t> ticked;
  std::wstring minutes;
  std::optional<Notice> notice;
  std::optional<ErrorNotice> error;
};

class WatchControllerRefusal : public WatchControllerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WatchControllerRefusal, StaysIdleAndSaysWhy) {
  const RefusalCase& c = GetParam();
  List(c.files);
  for (const std::size_t row : c.ticked) controller_->RowTicked(row, true);
  probe_->Set(kDir, ProbeResult::Directory);
  probe_->Set(kFile1, ProbeResult::File);  // 002.part is gone
  controller_->MinutesEdited(c.minutes);

  controller_->StartStop();
  Settle();

  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_EQ(view_.Controls(), controller_->Controls());
  EXPECT_FALSE(view_.Controls().watchTimer);
  EXPECT_TRUE(view_.Controls().inputsEnabled);
  EXPECT_TRUE(keepAwake_.calls.empty());
  EXPECT_EQ(view_.notices, c.notice ? std::vector<Notice>{*c.notice} : std::vector<Notice>{});
  EXPECT_EQ(view_.errors, c.error ? std::vector<ErrorNotice>{*c.error} : std::vector<ErrorNotice>{});
  controller_->WatchTimer();
  EXPECT_FALSE(controller_->WorkPending()) << "no tick while idle";
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerRefusal,
    ::testing::Values(
        RefusalCase{"NoRows", {}, {}, L"30", Notice{Notice::Kind::NoTasks, {}}, std::nullopt},
        RefusalCase{"NothingTicked", {L"001.part", L"002.part"}, {}, L"30", Notice{Notice::Kind::NothingTicked, {}},
                    std::nullopt},
        RefusalCase{"MinutesNotANumber", {L"001.part"}, {0}, L"3O", std::nullopt,
                    ErrorNotice{ErrorNotice::Kind::NotAnInteger, L"3O"}},
        RefusalCase{"TickedFileMissing", {L"001.part", L"002.part", L"003.part"}, {0, 1, 2}, L"30",
                    Notice{Notice::Kind::MissingAtStart, {L"002.part", L"003.part"}}, std::nullopt}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- watching: the verdict of each tick ----

struct TickCase {
  const char* name;
  ProbeResult file1, file2, dir;
  MonitorState after;
};

class WatchControllerTick : public WatchControllerTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(WatchControllerTick, CompletesOnlyWhenEveryTickedFileIsGoneFromAReachableDirectory) {
  const TickCase& c = GetParam();
  Watch(L"20");
  EXPECT_EQ(view_.Controls().status.activity, 0);
  probe_->Set(kFile1, c.file1);
  probe_->Set(kFile2, c.file2);
  probe_->Set(kDir, c.dir);

  Tick();

  EXPECT_EQ(controller_->State(), c.after);
  EXPECT_EQ(view_.Controls(), controller_->Controls());
  for (const std::wstring& probed : probe_->Probed()) EXPECT_NE(probed, kFile3) << "an unticked row is never probed";
  if (c.after == MonitorState::Sharing) {
    EXPECT_EQ(view_.completed, (std::vector<std::pair<std::wstring, PowerAction>>{{L"20", PowerAction::PowerOff}}));
    EXPECT_TRUE(view_.Controls().shareTimer);
    EXPECT_FALSE(view_.Controls().watchTimer);
  } else {
    EXPECT_TRUE(view_.completed.empty());
    EXPECT_TRUE(view_.Controls().watchTimer);
    EXPECT_EQ(view_.Controls().status.activity, 1) << "the activity indicator moves on each tick";
  }
  EXPECT_TRUE(view_.Controls().stopCaption);
  EXPECT_FALSE(view_.Controls().inputsEnabled);
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerTick,
    ::testing::Values(
        TickCase{"BothDownloading", ProbeResult::File, ProbeResult::File, ProbeResult::Directory, MonitorState::Watching},
        TickCase{"OneDone", ProbeResult::NotFound, ProbeResult::File, ProbeResult::Directory, MonitorState::Watching},
        TickCase{"BothDone", ProbeResult::NotFound, ProbeResult::NotFound, ProbeResult::Directory, MonitorState::Sharing},
        TickCase{"BecameFolders", ProbeResult::Directory, ProbeResult::Directory, ProbeResult::Directory,
                 MonitorState::Sharing},
        TickCase{"DirectoryVanished", ProbeResult::NotFound, ProbeResult::NotFound, ProbeResult::NotFound,
                 MonitorState::Watching},
        TickCase{"DirectoryUnreachable", ProbeResult::NotFound, ProbeResult::NotFound, ProbeResult::Unreachable,
                 MonitorState::Watching},
        TickCase{"OneUnreachable", ProbeResult::Unreachable, ProbeResult::NotFound, ProbeResult::Directory,
                 MonitorState::Watching}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

// On Linux a name may hold "\\" and ":": its row is judged in the folder it was listed in, and
// counts as gone there.
TEST_F(WatchControllerTest, LinuxRowsWithBackslashesAndColonsAreJudgedInTheirFolder) {
  Make({}, PathStyle::Posix);
  const std::wstring dir = L"/srv/amule:temp/", file = dir + L"C:\\x\\y.part";
  searcher_->entries = {{L"C:\\x\\y.part", false}};
  controller_->DirectoryEdited(L"/srv/amule:temp");
  controller_->Refresh();
  Settle();
  ASSERT_EQ(controller_->Tasks().Size(), 1u);
  ASSERT_EQ(controller_->Tasks()[0].FullPath, file);
  controller_->RowTicked(0, true);
  probe_->Set(dir, ProbeResult::Directory);
  probe_->Set(file, ProbeResult::File);
  controller_->StartStop();
  Settle();
  ASSERT_EQ(controller_->State(), MonitorState::Watching);

  probe_->Set(file, ProbeResult::NotFound);
  Tick();
  EXPECT_EQ(controller_->State(), MonitorState::Sharing);
  EXPECT_THAT(probe_->Probed(), ::testing::Contains(dir));
  EXPECT_THAT(storage_->Asked(), ::testing::Each(dir));
}

// The download folder is a mount point: the drive under it goes (or cannot be examined) while the
// folder stays. The files look gone, but nothing finishes until the storage of the start is back.
struct StorageCase {
  const char* name;
  std::optional<StorageIdentity> atStart, atTick;
};

class WatchControllerStorage : public WatchControllerTest, public ::testing::WithParamInterface<StorageCase> {};

TEST_P(WatchControllerStorage, OtherStorageUnderTheFolderNeverCompletesAndTheStatusLineSaysSo) {
  const StorageCase& c = GetParam();
  storage_->Set(c.atStart);
  Watch(L"0");
  probe_->Set(kFile1, ProbeResult::NotFound);
  probe_->Set(kFile2, ProbeResult::NotFound);
  storage_->Set(c.atTick);

  for (int i = 0; i < 2; ++i) {
    Tick();
    controller_->ShareTimer();
    EXPECT_EQ(controller_->State(), MonitorState::Watching);
    EXPECT_TRUE(view_.completed.empty());
    EXPECT_FALSE(controller_->WarningCounting());
    EXPECT_TRUE(view_.Controls().status.storageLost);
    EXPECT_EQ(StatusText(view_.Controls().status), text::kStorageLost + std::wstring(i + 1, L'>'));
  }
  for (const std::wstring& asked : storage_->Asked()) EXPECT_EQ(asked, kDir);

  storage_->Set(c.atStart);  // the drive is back, and the downloads are gone from it
  Tick();
  if (c.atStart) {
    EXPECT_EQ(controller_->State(), MonitorState::Sharing);
    EXPECT_FALSE(view_.Controls().status.storageLost);
  } else {
    EXPECT_EQ(controller_->State(), MonitorState::Watching) << "a folder never examined never completes";
  }
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerStorage,
    ::testing::Values(StorageCase{"OtherDevice", StorageIdentity{1, 1}, StorageIdentity{2, 1}},
                      StorageCase{"OtherMount", StorageIdentity{1, 1}, StorageIdentity{1, 2}},
                      StorageCase{"NoneAtTheTick", StorageIdentity{1, 1}, std::nullopt},
                      StorageCase{"NoneAtTheStart", std::nullopt, StorageIdentity{1, 1}}),
    [](const ::testing::TestParamInfo<StorageCase>& info) { return std::string(info.param.name); });

TEST_F(WatchControllerTest, OnDoneRunsOnceWhenEveryDownloadIsGoneBeforeSharing) {
  settings_.stored.onDone = L"curl -d done https://ntfy.example/t";
  Watch(L"0");
  probe_->Set(kFile1, ProbeResult::NotFound);
  Tick();
  EXPECT_TRUE(onDone_.runs.empty()) << "one download is still there";
  probe_->Set(kFile2, ProbeResult::NotFound);
  Tick();
  ASSERT_EQ(controller_->State(), MonitorState::Sharing);
  // At once: with no place to look, what became of the downloads is never known. The ticked rows
  // only (003.part is not), by their file names where the .part.met gave none.
  using Runs = decltype(onDone_.runs);
  EXPECT_EQ(onDone_.runs, (Runs{{L"curl -d done https://ntfy.example/t",
                                 {{L"HARLOMYX_DOWNLOADS", L"001.part\n002.part"},
                                  {L"HARLOMYX_FINISHED", L""},
                                  {L"HARLOMYX_CANCELLED", L""},
                                  {L"HARLOMYX_ACTION", L"poweroff"},
                                  {L"HARLOMYX_DIR", kDir}}}}));
  controller_->ShareTimer();  // sharing over: the warning
  controller_->WatchTimer();
  EXPECT_EQ(onDone_.runs.size(), 1U);
}

TEST_F(WatchControllerTest, WithoutOnDoneNothingRuns) {
  Share(L"0");
  EXPECT_TRUE(onDone_.runs.empty());
}

TEST_F(WatchControllerTest, StopActsAtOnceAndALateTickDecidesNothing) {
  Watch();
  probe_->Set(kFile1, ProbeResult::NotFound);
  probe_->Set(kFile2, ProbeResult::NotFound);
  controller_->WatchTimer();  // its verdict would be completion
  controller_->StartStop();
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_FALSE(controller_->WorkPending());
  controller_->WatchTimer();  // a tick already on its way
  controller_->DeliverJobs();
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_TRUE(view_.completed.empty());
  EXPECT_EQ(view_.Controls(), controller_->Controls());
  EXPECT_FALSE(view_.Controls().stopCaption);
}

TEST_F(WatchControllerTest, StopWhileSharingBringsNoWarning) {
  Share(L"0");  // the next share tick would show the warning
  controller_->StartStop();
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_FALSE(keepAwake_.held);
  EXPECT_EQ(view_.Controls(), controller_->Controls());
  EXPECT_FALSE(view_.Controls().shareTimer);
  controller_->ShareTimer();  // a tick already on its way
  WarningTicks(40);
  EXPECT_TRUE(view_.warningsShown.empty());
  EXPECT_TRUE(power_.requests.empty());
}

// ---- sharing ----

struct ShareCase {
  const char* name;
  std::wstring minutes;
  int ticksBeforeWarning;
};

class WatchControllerShare : public WatchControllerTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(WatchControllerShare, TheWarningComesWhenTheMinutesAreOver) {
  const ShareCase& c = GetParam();
  controller_->ActionPicked(IndexOf(PowerAction::Reboot));
  Share(c.minutes);
  for (int i = 0; i < c.ticksBeforeWarning; ++i) controller_->ShareTimer();
  EXPECT_TRUE(view_.warningsShown.empty());
  EXPECT_EQ(controller_->State(), MonitorState::Sharing);
  EXPECT_EQ(view_.Controls().status.sharingMinutes, c.minutes);
  EXPECT_EQ(view_.Controls().status.action, PowerAction::Reboot);

  controller_->ShareTimer();

  EXPECT_EQ(view_.warningsShown, (std::vector<std::pair<PowerAction, int>>{{PowerAction::Reboot, 30}}));
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_EQ(view_.Controls(), controller_->Controls());
  EXPECT_FALSE(view_.Controls().shareTimer);
  EXPECT_FALSE(view_.Controls().stopCaption);
  EXPECT_EQ(view_.Controls().status, StatusLine{});
  EXPECT_TRUE(view_.notices.empty());
  controller_->ShareTimer();  // a late one
  EXPECT_EQ(view_.warningsShown.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerShare, ::testing::Values(ShareCase{"Minutes0", L"0", 0}, ShareCase{"Minutes1", L"1", 60}),
                         [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

// The minutes box is disabled while watching and sharing; a text that reaches the controller all
// the same waits for the next start: the balloon, the status line and the countdown keep the minutes
// as typed when watching started, and no tick fails on the new text.
TEST_F(WatchControllerTest, MinutesEditedWhileWatchingWaitForTheNextStart) {
  Watch(L"+01");
  controller_->MinutesEdited(L"x");
  probe_->Set(kFile1, ProbeResult::NotFound);
  probe_->Set(kFile2, ProbeResult::NotFound);
  Tick();
  ASSERT_EQ(controller_->State(), MonitorState::Sharing);
  for (int i = 0; i < 60; ++i) controller_->ShareTimer();
  EXPECT_EQ(view_.completed, (std::vector<std::pair<std::wstring, PowerAction>>{{L"+01", PowerAction::PowerOff}}));
  EXPECT_EQ(view_.Controls().status.sharingMinutes, L"+01");
  EXPECT_TRUE(view_.warningsShown.empty());

  controller_->ShareTimer();

  EXPECT_EQ(view_.warningsShown.size(), 1u);
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_TRUE(view_.errors.empty());
  // The next start reads the box again.
  controller_->WarningCancelled();
  controller_->StartStop();
  Settle();
  EXPECT_EQ(view_.errors, std::vector<ErrorNotice>{(ErrorNotice{ErrorNotice::Kind::NotAnInteger, L"x"})});
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
}

// ---- the warning ----

struct WarningCase {
  const char* name;
  PowerAction action;
  PowerOutcome::Kind outcome;
  bool staysCounting;  // asks again on the next tick
  bool failed;         // the failure is told
};

class WatchControllerWarning : public WatchControllerTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(WatchControllerWarning, ThirtyTicksCountThenEachTickRequestsTheActionOnce) {
  const WarningCase& c = GetParam();
  Warn(c.action);
  power_.outcome = PowerOutcome{c.outcome, L"scripted"};
  std::optional<bool> heldAtRequest;
  power_.onRequest = [&] { heldAtRequest = keepAwake_.held; };

  WarningTicks(30);
  EXPECT_TRUE(power_.requests.empty());
  ASSERT_EQ(view_.warningSeconds.size(), 30u);
  EXPECT_EQ(view_.warningSeconds.front(), 29);
  EXPECT_EQ(view_.warningSeconds.back(), 0);
  EXPECT_TRUE(keepAwake_.held);

  controller_->WarningTimer();
  EXPECT_EQ(power_.requests, std::vector<PowerAction>{c.action});
  const bool suspends = c.action == PowerAction::Sleep || c.action == PowerAction::Hibernate;
  EXPECT_EQ(heldAtRequest, !suspends) << "a sleep is asked for only once the lock is gone";

  const bool resumed = suspends && c.outcome == PowerOutcome::Kind::Done;
  EXPECT_EQ(controller_->WarningCounting(), c.staysCounting);
  EXPECT_EQ(view_.warningsClosed, c.staysCounting ? std::vector<int>{} : std::vector<int>{30});
  EXPECT_EQ(view_.mainShown, resumed ? 1 : 0);
  const Notice failure{Notice::Kind::ActionFailed, {}, c.action};
  EXPECT_EQ(view_.notices, c.failed ? std::vector<Notice>{failure} : std::vector<Notice>{});
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_EQ(keepAwake_.held, c.staysCounting);

  WarningTicks(3);
  EXPECT_EQ(power_.requests.size(), c.staysCounting ? 4u : 1u);
  EXPECT_EQ(view_.notices.size(), c.failed ? 1u : 0u) << "one failure, one message";
  if (c.staysCounting) {
    EXPECT_EQ(view_.warningSeconds.back(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerWarning,
    ::testing::Values(
        WarningCase{"PowerOffDone", PowerAction::PowerOff, PowerOutcome::Kind::Done, true, false},
        WarningCase{"RebootRefused", PowerAction::Reboot, PowerOutcome::Kind::Refused, true, false},
        WarningCase{"PowerOffFailed", PowerAction::PowerOff, PowerOutcome::Kind::Failed, false, true},
        WarningCase{"SleepResumed", PowerAction::Sleep, PowerOutcome::Kind::Done, false, false},
        WarningCase{"HibernateResumed", PowerAction::Hibernate, PowerOutcome::Kind::Done, false, false},
        WarningCase{"SleepRefused", PowerAction::Sleep, PowerOutcome::Kind::Refused, false, true},
        WarningCase{"HibernateFailed", PowerAction::Hibernate, PowerOutcome::Kind::Failed, false, true}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// How far the warning had counted when it was left: ticks since it was shown (31 and more have
// asked for the action already, which was refused).
class WatchControllerWarningLeft : public WatchControllerTest, public ::testing::WithParamInterface<int> {};

TEST_P(WatchControllerWarningLeft, CancelGoesBackToThirtyAndAsksForNothing) {
  Warn(PowerAction::PowerOff);
  power_.outcome = PowerOutcome::Refused(L"no privilege");
  WarningTicks(GetParam());
  const std::size_t requested = power_.requests.size();

  controller_->WarningCancelled();

  EXPECT_FALSE(controller_->WarningCounting());
  EXPECT_EQ(controller_->WarningSeconds(), 30);
  EXPECT_EQ(view_.warningsClosed, std::vector<int>{30});
  EXPECT_FALSE(keepAwake_.held);
  const std::size_t seconds = view_.warningSeconds.size();
  WarningTicks(40);
  EXPECT_EQ(power_.requests.size(), requested);
  EXPECT_EQ(view_.warningSeconds.size(), seconds);
  EXPECT_TRUE(view_.notices.empty());
}

// Start pressed while the warning counts: the warning closes as if cancelled, the new watch runs,
// and no request ever comes from the old countdown.
TEST_P(WatchControllerWarningLeft, StartingAgainClosesTheWarningForGood) {
  Warn(PowerAction::PowerOff);
  power_.outcome = PowerOutcome::Refused(L"no privilege");
  WarningTicks(GetParam());
  const std::size_t requested = power_.requests.size();
  probe_->Set(kFile1, ProbeResult::File);  // new downloads under the same names
  probe_->Set(kFile2, ProbeResult::File);

  controller_->StartStop();
  EXPECT_EQ(view_.warningsClosed, std::vector<int>{30});
  EXPECT_FALSE(controller_->WarningCounting());
  WarningTicks(5);  // while the start check is out
  Settle();
  ASSERT_EQ(controller_->State(), MonitorState::Watching);
  const std::size_t seconds = view_.warningSeconds.size();
  for (int i = 0; i < 40; ++i) {
    Tick();
    controller_->WarningTimer();
  }
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
  EXPECT_EQ(power_.requests.size(), requested);
  EXPECT_EQ(view_.warningSeconds.size(), seconds);
  EXPECT_TRUE(keepAwake_.held);

  // The new watch ends as any does, its warning counting afresh.
  probe_->Set(kFile1, ProbeResult::NotFound);
  probe_->Set(kFile2, ProbeResult::NotFound);
  Tick();
  controller_->ShareTimer();
  EXPECT_EQ(view_.warningsShown.size(), 2u);
  EXPECT_EQ(controller_->WarningSeconds(), 30);
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerWarningLeft, ::testing::Values(0, 1, 29, 30, 31, 35),
                         [](const ::testing::TestParamInfo<int>& info) { return "After" + std::to_string(info.param); });

// A box runs its own message loop: the timers and the jobs' announcements go on under it, and
// nothing is decided until it is answered; then the answers held back are announced again.
TEST_F(WatchControllerTest, NothingIsDecidedBehindAnUnansweredBox) {
  Watch(L"0");
  probe_->Set(kFile1, ProbeResult::NotFound);
  probe_->Set(kFile2, ProbeResult::NotFound);
  controller_->WatchTimer();  // its probes go out: every file is gone
  int boxes = 0;
  view_.underBox = [&] {
    if (boxes++ > 0) return;
    ASSERT_TRUE(announced_.WaitFor(taken_ + 1));
    taken_ = announced_.Count();
    controller_->DeliverJobs();
    controller_->WatchTimer();
    controller_->ShareTimer();
    controller_->WarningTimer();
    EXPECT_EQ(controller_->State(), MonitorState::Watching);
    EXPECT_EQ(announced_.Count(), taken_) << "nothing announced while the box is open";
  };
  controller_->Exit();  // "正在监控任务，是否继续退出？", answered No
  ASSERT_EQ(boxes, 1);
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
  ASSERT_TRUE(announced_.WaitFor(taken_ + 1)) << "the held answer is announced once the box is closed";
  taken_ = announced_.Count();
  controller_->DeliverJobs();
  EXPECT_EQ(controller_->State(), MonitorState::Sharing);
  controller_->ShareTimer();
  EXPECT_TRUE(controller_->WarningCounting());
  EXPECT_TRUE(power_.requests.empty());
}

// A front end without a window (the headless watcher) is asked nothing: each question has its safe
// answer, and what only a window draws is not sent.
TEST_F(WatchControllerTest, WithoutAWindowEveryQuestionHasItsSafeAnswer) {
  controller_->Detach();
  controller_->Attach(static_cast<RoadView&>(view_));
  Watch();
  const std::size_t mark = view_.calls.size();
  controller_->Exit();  // "正在监控任务，是否继续退出？": No
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
  EXPECT_FALSE(controller_->QuitRequested());
  controller_->StartStop();
  controller_->Browse();
  controller_->Refresh();
  for (const std::string& call : view_.CallsSince(mark)) {
    EXPECT_THAT(call, ::testing::Not(::testing::AnyOf("Ask", "ChooseFolder", "RowsReplaced", "ShowDirectory")));
  }
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  Settle();
  EXPECT_FALSE(controller_->Tasks().Empty()) << "the rows are listed again all the same";
}

// ---- a start with ticked downloads that are paused or stopped ----

struct PausedStartCase {
  const char* name;
  bool window;                       // a window is attached that can be asked
  std::vector<std::wstring> paused;  // by their .part.met
  std::deque<bool> answers;          // the window's, when asked
  std::vector<std::vector<std::wstring>> asked;  // the names each question gave
  std::vector<std::vector<std::wstring>> told;   // the names each notice gave
  MonitorState state;
};

class WatchControllerPausedStart : public WatchControllerTest, public ::testing::WithParamInterface<PausedStartCase> {};

// A window asks before watching downloads that will never finish alone; without one (the headless
// watcher) there is no one to ask: the watch starts, and the road view is told every one of them.
TEST_P(WatchControllerPausedStart, AWindowIsAskedAndNoWindowIsTold) {
  const PausedStartCase& c = GetParam();
  auto source = std::make_shared<fakes::FakeMetSource>();
  const std::vector<std::wstring> files = {L"001.part", L"002.part", L"003.part", L"004.part", L"005.part"};
  searcher_->entries.clear();
  for (const std::wstring& file : files) {
    const bool paused = std::find(c.paused.begin(), c.paused.end(), file) != c.paused.end();
    source->files[kDir + file + L".met"] =
        testing::MetFile().String(0x01, "name of " + std::string(file.begin(), file.end())).Number(0x14, paused ? 1 : 0).Build();
    searcher_->entries.push_back({file, false});
    searcher_->entries.push_back({file + L".met", false});
    probe_->Set(kDir + file, ProbeResult::File);
  }
  probe_->Set(kDir, ProbeResult::Directory);
  partMets_ = source;
  Make();
  if (!c.window) {
    controller_->Detach();
    controller_->Attach(static_cast<RoadView&>(view_));
  }
  controller_->DirectoryEdited(kDir);
  controller_->Refresh();
  Settle();
  while (controller_->DetailsPending()) {
    ASSERT_TRUE(announced_.WaitFor(taken_ + 1));
    taken_ = announced_.Count();
    controller_->DeliverJobs();
  }
  ASSERT_EQ(controller_->Tasks().Size(), files.size());
  controller_->TickAll();
  view_.answers = c.answers;
  controller_->StartStop();
  Settle();

  std::vector<std::vector<std::wstring>> asked, told;
  for (const auto& [names, more] : view_.pausedNamed) asked.push_back(names);
  for (const Notice& notice : view_.notices) {
    if (notice.kind == Notice::Kind::StartsWithPaused) told.push_back(notice.names);
  }
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(told, c.told);
  EXPECT_EQ(controller_->State(), c.state);
}

const std::wstring P1 = L"name of 001.part", P2 = L"name of 002.part", P4 = L"name of 004.part",
                   P5 = L"name of 005.part";
INSTANTIATE_TEST_SUITE_P(
    , WatchControllerPausedStart,
    ::testing::Values(
        PausedStartCase{"NoWindowNothingPaused", false, {}, {}, {}, {}, MonitorState::Watching},
        PausedStartCase{"NoWindowOnePaused", false, {L"002.part"}, {}, {}, {{P2}}, MonitorState::Watching},
        // every one is named, not the question's first three
        PausedStartCase{"NoWindowFourPaused", false, {L"001.part", L"002.part", L"004.part", L"005.part"}, {}, {},
                        {{P1, P2, P4, P5}}, MonitorState::Watching},
        PausedStartCase{"WindowNo", true, {L"002.part"}, {false}, {{P2}}, {}, MonitorState::Idle},
        PausedStartCase{"WindowYes", true, {L"002.part"}, {true}, {{P2}}, {}, MonitorState::Watching},
        PausedStartCase{"WindowFourPaused", true, {L"001.part", L"002.part", L"004.part", L"005.part"}, {false},
                        {{P1, P2, P4}}, {}, MonitorState::Idle}),
    [](const auto& info) { return std::string(info.param.name); });

// The action waits at "0" for an OnDone command that still runs; its end lets the next tick ask.
TEST_F(WatchControllerTest, TheRequestWaitsForTheRunningOnDoneCommand) {
  settings_.stored.onDone = L"notify-send done";
  Warn();
  ASSERT_EQ(onDone_.runs.size(), 1U);
  onDone_.running = true;
  WarningTicks(30 + 5);
  EXPECT_TRUE(power_.requests.empty());
  EXPECT_TRUE(controller_->RequestHeld());
  EXPECT_EQ(controller_->WarningSeconds(), 0);
  onDone_.running = false;
  controller_->WarningTimer();
  EXPECT_EQ(power_.requests, std::vector<PowerAction>{PowerAction::PowerOff});
  EXPECT_FALSE(controller_->RequestHeld());
}

using fakes::ScriptedCloser;

using Started = ClientCloser::Started;

struct CloseCase {
  const char* name;
  PowerAction action;
  bool closeOn;      // CloseClient= (the check box)
  Started answer;    // the closer's, when asked
  int finishedAt;    // the tick after "0" from which the client is gone; 0: never
  int interruptAt;   // the tick after "0" replaced by the interruption; 0: none
  bool exit;         // the interruption is 退出 (else 取消)
  bool closeAsked;
  int requestAt;     // the tick after "0" that asks for the action; 0: none
  int abandoned;     // the closer told to give up
  ClientClose shown; // what the controls last said of the close
};

class WatchControllerClientClose : public WatchControllerTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(WatchControllerClientClose, TheActionComesOnlyOnceTheClientHasClosedOrTheWaitIsOver) {
  const CloseCase& c = GetParam();
  ScriptedCloser closer;
  closer.answer = c.answer;
  closer_ = &closer;
  Make();
  settings_.stored = Settings{L"", L"30"};
  settings_.stored.closeClient = c.closeOn;
  settings_.stored.closeClientSeconds = 5;
  proposal_ = {kDir};
  controller_->Shown();
  Settle();
  Warn(c.action);
  WarningTicks(30);
  int requestAt = 0;
  std::vector<ClientClose> seen;
  for (int tick = 1; tick <= 12; ++tick) {
    if (tick == c.finishedAt) closer.finished = true;
    if (tick == c.interruptAt) {
      if (c.exit) controller_->Exit();
      else controller_->WarningCancelled();
      // The client ends anyway; nothing may follow from it.
      closer.finished = true;
      continue;
    }
    controller_->WarningTimer();
    if (requestAt == 0 && !power_.requests.empty()) requestAt = tick;
    if (seen.empty() || seen.back() != view_.Controls().clientClose) seen.push_back(view_.Controls().clientClose);
  }
  EXPECT_EQ(closer.started, c.closeAsked ? std::vector<PowerAction>{c.action} : std::vector<PowerAction>{});
  EXPECT_EQ(requestAt, c.requestAt);
  EXPECT_EQ(closer.abandoned, c.abandoned);
  EXPECT_EQ(view_.Controls().clientClose, c.shown);
  if (c.answer == Started::Closing && c.closeAsked) {
    EXPECT_EQ(seen.front(), ClientClose::Closing) << "正在关闭电驴… while waiting";
  }
  if (c.requestAt != 0) {
    EXPECT_EQ(power_.requests.front(), c.action);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , WatchControllerClientClose,
    ::testing::Values(
        CloseCase{"ClosesInTime", PowerAction::PowerOff, true, Started::Closing, 3, 0, false, true, 3, 0, ClientClose::Closed},
        CloseCase{"RestartClosesToo", PowerAction::Reboot, true, Started::Closing, 2, 0, false, true, 2, 0, ClientClose::Closed},
        CloseCase{"HangsUntilTheBound", PowerAction::PowerOff, true, Started::Closing, 0, 0, false, true, 6, 1,
                  ClientClose::NotClosedInTime},
        CloseCase{"EndsJustBeforeTheBound", PowerAction::PowerOff, true, Started::Closing, 6, 0, false, true, 6, 0,
                  ClientClose::Closed},
        CloseCase{"NoClientFound", PowerAction::PowerOff, true, Started::NoClient, 0, 0, false, true, 1, 0, ClientClose::NoClient},
        CloseCase{"AskingFailed", PowerAction::PowerOff, true, Started::NotAsked, 0, 0, false, true, 1, 0, ClientClose::NotAsked},
        CloseCase{"CancelDuringTheWait", PowerAction::PowerOff, true, Started::Closing, 0, 2, false, true, 0, 1, ClientClose::None},
        CloseCase{"ExitDuringTheWait", PowerAction::PowerOff, true, Started::Closing, 0, 2, true, true, 0, 1, ClientClose::None},
        CloseCase{"SleepKeepsTheClient", PowerAction::Sleep, true, Started::Closing, 0, 0, false, false, 1, 0, ClientClose::None},
        CloseCase{"HibernateKeepsTheClient", PowerAction::Hibernate, true, Started::Closing, 0, 0, false, false, 1, 0,
                  ClientClose::None},
        CloseCase{"TheCloseTurnedOff", PowerAction::PowerOff, false, Started::Closing, 0, 0, false, false, 1, 0, ClientClose::None}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// The check box follows the user while idle, is written with the other settings, and is left alone
// while watching.
TEST_F(WatchControllerTest, TheCloseCheckBoxIsAnInputSavedWithTheSettings) {
  Make();
  settings_.stored.closeClientSeconds = 90;
  controller_->Shown();
  Settle();
  EXPECT_TRUE(view_.Controls().closeClient) << "on by default";
  controller_->CloseClientEdited(false);
  EXPECT_FALSE(view_.Controls().closeClient);
  Watch();
  controller_->CloseClientEdited(true);
  EXPECT_FALSE(view_.Controls().closeClient) << "disabled while watching";
  controller_->StartStop();
  controller_->Exit();
  ASSERT_FALSE(settings_.writes.empty());
  EXPECT_FALSE(settings_.writes.back().closeClient);
  EXPECT_EQ(settings_.writes.back().closeClientSeconds, 90) << "the bound typed into the file is kept";
}

// A CloseClient or CloseClientSeconds that is no setting is told once and written back as typed;
// the check box, once the user changes it, writes its own value.
TEST_F(WatchControllerTest, CloseSettingsThatAreNoSettingAreToldOnceAndKeptAsTyped) {
  Make();
  settings_.stored = Settings{L"", L"30"};  // no folder yet: each showing reads the file
  settings_.stored.closeClientRejected = L"yes";
  settings_.stored.closeClientSecondsRejected = L"90s";
  for (int i = 0; i < 2; ++i) {
    controller_->Shown();
    Settle();
  }
  EXPECT_EQ(view_.notices,
            (std::vector<Notice>{{Notice::Kind::BadCloseClient, {L"yes"}}, {Notice::Kind::BadCloseClientSeconds, {L"90s"}},
                                 {Notice::Kind::FirstUse, {}}, {Notice::Kind::FirstUse, {}}}));
  EXPECT_TRUE(view_.Controls().closeClient);
  controller_->CloseClientEdited(true);  // a view drawing what it was told
  controller_->Exit();
  ASSERT_FALSE(settings_.writes.empty());
  EXPECT_EQ(settings_.writes.back().closeClientRejected, L"yes");
  EXPECT_EQ(settings_.writes.back().closeClientSecondsRejected, L"90s");

  Make();
  controller_->Shown();
  Settle();
  controller_->CloseClientEdited(false);
  controller_->Exit();
  EXPECT_EQ(settings_.writes.back().closeClientRejected, L"");
  EXPECT_FALSE(settings_.writes.back().closeClient);
  EXPECT_EQ(settings_.writes.back().closeClientSecondsRejected, L"90s") << "no control sets it";
}

// After a cancel the next warning asks the client again (once), and its close is waited for again.
TEST_F(WatchControllerTest, EachWarningClosesTheClientOnce) {
  ScriptedCloser closer;
  closer_ = &closer;
  Make();
  Warn();
  WarningTicks(30 + 3);
  controller_->WarningCancelled();
  Share(L"0");
  controller_->ShareTimer();
  ASSERT_TRUE(controller_->WarningCounting());
  WarningTicks(30 + 3);
  EXPECT_EQ(closer.started.size(), 2U);
  EXPECT_TRUE(power_.requests.empty());
  closer.finished = true;
  WarningTicks(3);  // asked once each tick from here, the client never again
  EXPECT_EQ(power_.requests.size(), 3U);
  EXPECT_EQ(closer.started.size(), 2U);
}

// The headless watcher's road: no window, a short warning, OnDone and the client's stop before the
// request, each waited for in turn; every step told to the view that logs it.
TEST_F(WatchControllerTest, TheRoadWithoutAWindowWaitsForOnDoneThenTheClientThenAsks) {
  ScriptedCloser closer;
  closer_ = &closer;
  warningSeconds_ = 2;
  settings_.stored.onDone = L"notify-send done";
  Make();
  controller_->Detach();
  controller_->Attach(static_cast<RoadView&>(view_));
  Share(L"0");
  ASSERT_EQ(onDone_.runs.size(), 1U);
  onDone_.running = true;
  controller_->ShareTimer();
  ASSERT_EQ(view_.warningsShown, (std::vector<std::pair<PowerAction, int>>{{PowerAction::PowerOff, 2}}));
  WarningTicks(2 + 3);
  EXPECT_TRUE(closer.started.empty()) << "the client is closed only once OnDone has ended";
  onDone_.running = false;
  controller_->WarningTimer();
  EXPECT_EQ(closer.started, std::vector<PowerAction>{PowerAction::PowerOff});
  WarningTicks(3);
  EXPECT_TRUE(power_.requests.empty());
  closer.finished = true;
  controller_->WarningTimer();
  EXPECT_EQ(power_.requests, std::vector<PowerAction>{PowerAction::PowerOff});
  for (const std::string& call : view_.calls) {
    EXPECT_THAT(call, ::testing::Not(::testing::AnyOf("Ask", "ChooseFolder", "RowsReplaced", "ShowDirectory", "ShowMinutes",
                                                      "ShowWarningOutcome")));
  }
}

// Where a refusal is final (a server), it is told as a failure once and never asked again.
TEST_F(WatchControllerTest, ARefusalThatIsFinalIsToldOnceAndNotAskedAgain) {
  for (const bool final : {false, true}) {
    SCOPED_TRACE(final);
    refusalIsFinal_ = final;
    Make();
    view_ = {};
    power_.requests.clear();
    power_.outcome = PowerOutcome::Refused(L"an inhibitor");
    Warn();
    WarningTicks(30 + 4);
    EXPECT_EQ(power_.requests.size(), final ? 1u : 4u);
    EXPECT_EQ(view_.notices.size(), final ? 1u : 0u);
    EXPECT_EQ(controller_->WarningCounting(), !final);
  }
}

// A warning of another length (the server watcher's --warning): shown with its own count, the
// request on the tick after 0, a cancel back to the full count; out of range, clamped.
TEST_F(WatchControllerTest, TheWarningCountsItsOwnLength) {
  const struct {
    int seconds;
    int counts;
  } cases[] = {{30, 30}, {1, 1}, {0, 0}, {45, 45}, {-5, 0}, {WarningCountdown::kMaxStartSeconds + 1, WarningCountdown::kMaxStartSeconds}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    warningSeconds_ = c.seconds;
    Make();
    view_ = {};
    power_.requests.clear();
    Warn();
    ASSERT_EQ(view_.warningsShown.size(), 1u);
    EXPECT_EQ(view_.warningsShown[0].second, c.counts);
    WarningTicks(c.counts);
    EXPECT_TRUE(power_.requests.empty());
    EXPECT_EQ(controller_->WarningSeconds(), 0);
    controller_->WarningTimer();
    EXPECT_EQ(power_.requests, std::vector<PowerAction>{PowerAction::PowerOff});
    controller_->WarningCancelled();
    EXPECT_EQ(view_.warningsClosed, std::vector<int>{c.counts});
  }
}

TEST_F(WatchControllerTest, NoRequestWhileWatchingOrSharing) {
  Watch(L"0");
  WarningTicks(40);
  probe_->Set(kFile1, ProbeResult::NotFound);
  probe_->Set(kFile2, ProbeResult::NotFound);
  Tick();
  ASSERT_EQ(controller_->State(), MonitorState::Sharing);
  WarningTicks(40);
  EXPECT_TRUE(power_.requests.empty());
  EXPECT_TRUE(view_.warningSeconds.empty());
  EXPECT_TRUE(view_.warningsShown.empty());
}

// ---- exit and the session's end ----

enum class Where {
  Idle,
  Watching,
  Sharing,
  SharingOver,  // sharing, its minutes over: the next share tick shows the warning
  Warning,
};

struct ExitCase {
  const char* name;
  Where where;
  bool writable;
  std::vector<bool> answers;
  std::vector<Question> questions;
  bool errorShown;  // UnableToWrite
  bool saved;       // written, or at least tried
  bool quits;
};

class WatchControllerExit : public WatchControllerTest, public ::testing::WithParamInterface<ExitCase> {
 protected:
  void GoTo(Where where) {
    switch (where) {
      case Where::Idle:
        List({L"001.part"});
        break;
      case Where::Watching:
        Watch();
        break;
      case Where::Sharing:
        Share();
        break;
      case Where::SharingOver:
        Share(L"0");
        break;
      case Where::Warning:
        Warn(controller_->Action());
        break;
    }
  }
};

TEST_P(WatchControllerExit, SavesAsksOrStaysByTheRules) {
  const ExitCase& c = GetParam();
  controller_->ActionPicked(IndexOf(PowerAction::Hibernate));
  GoTo(c.where);
  settings_.writable = c.writable;
  view_.answers.assign(c.answers.begin(), c.answers.end());

  controller_->Exit();

  EXPECT_EQ(view_.questions, c.questions);
  const std::vector<ErrorNotice> unableToWrite{{ErrorNotice::Kind::UnableToWrite, settings_.Location()}};
  EXPECT_EQ(view_.errors, c.errorShown ? unableToWrite : std::vector<ErrorNotice>{});
  if (c.errorShown) {
    const auto error = std::find(view_.calls.begin(), view_.calls.end(), "ShowError");
    EXPECT_EQ(std::find(view_.calls.begin(), view_.calls.end(), "Ask"), error + 1) << "the error, then the way out";
  }
  ASSERT_EQ(settings_.writes.size(), c.saved ? 1u : 0u);
  if (c.saved) {
    EXPECT_EQ(settings_.writes[0].downloadDir, kDir);
    EXPECT_EQ(settings_.writes[0].shareTime, c.where == Where::Warning ? L"0" : L"30");
    EXPECT_EQ(settings_.writes[0].action, PowerAction::Hibernate);
  }
  EXPECT_EQ(view_.quits, c.quits ? 1 : 0);
  EXPECT_EQ(controller_->QuitRequested(), c.quits);
  EXPECT_EQ(keepAwake_.held, !c.quits && c.where != Where::Idle);
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerExit,
    ::testing::Values(
        ExitCase{"Idle", Where::Idle, true, {}, {}, false, true, true},
        ExitCase{"Sharing", Where::Sharing, true, {}, {}, false, true, true},
        ExitCase{"Warning", Where::Warning, true, {}, {}, false, true, true},
        ExitCase{"WatchingNo", Where::Watching, true, {false}, {Question::ExitWhileWatching}, false, false, false},
        ExitCase{"WatchingYes", Where::Watching, true, {true}, {Question::ExitWhileWatching}, false, false, true},
        ExitCase{"UnwritableNo", Where::Idle, false, {false}, {Question::ExitWithoutSaving}, true, true, false},
        ExitCase{"UnwritableYes", Where::Sharing, false, {true}, {Question::ExitWithoutSaving}, true, true, true}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// Once exit is decided nothing more happens, even for a timer's tick already on its way.
class WatchControllerAfterQuit : public WatchControllerExit {};

TEST_P(WatchControllerAfterQuit, NothingHappensAfterQuit) {
  const ExitCase& c = GetParam();
  GoTo(c.where);
  if (c.where == Where::Warning) WarningTicks(30);  // the next tick would ask for the action
  view_.answers.assign(c.answers.begin(), c.answers.end());
  controller_->Exit();
  ASSERT_EQ(view_.quits, 1);
  const std::size_t mark = view_.calls.size();
  const std::size_t writes = settings_.writes.size();

  controller_->Exit();
  controller_->SessionEnding();
  controller_->WatchTimer();
  controller_->ShareTimer();
  WarningTicks(3);
  controller_->DeliverJobs();

  EXPECT_EQ(view_.CallsSince(mark), Calls{});
  EXPECT_EQ(settings_.writes.size(), writes);
  EXPECT_TRUE(power_.requests.empty());
  EXPECT_FALSE(keepAwake_.held);
  EXPECT_FALSE(controller_->WorkPending());
}

INSTANTIATE_TEST_SUITE_P(
    , WatchControllerAfterQuit,
    ::testing::Values(ExitCase{"Watching", Where::Watching, true, {true}, {}, false, false, true},
                      ExitCase{"SharingOver", Where::SharingOver, true, {}, {}, false, true, true},
                      ExitCase{"WarningAtZero", Where::Warning, true, {}, {}, false, true, true}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

struct SessionEndCase {
  const char* name;
  Where where;
  bool writable;
  bool saves;
};

class WatchControllerSessionEnd : public WatchControllerTest, public ::testing::WithParamInterface<SessionEndCase> {};

// Log-off or shutdown: saved as 退出 would save, but nothing is asked or shown, nothing quits, and
// it happens once.
TEST_P(WatchControllerSessionEnd, SavesQuietlyOnceAndNeverWhileWatching) {
  const SessionEndCase& c = GetParam();
  switch (c.where) {
    case Where::Idle:
      List({L"001.part"});
      controller_->MinutesEdited(L"7");
      break;
    case Where::Sharing:
      Share(L"7");
      break;
    default:
      Watch(L"7");
      break;
  }
  settings_.writable = c.writable;
  const std::size_t mark = view_.calls.size();

  controller_->SessionEnding();
  controller_->SessionEnding();

  EXPECT_EQ(view_.CallsSince(mark), Calls{});
  EXPECT_FALSE(controller_->QuitRequested());
  ASSERT_EQ(settings_.writes.size(), c.saves ? 1u : 0u);
  if (c.saves) {
    EXPECT_EQ(settings_.writes[0].downloadDir, kDir);
    EXPECT_EQ(settings_.writes[0].shareTime, L"7");
  }
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerSessionEnd,
    ::testing::Values(SessionEndCase{"Idle", Where::Idle, true, true},
                      SessionEndCase{"Sharing", Where::Sharing, true, true},
                      SessionEndCase{"SharingUnwritable", Where::Sharing, false, true},
                      SessionEndCase{"Watching", Where::Watching, true, false}),
    [](const ::testing::TestParamInfo<SessionEndCase>& info) { return std::string(info.param.name); });

// ---- the choice of action ----

struct ChoiceCase {
  const char* name;
  Unavailable reboot, sleep, hibernate;
  PowerAction from;
  std::size_t picked;
  bool stepPast;  // the list lets the arrow keys land on greyed-out items (Windows)
  PowerAction after;
};

class WatchControllerChoice : public WatchControllerTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(WatchControllerChoice, GreyedItemsAreSteppedOverAndNeverJumpedOnto) {
  const ChoiceCase& c = GetParam();
  Make(PowerAvailability{c.reboot, c.sleep, c.hibernate});
  controller_->ActionPicked(IndexOf(c.from));
  ASSERT_EQ(controller_->Action(), c.from);

  controller_->ActionPicked(c.picked, c.stepPast);

  EXPECT_EQ(controller_->Action(), c.after);
  EXPECT_EQ(view_.Controls().action, c.after) << "the choice shows the action as it stands";
}

constexpr Unavailable kOn = Unavailable::No;
constexpr Unavailable kOff = Unavailable::NotAllowed;

INSTANTIATE_TEST_SUITE_P(, WatchControllerChoice,
    ::testing::Values(ChoiceCase{"Offered", kOn, kOn, kOn, PowerAction::PowerOff, 2, false, PowerAction::Sleep},
                      ChoiceCase{"StepDownOverGreyed", kOn, kOff, kOn, PowerAction::Reboot, 2, true, PowerAction::Hibernate},
                      ChoiceCase{"StepUpOverGreyed", kOn, kOff, kOn, PowerAction::Hibernate, 2, true, PowerAction::Reboot},
                      ChoiceCase{"StepUpOntoFirst", kOff, kOn, kOn, PowerAction::Sleep, 1, true, PowerAction::PowerOff},
                      ChoiceCase{"GreyedInAListThatSkipsIt", kOn, kOff, kOn, PowerAction::Reboot, 2, false,
                                 PowerAction::Reboot},
                      ChoiceCase{"NothingBeyond", kOn, kOff, kOff, PowerAction::Reboot, 2, true, PowerAction::Reboot},
                      ChoiceCase{"JumpOntoGreyed", kOn, kOff, kOn, PowerAction::PowerOff, 2, true, PowerAction::PowerOff},
                      ChoiceCase{"PastTheEnd", kOn, kOn, kOn, PowerAction::Reboot, 4, true, PowerAction::Reboot}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(WatchControllerTest, TheChoiceStaysWhileWatchingOrSharing) {
  controller_->ActionPicked(IndexOf(PowerAction::Reboot));
  Watch();
  controller_->ActionPicked(IndexOf(PowerAction::Sleep));
  EXPECT_EQ(controller_->Action(), PowerAction::Reboot);
  EXPECT_EQ(view_.Controls().action, PowerAction::Reboot);
  probe_->Set(kFile1, ProbeResult::NotFound);
  probe_->Set(kFile2, ProbeResult::NotFound);
  Tick();
  ASSERT_EQ(controller_->State(), MonitorState::Sharing);
  controller_->ActionPicked(IndexOf(PowerAction::PowerOff));
  EXPECT_EQ(controller_->Action(), PowerAction::Reboot);
  EXPECT_EQ(view_.Controls().action, PowerAction::Reboot);
  EXPECT_EQ(view_.completed.back().second, PowerAction::Reboot);
}

// ---- the keep-awake lock ----

TEST_F(WatchControllerTest, KeepAwakeIsHeldExactlyWhileWatchingSharingOrCounting) {
  Warn(PowerAction::PowerOff);  // watching, sharing, then the warning
  EXPECT_EQ(keepAwake_.calls, std::vector<bool>{true}) << "held from the start on, without a gap";
  controller_->WarningCancelled();
  EXPECT_EQ(keepAwake_.calls, (std::vector<bool>{true, false}));

  probe_->Set(kFile1, ProbeResult::File);
  probe_->Set(kFile2, ProbeResult::File);
  controller_->StartStop();
  EXPECT_EQ(keepAwake_.calls.size(), 2u) << "not while the start check is out";
  Settle();
  controller_->StartStop();
  EXPECT_EQ(keepAwake_.calls, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(controller_->KeepingAwake(), keepAwake_.held);
}

// ---- work off the window's thread ----

TEST_F(WatchControllerTest, TicksAreLockedWhileAListingOrAStartCheckIsOut) {
  List({L"001.part", L"002.part"});
  controller_->RowTicked(0, true);
  probe_->Set(kDir, ProbeResult::Directory);
  probe_->Set(kFile1, ProbeResult::File);

  controller_->StartStop();  // its check is out until delivered
  ASSERT_TRUE(controller_->WorkPending());
  EXPECT_FALSE(view_.Controls().ticksMayChange);
  const std::size_t changes = view_.rowsChanged.size();
  controller_->RowTicked(0, false);
  controller_->RowTicked(1, true);
  controller_->TickAll();
  controller_->UntickAll();
  controller_->SpacePressed({0, 1}, 0);
  EXPECT_TRUE(controller_->Tasks()[0].Checked);
  EXPECT_FALSE(controller_->Tasks()[1].Checked);
  // The check boxes clicked are put back; nothing else is redrawn.
  EXPECT_EQ(std::vector<std::vector<std::size_t>>(view_.rowsChanged.begin() + static_cast<std::ptrdiff_t>(changes),
                                                  view_.rowsChanged.end()),
            (std::vector<std::vector<std::size_t>>{{0}, {1}}));
  Settle();
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
  controller_->StartStop();

  controller_->Refresh();
  ASSERT_TRUE(controller_->WorkPending());
  EXPECT_FALSE(view_.Controls().ticksMayChange);
  controller_->StartStop();  // nothing to start from while the rows are on their way
  EXPECT_TRUE(view_.notices.empty());
  Settle();
  EXPECT_TRUE(view_.Controls().ticksMayChange);
  EXPECT_EQ(controller_->Tasks().Rows().size(), 2u);
  EXPECT_EQ(controller_->Tasks().CheckedCount(), 0u);
}

// The rows are there as soon as the folder is listed; their details follow (here stuck on a slow
// share), and neither the start check nor the ticks wait for them.
TEST_F(WatchControllerTest, RowsComeBeforeTheirDetailsAndNothingWaitsForThem) {
  auto slowShare = std::make_shared<fakes::Gate>();
  auto source = std::make_shared<fakes::GatedMetSource>(slowShare);
  source->files[kFile1 + L".met"] = testing::EmuleStyle("film.mkv", 4000, 2).Build();
  partMets_ = source;
  Make();
  slowShare->Close();
  List({L"001.part", L"001.part.met", L"002.part"});
  ASSERT_EQ(controller_->Tasks().Size(), 2u);
  EXPECT_EQ(controller_->Tasks()[0].Details, TaskDetails{});
  EXPECT_TRUE(controller_->DetailsPending());
  EXPECT_TRUE(view_.Controls().ticksMayChange);
  ASSERT_TRUE(slowShare->WaitForWaiting(1));

  controller_->RowTicked(0, true);
  probe_->Set(kDir, ProbeResult::Directory);
  probe_->Set(kFile1, ProbeResult::File);
  controller_->StartStop();
  Settle();
  ASSERT_EQ(controller_->State(), MonitorState::Watching);
  Tick();
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
  EXPECT_EQ(slowShare->Arrived(), 1) << "no progress reading while the listing still reads";

  const std::size_t changes = view_.rowsChanged.size();
  slowShare->Open();
  while (controller_->DetailsPending()) {
    ASSERT_TRUE(announced_.WaitFor(taken_ + 1));
    taken_ = announced_.Count();
    controller_->DeliverJobs();
  }
  EXPECT_EQ(controller_->Tasks()[0].Details.Name, L"film.mkv");
  EXPECT_TRUE(controller_->Tasks()[0].Checked) << "ticks are the user's alone";
  ASSERT_EQ(view_.rowsChanged.size(), changes + 1);
  EXPECT_EQ(view_.rowsChanged.back(), std::vector<std::size_t>{0});
  EXPECT_EQ(source->Read(), std::vector<std::wstring>{kFile1 + L".met"});
}

// The companion files the listing saw stay with their rows, so a reading while watching opens only
// those that changed since.
TEST_F(WatchControllerTest, ReadingsWhileWatchingOpenOnlyTheCompanionFilesThatChangedSinceTheListing) {
  auto source = std::make_shared<fakes::FakeMetSource>();
  source->files[kFile1 + L".met"] = testing::EmuleStyle("film.mkv", 4000, 2).Build();
  source->files[kFile2 + L".met"] = testing::EmuleStyle("song.mp3", 4000, 2, "002.part").Build();
  ListWithMets(source);
  ASSERT_EQ(controller_->Tasks()[1].Details.Name, L"song.mp3");
  EXPECT_EQ(source->read, (std::vector<std::wstring>{kFile1 + L".met", kFile2 + L".met"}));

  controller_->RowTicked(0, true);
  controller_->RowTicked(1, true);
  probe_->Set(kDir, ProbeResult::Directory);
  probe_->Set(kFile1, ProbeResult::File);
  probe_->Set(kFile2, ProbeResult::File);
  controller_->StartStop();
  Settle();
  ASSERT_EQ(controller_->State(), MonitorState::Watching);
  searcher_->entries[3].stamp = FileStamp{120, 2};  // the client saved 002's progress
  Tick();
  SettleDetails();
  EXPECT_EQ(source->read, (std::vector<std::wstring>{kFile1 + L".met", kFile2 + L".met", kFile2 + L".met"}));
}

// The estimate is reckoned from the readings while watching and from the sharing's end once the
// downloads are done; idle shows none. (How it is reckoned: FinishEstimate's own tests.)
TEST_F(WatchControllerTest, TheEstimateFollowsTheReadingsThenTheSharingAndGoesWhenIdle) {
  auto source = std::make_shared<fakes::FakeMetSource>();
  const auto met = [](const char* part, std::uint64_t done) {
    return testing::MetFile().String(testing::kName, "film.mkv").String(testing::kPartName, part)
        .Number(testing::kSize, 4000).Gap(0, done, 4000).Build();
  };
  source->files[kFile1 + L".met"] = met("001.part", 1000);
  source->files[kFile2 + L".met"] = met("002.part", 1000);
  fakes::FakeWallClock wall(std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours(23) +
                            std::chrono::minutes(50));
  clock_ = &wall;
  ListWithMets(source);
  EXPECT_EQ(view_.Controls().estimate, std::nullopt);

  controller_->TickAll();
  probe_->Set(kDir, ProbeResult::Directory);
  probe_->Set(kFile1, ProbeResult::File);
  probe_->Set(kFile2, ProbeResult::File);
  controller_->StartStop();
  Settle();
  ASSERT_EQ(controller_->State(), MonitorState::Watching);
  // One reading is no rate.
  ASSERT_TRUE(view_.Controls().estimate);
  EXPECT_EQ(view_.Controls().estimate->finish, std::nullopt);
  const unsigned newsAtStart = view_.Controls().estimateNews;

  // Both moved: the finish comes within moments at that rate, the action after the 30 minutes'
  // sharing and the warning, past midnight.
  source->files[kFile1 + L".met"] = met("001.part", 3000);
  source->files[kFile2 + L".met"] = met("002.part", 3000);
  searcher_->entries[1].stamp = FileStamp{120, 2};
  searcher_->entries[3].stamp = FileStamp{120, 2};
  Tick();
  SettleDetails();
  ASSERT_TRUE(view_.Controls().estimate);
  EXPECT_EQ(view_.Controls().estimate->finish, (LocalReading{{23, 50}, 0}));
  EXPECT_EQ(view_.Controls().estimate->action, (LocalReading{{0, 20}, 1}));
  EXPECT_EQ(view_.Controls().estimateNews, newsAtStart + 1);

  // Done: the action is the sharing and the warning away, exactly.
  wall.now += std::chrono::minutes(5);
  probe_->Set(kFile1, ProbeResult::NotFound);
  probe_->Set(kFile2, ProbeResult::NotFound);
  Tick();
  ASSERT_EQ(controller_->State(), MonitorState::Sharing);
  ASSERT_TRUE(view_.Controls().estimate);
  EXPECT_EQ(view_.Controls().estimate->action, (LocalReading{{0, 25}, 1}));

  controller_->StartStop();
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_EQ(view_.Controls().estimate, std::nullopt);
}

TEST_F(WatchControllerTest, AStuckProbeNeverCompletesAndStopActsAtOnce) {
  Watch();
  probe_->Set(kFile1, ProbeResult::NotFound);  // were the round to finish, it would be completion
  probe_->Set(kFile2, ProbeResult::NotFound);
  const int arrived = gate_->Arrived();
  gate_->Close();
  controller_->WatchTimer();
  ASSERT_TRUE(gate_->WaitForWaiting(1));
  for (int i = 0; i < 5; ++i) controller_->WatchTimer();
  EXPECT_EQ(gate_->Arrived(), arrived + 1) << "a tick waits for the one still out";
  EXPECT_EQ(controller_->State(), MonitorState::Watching);

  controller_->StartStop();

  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_FALSE(controller_->WorkPending());
  EXPECT_FALSE(view_.Controls().stopCaption);
  EXPECT_TRUE(view_.Controls().ticksMayChange);
  EXPECT_FALSE(keepAwake_.held);

  gate_->Open();  // the share is back: the abandoned round ends, and its verdict goes nowhere
  // An abandoned job announces nothing: its end is seen only in the count of jobs running.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (controller_->JobsRunning() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_EQ(controller_->JobsRunning(), 0u);
  controller_->DeliverJobs();
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_TRUE(view_.completed.empty());
}

// ---- 最晚: the deadline ----

using fakes::FakeWallClock;

// 10 March 2026 (day 0) and the days after it, at hh:mm:ss.
WallTime At(int day, int hour, int minute, int second = 0) {
  using namespace std::chrono;
  return sys_days{year{2026} / 3 / 10} + days(day) + hours(hour) + minutes(minute) + seconds(second);
}

class WatchControllerDeadlineTest : public WatchControllerTest {
 protected:
  WatchControllerDeadlineTest() {
    clock_ = &wall_;
    Make();
  }

  // One second of the program: each timer that runs fires once, the clock reading `now`.
  void Second(WallTime now) {
    wall_.now = now;
    const ControlsState controls = controller_->Controls();
    const bool counting = controller_->WarningCounting();
    if (controls.watchTimer) Tick();
    if (controls.shareTimer) controller_->ShareTimer();
    if (counting) controller_->WarningTimer();
  }

  // The warnings 最晚 opened: each ShowWarning told of unfinished downloads.
  std::vector<std::size_t> DeadlineWarnings() const {
    std::vector<std::size_t> told;
    for (const auto& unfinished : view_.warningUnfinished) {
      if (unfinished) told.push_back(*unfinished);
    }
    return told;
  }

  FakeWallClock wall_;
};

enum class Road {
  Watching,           // both ticked downloads unfinished
  OneGone,            // watching, 001.part gone at the first tick
  Sharing,            // sharing 30 minutes
  CompletionWarning,  // sharing of 0 minutes over: the completion's warning counts
};
enum class Then {
  Nothing,
  Cancel,  // 取消 on the second after the one that opened the warning
  Stop,    // 停止监控 before the first second
};

struct DeadlineCase {
  const char* name;
  ClockTime latest;
  WallTime start;                 // 开始监控
  Road road;
  Then then;
  std::vector<WallTime> seconds;  // the clock at each second after the start
  std::optional<std::size_t> opensAt;  // the second that opens the deadline's warning; none: never
  std::size_t unfinished = 0;          // what it is told
  bool tomorrow = false;               // the status line at the start: "最晚 明天 …"
};

class WatchControllerDeadline : public WatchControllerDeadlineTest,
                                public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(WatchControllerDeadline, TheWarningOpensOnceItsLengthBeforeTheDeadline) {
  const DeadlineCase& c = GetParam();
  controller_->LatestEdited(c.latest);
  wall_.now = c.start;
  switch (c.road) {
    case Road::Watching:
    case Road::OneGone: Watch(); break;
    case Road::Sharing: Share(); break;
    case Road::CompletionWarning: Warn(); break;
  }
  const std::optional<DeadlineShown> shown =
      c.road == Road::CompletionWarning ? std::nullopt : std::optional(DeadlineShown{c.latest, c.tomorrow});
  EXPECT_EQ(view_.Controls().deadline, shown);
  const std::size_t completionWarnings = view_.warningsShown.size();
  if (c.road == Road::OneGone) probe_->Set(kFile1, ProbeResult::NotFound);
  if (c.then == Then::Stop) controller_->StartStop();

  std::optional<std::size_t> opened;
  for (std::size_t i = 0; i < c.seconds.size(); ++i) {
    if (c.then == Then::Stop) {  // ticks already on their way decide nothing
      wall_.now = c.seconds[i];
      Tick();
      controller_->ShareTimer();
    } else {
      Second(c.seconds[i]);
    }
    if (!opened && !DeadlineWarnings().empty()) {
      opened = i;
      EXPECT_TRUE(power_.requests.empty()) << "the warning counts first, whatever the clock says";
      EXPECT_EQ(controller_->WarningSeconds(), 30);
      EXPECT_FALSE(view_.Controls().deadline);
      if (c.then == Then::Cancel && i + 1 < c.seconds.size()) {
        controller_->WarningCancelled();
        EXPECT_NE(controller_->State(), MonitorState::Idle) << "取消 goes back to the watch";
      }
    }
  }
  EXPECT_EQ(opened, c.opensAt);
  EXPECT_EQ(DeadlineWarnings(), c.opensAt ? std::vector<std::size_t>{c.unfinished} : std::vector<std::size_t>{});
  EXPECT_EQ(view_.warningsShown.size() - completionWarnings, c.opensAt ? 1u : 0u) << "one warning";
  if (c.road == Road::CompletionWarning) {
    EXPECT_TRUE(controller_->WarningCounting());
  }
}

INSTANTIATE_TEST_SUITE_P(, WatchControllerDeadline,
    ::testing::Values(
        DeadlineCase{"DuringWatching", {7, 30}, At(0, 6, 0), Road::Watching, Then::Nothing,
                     {At(0, 7, 29, 29), At(0, 7, 29, 30), At(0, 7, 29, 31)}, 1, 2},
        DeadlineCase{"CountsTheDownloadsStillThere", {7, 30}, At(0, 6, 0), Road::OneGone, Then::Nothing,
                     {At(0, 6, 0, 1), At(0, 7, 29, 30)}, 1, 1},
        DeadlineCase{"DuringSharing", {7, 30}, At(0, 7, 0), Road::Sharing, Then::Nothing,
                     {At(0, 7, 29, 29), At(0, 7, 29, 30), At(0, 7, 29, 31)}, 1, 0},
        DeadlineCase{"AfterTheCompletionOpenedTheWarning", {7, 30}, At(0, 7, 29), Road::CompletionWarning,
                     Then::Nothing, {At(0, 7, 29, 30), At(0, 7, 30), At(0, 8, 0)}, std::nullopt},
        DeadlineCase{"CancelThenTheNextSeconds", {7, 30}, At(0, 6, 0), Road::Watching, Then::Cancel,
                     {At(0, 7, 29, 30), At(0, 7, 29, 31), At(0, 7, 30), At(0, 7, 31)}, 0, 2},
        DeadlineCase{"ClockSetForwardPastIt", {7, 30}, At(0, 6, 0), Road::Watching, Then::Nothing,
                     {At(0, 6, 0, 1), At(0, 9, 0)}, 1, 2},
        DeadlineCase{"ClockSetBack", {7, 30}, At(0, 7, 0), Road::Watching, Then::Nothing,
                     {At(0, 7, 29), At(0, 6, 29, 30), At(0, 7, 29, 29), At(0, 7, 29, 30)}, 3, 2},
        DeadlineCase{"ResumedAfterItPassed", {7, 30}, At(0, 22, 0), Road::Watching, Then::Nothing,
                     {At(0, 22, 0, 1), At(1, 8, 15)}, 1, 2, true},
        DeadlineCase{"StoppedBeforeIt", {7, 30}, At(0, 6, 0), Road::Watching, Then::Stop,
                     {At(0, 7, 29, 30), At(0, 7, 31)}, std::nullopt},
        DeadlineCase{"MidnightCrossed", {0, 0}, At(0, 23, 50), Road::Watching, Then::Nothing,
                     {At(0, 23, 59, 29), At(0, 23, 59, 30)}, 1, 2, true},
        DeadlineCase{"StartedAfterTodaysTimeMeansTomorrow", {7, 30}, At(0, 7, 31), Road::Watching, Then::Nothing,
                     {At(0, 7, 31, 1), At(1, 7, 29, 29), At(1, 7, 29, 30)}, 2, 2, true}),
    [](const ::testing::TestParamInfo<DeadlineCase>& info) { return std::string(info.param.name); });

// The deadline's warning ends as the completion's does: the watch stops, then the action is asked for.
TEST_F(WatchControllerDeadlineTest, TheWarningEndsTheWatchAndAsksForTheActionAtTheDeadline) {
  controller_->LatestEdited(ClockTime{7, 30});
  wall_.now = At(0, 6, 0);
  Watch();
  for (int s = 0; s <= 30; ++s) Second(At(0, 7, 29, 30 + s));
  ASSERT_EQ(DeadlineWarnings(), std::vector<std::size_t>{2});
  EXPECT_EQ(controller_->WarningSeconds(), 0);
  EXPECT_EQ(controller_->State(), MonitorState::Watching) << "watched until the request is due";
  EXPECT_TRUE(power_.requests.empty());

  Second(At(0, 7, 30, 1));
  EXPECT_EQ(power_.requests, std::vector<PowerAction>{PowerAction::PowerOff});
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_EQ(view_.Controls().state, MonitorState::Idle);
}

// 取消 while the client closes at the deadline's "0" goes back to the watch, as at any other second:
// the watch goes on until the request is made.
TEST_F(WatchControllerDeadlineTest, CancelWhileTheClientClosesAtItsZeroGoesBackToTheWatch) {
  ScriptedCloser closer;
  closer_ = &closer;
  Make();
  controller_->LatestEdited(ClockTime{7, 30});
  wall_.now = At(0, 6, 0);
  Watch();
  for (int s = 0; s <= 32; ++s) Second(At(0, 7, 29, 30 + s));
  ASSERT_EQ(closer.started, std::vector<PowerAction>{PowerAction::PowerOff});
  ASSERT_EQ(view_.Controls().clientClose, ClientClose::Closing);
  EXPECT_EQ(controller_->State(), MonitorState::Watching);
  controller_->WarningCancelled();
  EXPECT_EQ(closer.abandoned, 1);
  EXPECT_EQ(controller_->State(), MonitorState::Watching) << "取消 goes back to the watch";
  EXPECT_TRUE(view_.Controls().watchTimer);
  closer.finished = true;
  for (int s = 0; s < 40; ++s) Second(At(0, 7, 31, s));
  EXPECT_TRUE(power_.requests.empty());
  EXPECT_EQ(DeadlineWarnings(), std::vector<std::size_t>{2}) << "the deadline is not told again";
}

TEST_F(WatchControllerDeadlineTest, ASleepIsAskedForWithoutTheWatchHoldingTheComputerAwake) {
  controller_->LatestEdited(ClockTime{7, 30});
  controller_->ActionPicked(IndexOf(PowerAction::Sleep));
  wall_.now = At(0, 6, 0);
  Watch();
  std::optional<bool> heldAtRequest;
  power_.onRequest = [&] { heldAtRequest = keepAwake_.held; };
  for (int s = 0; s <= 31; ++s) Second(At(0, 7, 29, 30 + s));
  EXPECT_EQ(power_.requests, std::vector<PowerAction>{PowerAction::Sleep});
  EXPECT_EQ(heldAtRequest, false);
}

TEST_F(WatchControllerDeadlineTest, StopWhileItsWarningCountsClosesItAndAsksForNothing) {
  controller_->LatestEdited(ClockTime{7, 30});
  wall_.now = At(0, 6, 0);
  Watch();
  Second(At(0, 7, 29, 30));
  ASSERT_TRUE(controller_->WarningCounting());
  controller_->StartStop();
  EXPECT_EQ(controller_->State(), MonitorState::Idle);
  EXPECT_FALSE(controller_->WarningCounting());
  EXPECT_EQ(view_.warningsClosed, std::vector<int>{30});
  for (int s = 0; s < 40; ++s) controller_->WarningTimer();
  EXPECT_TRUE(power_.requests.empty());
}

// Downloads finishing while the deadline's warning counts change nothing of its count: the same
// warning, brought to the front with the downloads done, and the action at its end.
TEST_F(WatchControllerDeadlineTest, ACompletionUnderItsWarningOpensNoSecond) {
  controller_->LatestEdited(ClockTime{7, 30});
  wall_.now = At(0, 6, 0);
  Watch(L"0");
  Second(At(0, 7, 29, 30));
  probe_->Set(kFile1, ProbeResult::NotFound);
  probe_->Set(kFile2, ProbeResult::NotFound);
  for (int s = 1; s <= 31; ++s) Second(At(0, 7, 29, 30 + s));
  EXPECT_EQ(view_.completed.size(), 1u);
  EXPECT_EQ(view_.warningUnfinished, (std::vector<std::optional<std::size_t>>{2, 0}));
  ASSERT_EQ(view_.warningsShown.size(), 2u);
  EXPECT_EQ(view_.warningsShown[1].second, 29) << "no second countdown";
  EXPECT_EQ(controller_->WarningSeconds(), 0);
  EXPECT_EQ(power_.requests, std::vector<PowerAction>{PowerAction::PowerOff});
}

// A Latest that is no time stays in the file as it was typed until the user sets 最晚 in the window.
TEST_F(WatchControllerDeadlineTest, ABadLatestIsKeptInTheFileUntilTheControlIsSet) {
  settings_.stored = Settings{L"", L"30", PowerAction::PowerOff};
  settings_.stored.latestRejected = L"7.30";
  controller_->Shown();
  Settle();
  controller_->Exit();
  ASSERT_EQ(settings_.writes.size(), 1u);
  EXPECT_EQ(settings_.writes[0].latestRejected, L"7.30");
  EXPECT_EQ(settings_.writes[0].latest, std::nullopt);

  Make();
  controller_->Shown();
  Settle();
  controller_->LatestEdited(std::nullopt);  // ticked and unticked: the user has decided
  controller_->Exit();
  ASSERT_EQ(settings_.writes.size(), 2u);
  EXPECT_EQ(settings_.writes[1].latestRejected, L"");
}

// The control, the status line's deadline and setting.ini: read at the first showing (a Latest that
// is no time told once), taken while idle only, written back on exit.
TEST_F(WatchControllerDeadlineTest, TheSettingIsShownTakenWhileIdleAndSaved) {
  settings_.stored = Settings{L"", L"30", PowerAction::PowerOff};
  settings_.stored.latestRejected = L"24:00";
  for (int i = 0; i < 2; ++i) {
    controller_->Shown();
    Settle();
  }
  EXPECT_EQ(view_.notices, (std::vector<Notice>{{Notice::Kind::BadLatest, {L"24:00"}}, {Notice::Kind::FirstUse, {}},
                                                {Notice::Kind::FirstUse, {}}}));
  EXPECT_EQ(view_.Controls().latest, std::nullopt);

  settings_.stored.latestRejected.clear();
  settings_.stored.latest = ClockTime{7, 30};
  controller_->Shown();
  Settle();
  EXPECT_EQ(view_.Controls().latest, (ClockTime{7, 30}));

  wall_.now = At(0, 22, 0);
  Watch();
  controller_->LatestEdited(ClockTime{6, 0});  // the control is disabled while watching
  EXPECT_EQ(view_.Controls().latest, (ClockTime{7, 30}));
  EXPECT_EQ(view_.Controls().deadline, (DeadlineShown{{7, 30}, true}));
  Second(At(1, 0, 30));  // past midnight: today's
  EXPECT_EQ(view_.Controls().deadline, (DeadlineShown{{7, 30}, false}));
  controller_->StartStop();
  EXPECT_EQ(view_.Controls().deadline, std::nullopt);

  controller_->LatestEdited(std::nullopt);
  controller_->Exit();
  ASSERT_EQ(settings_.writes.size(), 1u);
  EXPECT_EQ(settings_.writes[0].latest, std::nullopt);
  controller_->LatestEdited(ClockTime{0, 0});
  controller_->SessionEnding();
}

// Without 最晚 the clock is never asked.
TEST_F(WatchControllerDeadlineTest, WithoutADeadlineTheRoadIsAsBefore) {
  wall_.now = At(0, 7, 29, 30);
  Watch();
  for (int s = 0; s < 90; ++s) Second(At(0, 7, 29, 30) + std::chrono::hours(s));
  EXPECT_TRUE(view_.warningsShown.empty());
  EXPECT_EQ(view_.Controls().deadline, std::nullopt);
}

TEST(SystemWallClock, TheNextInstantIsWithinADayAndReadsTheTime) {
  WallClock& clock = SystemWallClock();
  const WallTime now = clock.Now();
  for (const ClockTime time : {ClockTime{0, 0}, ClockTime{7, 30}, ClockTime{12, 0}, ClockTime{23, 59}}) {
    SCOPED_TRACE(ClockTimeText(time));
    const DeadlineInstant next = clock.Next(now, time);
    EXPECT_GT(next.at, now);
    EXPECT_LE(next.at, now + std::chrono::hours(25));  // a day, and an hour a daylight-saving change adds
    const std::time_t instant = std::chrono::system_clock::to_time_t(next.at);
    const std::tm local = *std::localtime(&instant);
    EXPECT_EQ(local.tm_hour, time.hour);
    EXPECT_EQ(local.tm_min, time.minute);
    EXPECT_EQ(local.tm_sec, 0);
    const std::time_t from = std::chrono::system_clock::to_time_t(now);
    const std::tm today = *std::localtime(&from);
    EXPECT_EQ(next.tomorrow, local.tm_mday != today.tm_mday);
  }
}

}  // namespace
}  // namespace hx
