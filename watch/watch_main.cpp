// harlomyx-watch: the headless watcher. The same controller as the windowed programs, driven from a
// poll loop: a timerfd for the once-a-second timers, an eventfd the background jobs wake it with,
// the quit signals' pipe and the cancel socket, and the OnDone command's output and end while it
// runs. Nothing on the loop's thread waits on the file system or a command: the per-download look
// runs as a job too. What the windows would draw becomes log lines (one per change) or, on a
// terminal, one live status line.
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/background_jobs.h"
#include "core/part_met.h"
#include "core/texts.h"
#include "core/watch_controller.h"
#include "core/wording.h"
#include "platform/command_linux.h"
#include "platform/files_linux.h"
#include "platform/part_met_linux.h"
#include "platform/quit_signals_linux.h"
#include "platform/text_linux.h"
#include "watch/download_look.h"
#include "watch/logind_sdbus.h"
#include "watch/task_choice.h"
#include "watch/watch_options.h"
#include "watch/watch_system.h"

namespace hx::watch {
namespace {

using text::watch::Pair;
namespace t = text::watch;

constexpr std::chrono::seconds kStopClientTimeout{120};
// The last look at the downloads (what became of them, for the log and OnDone) is waited for this
// long; a folder whose storage stopped answering must not hold up OnDone or the action.
constexpr std::chrono::seconds kFinalLookWait{5};
// The per-download look for the log's lines: every second for a night's few downloads, more
// seldom for a long list (each look reads every .part.met still there).
constexpr std::size_t kSweepEverySecondUpTo = kLookListingFrom;
constexpr int kSweepSecondsForMany = 10;

Text ActionName(PowerAction action) { return TextsFor(action).inSentence; }

std::string Duration(std::int64_t seconds) { return lnx::ToUtf8(DurationText(seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0)); }

// The settings come from the options; nothing is ever written (the windowed programs' setting.ini
// is theirs).
class OptionSettings final : public SettingsStore {
 public:
  explicit OptionSettings(Settings settings) : settings_(std::move(settings)) {}
  Settings Read() override { return settings_; }
  bool Write(const Settings&) override { return true; }
  std::wstring Location() const override { return {}; }

 private:
  Settings settings_;
};

// A download being watched, as the log follows it.
struct Watched {
  std::size_t row = 0;
  std::string path;
  std::string name;  // the download's name, or its file's
  std::optional<FileHash> hash;
  std::uint64_t size = 0;
  enum class Fate { There, Finished, Cancelled } fate = Fate::There;
  bool paused = false;
};

class WatchApp final : public WatchView, public PowerControl {
 public:
  WatchApp(WatchOptions options, std::wstring directory, Words language)
      : options_(std::move(options)),
        directory_(std::move(directory)),
        language_(language),
        journal_(std::getenv("JOURNAL_STREAM") != nullptr || std::getenv("INVOCATION_ID") != nullptr),
        terminal_(!journal_ && ::isatty(STDOUT_FILENO) == 1),
        inhibitor_(bus_, Say(language, t::kInhibitReason), options_.dryRun, [this](const std::string& line) { Log(line); }),
        logind_(bus_, inhibitor_, options_.dryRun, [this](const std::string& line) { Log(line); }),
        settings_(Settings{directory_, std::to_wstring(options_.shareMinutes), options_.action}) {}

  int Run();

  // ---- WatchView ----
  void RowsReplaced() override {}
  void RowsChanged(const std::vector<std::size_t>&) override {}
  void ControlsChanged(const ControlsState& controls) override;
  void ShowDirectory(const std::wstring&) override {}
  void ShowMinutes(const std::wstring&) override {}
  void Notify(const Notice& notice) override;
  void ShowError(const ErrorNotice& error) override { Finish(1, lnx::ToUtf8(error.value)); }
  bool Ask(Question) override { return false; }
  std::optional<std::wstring> ChooseFolder() override { return std::nullopt; }
  void ShowCompleted(const std::wstring& minutes, PowerAction action,
                     const std::optional<CompletionOutcome>& outcome) override;
  void ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>&) override;
  void ShowWarningOutcome(const CompletionOutcome&) override {}  // each download's fate is logged already
  void ShowWarningSeconds(int secondsLeft) override;
  void CloseWarning(int) override {}
  void ShowMain() override { Finish(0, {}); }  // awake again after a sleep: tonight's run is over
  void Quit() override { Finish(0, {}); }

  // ---- PowerControl: the client's clean stop, then logind ----
  PowerOutcome Request(PowerAction action) override;

 private:
  void Log(const std::string& line);
  void Status(const std::string& line);
  void Finish(int code, const std::string& line);
  void SelectAndStart();
  void Sweep(bool final);
  void Swept(const std::vector<DownloadSeen>& seen, bool final);
  std::vector<std::string> CanceledPlaces() const;
  void Shared(PowerAction action);
  void StartOnDone(PowerAction action);
  void OnDoneOutput();
  void OnDoneEnded();
  void OnDoneTimer();
  void StopOnDone();
  bool HoldingAction() const;
  bool StartClientStop();
  void ClientStopProgressed();
  int PollTimeout() const;
  void Tick();
  void UpdateTimer();
  void DrawStatus();

  WatchOptions options_;
  std::wstring directory_;
  Words language_;
  bool journal_;
  bool terminal_;
  SystemBus bus_;
  SdInhibitor inhibitor_;
  SdPowerControl logind_;
  OptionSettings settings_;
  std::unique_ptr<WatchController> controller_;
  std::unique_ptr<BackgroundJobs> looks_;  // the per-download looks, on the controller's eventfd too
  JobHandle sweep_;
  bool finalSweep_ = false;
  std::chrono::steady_clock::time_point finalSweepStart_;
  // The client's unit being stopped before the action; the step is taken once.
  std::unique_ptr<UnitStop> clientStop_;
  bool clientStopTaken_ = false;
  std::optional<lnx::RunningCommand> onDone_;
  std::chrono::steady_clock::time_point onDoneDeadline_;
  std::optional<std::chrono::steady_clock::time_point> onDoneKillAt_;  // stopped after its time: SIGKILL then
  bool onDoneKilled_ = false;
  int jobsFd_ = -1;
  int timerFd_ = -1;
  bool timerOn_ = false;

  enum class Phase { Listing, Starting, Watching, Sharing, Warning, Over } phase_ = Phase::Listing;
  bool finished_ = false;
  int exitCode_ = 0;
  ControlsState controls_;
  std::vector<Watched> watched_;
  int sweepCountdown_ = 1;
  bool statusShown_ = false;
  std::int64_t shareSecondsLeft_ = 0;  // for the status line; the controller counts for itself
  std::uint64_t startDone_ = 0;
  std::chrono::steady_clock::time_point startTime_;
  PowerAction completedAction_ = PowerAction::PowerOff;
};

void WatchApp::Log(const std::string& line) {
  if (statusShown_) std::fputs("\r\033[K", stdout), statusShown_ = false;
  if (!journal_) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    std::fputs(stamp, stdout);
  }
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void WatchApp::Status(const std::string& line) {
  if (!terminal_ || finished_) return;
  std::fputs("\r\033[K", stdout);
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  statusShown_ = true;
}

void WatchApp::Finish(int code, const std::string& line) {
  if (finished_) return;
  finished_ = true;
  exitCode_ = code;
  phase_ = Phase::Over;
  if (!line.empty()) Log(line);
}

void WatchApp::ControlsChanged(const ControlsState& controls) {
  controls_ = controls;
  if (controls.state == MonitorState::Watching && phase_ == Phase::Starting) {
    phase_ = Phase::Watching;
    const std::string line = Say(language_, t::kWatching,
                                 {std::to_wstring(watched_.size()), directory_, std::to_wstring(options_.shareMinutes),
                                  lnx::FromUtf8(Say(language_, ActionName(options_.action)))});
    Log(line);
    NotifySystemd("READY=1\nSTATUS=" + line);
    startTime_ = std::chrono::steady_clock::now();
  }
}

void WatchApp::Notify(const Notice& notice) {
  switch (notice.kind) {
    case Notice::Kind::NoTasks:
    case Notice::Kind::NothingTicked:
      return Finish(1, Say(language_, t::kNoDownloads, {directory_}));
    case Notice::Kind::MissingAtStart: {
      std::wstring names;
      for (const std::wstring& name : notice.names) names += (names.empty() ? L"" : L", ") + name;
      return Finish(1, Say(language_, t::kMissingAtStart, {names}));
    }
    case Notice::Kind::ActionFailed:
      return Finish(1, {});  // Request logged why
    case Notice::Kind::FirstUse:
    case Notice::Kind::ActionFallsBack:
    case Notice::Kind::SeveralTempDirs:
      return;
  }
}

void WatchApp::ShowCompleted(const std::wstring&, PowerAction action, const std::optional<CompletionOutcome>&) {
  phase_ = Phase::Sharing;
  shareSecondsLeft_ = static_cast<std::int64_t>(options_.shareMinutes) * 60;
  completedAction_ = action;
  Sweep(true);  // the lines for the last downloads, then Shared()
}

void WatchApp::Shared(PowerAction action) {
  const std::string line = Say(language_, t::kSharing, {std::to_wstring(options_.shareMinutes),
                                                        lnx::FromUtf8(Say(language_, ActionName(action)))});
  Log(line);
  NotifySystemd("STATUS=" + line);
  if (!options_.onDone.empty()) StartOnDone(action);
}

void WatchApp::StartOnDone(PowerAction action) {
  // Once, before the sharing minutes; whatever it does, the road goes on.
  std::string finished, cancelled;
  for (const Watched& download : watched_) {
    if (download.fate == Watched::Fate::There) continue;  // not known: in neither list
    std::string& list = download.fate == Watched::Fate::Cancelled ? cancelled : finished;
    list += (list.empty() ? "" : "\n") + download.name;
  }
  std::string command;
  for (const std::string& word : options_.onDone) command += (command.empty() ? "" : " ") + word;
  Log(Say(language_, t::kOnDoneStarted, {std::string_view(command)}));
  std::string error;
  std::string all;
  for (const Watched& download : watched_) all += (all.empty() ? "" : "\n") + download.name;
  onDone_ = lnx::RunningCommand::Start(
      options_.onDone,
      {{"HARLOMYX_DOWNLOADS", all}, {"HARLOMYX_FINISHED", finished}, {"HARLOMYX_CANCELLED", cancelled},
       {"HARLOMYX_ACTION", ActionWord(action)},
       {"HARLOMYX_DIR", lnx::ToUtf8(directory_)}},
      error);
  if (!onDone_) return Log(Say(language_, t::kOnDoneFailed, {std::string_view(error)}));
  onDoneDeadline_ = std::chrono::steady_clock::now() + lnx::kOnDoneTimeout;
}

void WatchApp::OnDoneOutput() {
  onDone_->ReadOutput([this](const std::string& output) { Log(Say(language_, t::kOnDoneOutput, {std::string_view(output)})); });
}

void WatchApp::OnDoneEnded() {
  onDone_->ReadOutput([this](const std::string& output) { Log(Say(language_, t::kOnDoneOutput, {std::string_view(output)})); },
                      true);
  std::string error;
  const std::optional<int> status = onDone_->Ended(error);
  if (onDone_->Running()) return;
  // One stopped after its time was logged then.
  if (!onDoneKillAt_) {
    if (status) Log(Say(language_, t::kOnDoneEnded, {std::to_wstring(*status)}));
    else Log(Say(language_, t::kOnDoneFailed, {std::string_view(error)}));
  }
  onDone_.reset();
  onDoneKillAt_.reset();
  onDoneKilled_ = false;
}

void WatchApp::OnDoneTimer() {
  const auto now = std::chrono::steady_clock::now();
  if (!onDoneKillAt_ && now >= onDoneDeadline_) {
    Log(Say(language_, t::kOnDoneTimedOut, {std::to_wstring(lnx::kOnDoneTimeout.count())}));
    onDone_->Terminate();  // its end, should it come, is held back until the kill
    onDoneKillAt_ = now + lnx::kStopGrace;
  } else if (onDoneKillAt_ && !onDoneKilled_ && now >= *onDoneKillAt_) {
    onDone_->Kill();  // the whole group, also when the command itself has ended
    onDoneKilled_ = true;  // its end comes
  }
}

// The run is over while the command runs: it goes too (its process group, SIGKILL after the grace).
void WatchApp::StopOnDone() {
  if (!onDone_ || !onDone_->Running()) return;
  Log(Say(language_, t::kOnDoneStopped));
  onDone_->Stop(lnx::kStopGrace);
  onDone_.reset();
}

// The request waits for the last look (the names OnDone is given), the command and the client's
// stop: a look stuck in the file system is given up after kFinalLookWait, a command is stopped
// after its time, and the client's stop after kStopClientTimeout.
bool WatchApp::HoldingAction() const { return finalSweep_ || onDone_ || clientStop_; }

// Before the request: StopUnit of the client's unit, followed on the loop (a cancel or a signal
// meanwhile ends the run with nothing asked). False when there is nothing to wait for.
bool WatchApp::StartClientStop() {
  if (clientStopTaken_ || options_.stopClient.empty() || logind_.Accepted()) return false;
  clientStopTaken_ = true;
  Log(Say(language_, t::kStoppingClient, {std::string_view(options_.stopClient)}));
  if (options_.dryRun) {
    Log("dry run: StopUnit(" + options_.stopClient + ", replace)");
    return false;
  }
  std::string error;
  clientStop_ = UnitStop::Start(bus_, options_.stopClient, kStopClientTimeout, error);
  if (clientStop_) return true;
  // The action goes on: the downloads are done, and a stop that failed saved what it could.
  Log(Say(language_, t::kClientNotStopped, {std::string_view(options_.stopClient), std::string_view(error)}));
  return false;
}

void WatchApp::ClientStopProgressed() {
  clientStop_->Process();
  if (!clientStop_->Finished()) return;
  if (clientStop_->Error().empty()) {
    Log(Say(language_, t::kClientStopped, {std::string_view(options_.stopClient)}));
  } else {
    Log(Say(language_, t::kClientNotStopped, {std::string_view(options_.stopClient), std::string_view(clientStop_->Error())}));
  }
  clientStop_.reset();  // the next tick asks for the action
}

int WatchApp::PollTimeout() const {
  int timeout = clientStop_ ? clientStop_->TimeoutMs() : -1;
  if (!onDone_ || onDoneKilled_) return timeout;
  const auto next = onDoneKillAt_ ? *onDoneKillAt_ : onDoneDeadline_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
  const int onDone = static_cast<int>(std::clamp<std::int64_t>(left + 1, 0, 60000));
  return timeout < 0 ? onDone : std::min(timeout, onDone);
}

void WatchApp::ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>&) {
  if (phase_ == Phase::Warning) return;
  phase_ = Phase::Warning;
  const std::wstring what = lnx::FromUtf8(Say(language_, ActionName(action)));
  const std::string line = Say(language_, t::kWarning, {what, std::to_wstring(secondsLeft)});
  Log(line);
  NotifySystemd("STATUS=" + line);
  WriteToTerminals(LoggedInTerminals(), Say(language_, t::kWallMessage, {what, std::to_wstring(secondsLeft)}));
}

void WatchApp::ShowWarningSeconds(int secondsLeft) {
  Status(Say(language_, t::kStatusWarning, {lnx::FromUtf8(Say(language_, ActionName(options_.action))),
                                            std::to_wstring(secondsLeft)}));
}

PowerOutcome WatchApp::Request(PowerAction action) {
  const bool before = logind_.Accepted();
  const PowerOutcome outcome = logind_.Request(action);
  const std::wstring what = lnx::FromUtf8(Say(language_, ActionName(action)));
  if (outcome.kind == PowerOutcome::Kind::Done && !before) {
    Finish(0, Say(language_, t::kActionAsked, {what}));
  } else if (outcome.kind != PowerOutcome::Kind::Done) {
    // A refusal is final here: no one is at the server to try again.
    Finish(1, Say(language_, t::kActionFailed, {what, outcome.reason}));
    return PowerOutcome::Failed(outcome.reason);
  }
  return outcome;
}

void WatchApp::SelectAndStart() {
  const TaskList& tasks = controller_->Tasks();
  if (tasks.Empty()) return Finish(1, Say(language_, t::kNoDownloads, {directory_}));
  std::vector<std::wstring> names;
  for (const std::string& name : options_.tasks) names.push_back(lnx::FromUtf8(name));
  const TaskChoice choice = ChooseTasks(tasks, names);
  if (choice.missing) return Finish(1, Say(language_, t::kTaskNotFound, {*choice.missing, directory_}));
  // What the listing read of each .part.met off this thread: nothing here touches the folder.
  for (const std::size_t row : choice.rows) {
    const TaskRow& task = tasks[row];
    Watched download;
    download.row = row;
    download.path = lnx::ToUtf8(task.FullPath);
    // The file's name, when it stands for the download, is shown as the download's would be: no
    // newline or escape of it reaches the log or the terminal.
    download.name = lnx::ToUtf8(task.Details.Name.empty() ? SafeDisplayName(task.Caption, 0) : task.Details.Name);
    download.hash = task.Details.Hash;
    download.size = task.Details.Size.value_or(0);
    download.paused = task.Details.State == TaskState::Paused;
    watched_.push_back(std::move(download));
    controller_->RowTicked(row, true);
  }
  phase_ = Phase::Starting;
  controller_->StartStop();
}

std::vector<std::string> WatchApp::CanceledPlaces() const {
  // aMule keeps canceled.met in its configuration folder, which holds Temp by default.
  std::vector<std::string> places;
  if (!options_.amuleHome.empty()) places.push_back(options_.amuleHome + "/.aMule/canceled.met");
  std::string dir = lnx::ToUtf8(directory_);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  places.push_back(dir.substr(0, dir.rfind('/') + 1) + "canceled.met");
  return places;
}

// Looks at the downloads still there as a job (a stalled share holds up only the look); Swept()
// logs what it found. `final`: the last look, once all are done.
void WatchApp::Sweep(bool final) {
  std::vector<DownloadLook> looks;
  for (std::size_t i = 0; i < watched_.size(); ++i) {
    if (watched_[i].fate == Watched::Fate::There) looks.push_back({i, watched_[i].path, watched_[i].hash});
  }
  if (final) {
    finalSweep_ = true;
    finalSweepStart_ = std::chrono::steady_clock::now();
  }
  sweep_ = looks_->Start([this, looks = std::move(looks), places = CanceledPlaces(),
                          final](const BackgroundJobs::Abandoned& abandoned) -> std::function<void()> {
    std::vector<DownloadSeen> seen = LookAtDownloads(looks, places, final, abandoned.get());
    if (*abandoned) return {};
    return [this, seen = std::move(seen), final] { Swept(seen, final); };
  });
}

void WatchApp::Swept(const std::vector<DownloadSeen>& seen, bool final) {
  sweep_.Reset();
  for (const DownloadSeen& found : seen) {
    Watched& download = watched_[found.index];
    if (download.fate != Watched::Fate::There) continue;
    if (found.gone) {
      download.fate = found.cancelled ? Watched::Fate::Cancelled : Watched::Fate::Finished;
      const std::string line =
          Say(language_, found.cancelled ? t::kTaskCancelled : t::kTaskFinished, {std::string_view(download.name)});
      Log(line);
      NotifySystemd("STATUS=" + line);
    } else if (found.paused != download.paused) {
      download.paused = found.paused;
      Log(Say(language_, found.paused ? t::kTaskPaused : t::kTaskResumed, {std::string_view(download.name)}));
    }
  }
  if (final) {
    finalSweep_ = false;
    if (!finished_) Shared(completedAction_);
  }
}

void WatchApp::DrawStatus() {
  if (!terminal_) return;
  if (phase_ == Phase::Watching) {
    std::size_t left = 0;
    std::uint64_t bytesLeft = 0, done = 0;
    bool known = true;
    for (const Watched& download : watched_) {
      const TaskDetails& details = controller_->Tasks()[download.row].Details;
      const std::uint64_t size = details.Size.value_or(download.size);
      if (download.fate == Watched::Fate::Finished) {
        done += size;
        continue;
      }
      if (download.fate == Watched::Fate::Cancelled) continue;
      ++left;
      if (!details.Percent) {
        known = false;
        continue;
      }
      const std::uint64_t have = size / 100 * static_cast<std::uint64_t>(*details.Percent);
      done += have;
      bytesLeft += size - have;
    }
    if (startDone_ == 0) startDone_ = done;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startTime_).count();
    const std::uint64_t rate = elapsed > 0 && done > startDone_ ? (done - startDone_) / static_cast<std::uint64_t>(elapsed) : 0;
    const std::string unknown = Say(language_, t::kUnknown);
    Status(Say(language_, t::kStatusWatching,
               {std::to_wstring(left), known ? SizeText(bytesLeft) : lnx::FromUtf8(unknown),
                rate > 0 ? SizeText(rate) : lnx::FromUtf8(unknown),
                rate > 0 && known ? lnx::FromUtf8(Duration(static_cast<std::int64_t>(bytesLeft / rate))) : lnx::FromUtf8(unknown)}));
  } else if (phase_ == Phase::Sharing) {
    Status(Say(language_, t::kStatusSharing, {lnx::FromUtf8(Duration(shareSecondsLeft_)),
                                              lnx::FromUtf8(Say(language_, ActionName(options_.action)))}));
  }
}

void WatchApp::Tick() {
  // What was on when the second began: a timer that one of these calls turns on starts next second.
  const bool watch = controls_.watchTimer, share = controls_.shareTimer;
  const bool warning = controller_->WarningCounting() && phase_ == Phase::Warning;
  if (watch) {
    controller_->WatchTimer();
    // A look still out (a stalled share) is not doubled; the next comes once it is back.
    if (--sweepCountdown_ <= 0 && !sweep_.Active() && phase_ == Phase::Watching) {
      sweepCountdown_ = watched_.size() <= kSweepEverySecondUpTo ? 1 : kSweepSecondsForMany;
      Sweep(false);
    }
  }
  if (finalSweep_ && std::chrono::steady_clock::now() >= finalSweepStart_ + kFinalLookWait) {
    // What became of the downloads still out of sight is not known: OnDone gets them in neither list.
    Log(Say(language_, t::kLookStalled, {std::to_wstring(kFinalLookWait.count())}));
    sweep_.Reset();
    finalSweep_ = false;
    if (!finished_) Shared(completedAction_);
  }
  if (share && !finished_) {
    if (shareSecondsLeft_ > 0) --shareSecondsLeft_;
    controller_->ShareTimer();
  }
  if (warning && !finished_) {
    if (controller_->WarningSeconds() > 0 || (!HoldingAction() && !StartClientStop())) {
      controller_->WarningTimer();
    }
  }
  DrawStatus();
}

void WatchApp::UpdateTimer() {
  const bool wanted = !finished_ && (controls_.watchTimer || controls_.shareTimer || controller_->WarningCounting());
  if (wanted == timerOn_) return;
  timerOn_ = wanted;
  itimerspec period{};
  if (wanted) period.it_interval.tv_sec = period.it_value.tv_sec = 1;
  if (::timerfd_settime(timerFd_, 0, &period, nullptr) != 0) Finish(1, std::string("timerfd: ") + std::strerror(errno));
}

int WatchApp::Run() {
  jobsFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (jobsFd_ < 0 || timerFd_ < 0) {
    Log(std::string("eventfd/timerfd: ") + std::strerror(errno));
    return 1;
  }
  const std::optional<int> quitFd = lnx::QuitSignalDescriptor();
  std::optional<CancelSocket> cancel;
  std::string socketError;
  for (const std::string& dir : RuntimeDirectories()) {
    if (auto opened = CancelSocket::Open(dir, socketError)) {
      cancel.emplace(std::move(*opened));
      break;
    }
  }
  if (!cancel) Log(socketError);  // watching goes on; only --cancel cannot reach it

  // aMule writes the names in UTF-8: no other code page to decode them with.
  WindowWork::Sources sources{std::make_shared<lnx::LinuxDirectorySearcher>(), std::make_shared<lnx::LinuxFileProbe>(),
                              std::make_shared<lnx::LinuxPartMetSource>(), {},
                              // An unmounted drive under the folder leaves it empty: never "all gone".
                              std::make_shared<lnx::LinuxStorageProbe>()};
  const int jobsFd = jobsFd_;
  looks_ = std::make_unique<BackgroundJobs>([jobsFd] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(jobsFd, &one, sizeof one);
  });
  controller_ = std::make_unique<WatchController>(
      WatchController::Services{.sources = std::move(sources),
                                .settings = settings_,
                                .power = *this,
                                .keepAwake = inhibitor_,
                                .paths = PathStyle::Posix,
                                .warningSeconds = options_.warningSeconds},
      [jobsFd] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(jobsFd, &one, sizeof one);
      });
  controller_->Attach(*this);
  controller_->Shown();  // lists the directory from the settings

  while (!finished_) {
    UpdateTimer();
    if (finished_) break;
    pollfd fds[7] = {{jobsFd_, POLLIN, 0},
                     {timerFd_, POLLIN, 0},
                     {quitFd.value_or(-1), POLLIN, 0},
                     {cancel ? cancel->Descriptor() : -1, POLLIN, 0},
                     {onDone_ ? onDone_->OutputDescriptor() : -1, POLLIN, 0},
                     {onDone_ ? onDone_->EndDescriptor() : -1, POLLIN, 0},
                     {clientStop_ ? clientStop_->Descriptor() : -1, clientStop_ ? clientStop_->Events() : short{0}, 0}};
    if (::poll(fds, 7, PollTimeout()) < 0) {
      if (errno == EINTR) continue;
      Finish(1, std::string("poll: ") + std::strerror(errno));
      break;
    }
    if (fds[2].revents != 0) {
      lnx::DrainQuitSignals(*quitFd);
      Finish(0, Say(language_, t::kStopped));
      break;
    }
    if (fds[3].revents != 0) {
      if (const auto request = cancel->Accept()) {
        if (request->allowed) {
          Finish(0, Say(language_, t::kCancelled, {std::to_wstring(request->uid)}));
          break;
        }
        Log(Say(language_, t::kCancelRefused, {std::to_wstring(request->uid)}));
      }
    }
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(jobsFd_, &count, sizeof count);
      controller_->DeliverJobs();
      looks_->Deliver();
      // The downloads are chosen by the names their .part.met give, which follow the rows.
      if (phase_ == Phase::Listing && !controller_->WorkPending() && !controller_->DetailsPending() && !finished_) {
        SelectAndStart();
      }
    }
    if (onDone_ && fds[4].revents != 0) OnDoneOutput();
    if (onDone_ && fds[5].revents != 0) OnDoneEnded();
    if (onDone_) OnDoneTimer();
    if (clientStop_) ClientStopProgressed();  // its answer, or its time up
    if (fds[1].revents != 0) {
      std::uint64_t expirations = 0;
      [[maybe_unused]] const ssize_t got = ::read(timerFd_, &expirations, sizeof expirations);
      Tick();
    }
  }
  StopOnDone();
  if (statusShown_) std::fputs("\n", stdout);
  NotifySystemd("STOPPING=1");
  controller_->Detach();
  controller_.reset();  // lets the inhibitor go
  sweep_.Reset();
  looks_.reset();  // a look still out is abandoned
  return exitCode_;
}

int Main(int argc, char** argv) {
  const Words language = LanguageFromEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  const ParseResult parsed = ParseWatchCommandLine(std::vector<std::string>(argv + 1, argv + argc), ReadConfigFile, language);
  if (!parsed.options) {
    std::fprintf(stderr, "harlomyx-watch: %s\n", parsed.error.c_str());
    return 2;
  }
  const WatchOptions& options = *parsed.options;
  switch (options.mode) {
    case WatchOptions::Mode::Help:
      std::fputs(Say(language, t::kUsage).c_str(), stdout);
      return 0;
    case WatchOptions::Mode::Version:
      std::printf("harlomyx-watch %s\n", HX_VERSION_TEXT);
      return 0;
    case WatchOptions::Mode::Cancel: {
      const int status = SendCancel(RuntimeDirectories());
      const Pair& said = status == 0 ? t::kCancelSent : status == 3 ? t::kCancelDenied : t::kNoWatcher;
      std::fprintf(status == 0 ? stdout : stderr, "harlomyx-watch: %s\n", Say(language, said).c_str());
      return status;
    }
    case WatchOptions::Mode::Watch:
      break;
  }
  std::wstring directory = lnx::FromUtf8(options.dir);
  if (directory.empty()) {
    std::string home = options.amuleHome;
    if (home.empty()) {
      if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) home = user->pw_dir;
    }
    directory = lnx::ProposedAmuleDirectory(home.c_str());
    if (directory.empty()) {
      std::fprintf(stderr, "harlomyx-watch: %s\n", Say(language, t::kNoDirectory, {std::string_view(home)}).c_str());
      return 2;
    }
  }
  if (!lnx::IsDirectory(directory) || ::access(lnx::ToUtf8(directory).c_str(), R_OK | X_OK) != 0) {
    std::fprintf(stderr, "harlomyx-watch: %s\n", Say(language, t::kNotADirectory, {directory}).c_str());
    return 2;
  }
  WatchApp app(options, std::move(directory), language);
  return app.Run();
}

}  // namespace
}  // namespace hx::watch

int main(int argc, char** argv) { return hx::watch::Main(argc, argv); }
