// harlomyx-watch: the headless watcher. The same controller as the windowed programs, driven from a
// poll loop: a timerfd for the once-a-second timers, an eventfd the background jobs wake it with,
// the quit signals' pipe and the cancel socket, the OnDone command's output and end while it runs,
// and the bus while the client's unit stops. The controller decides everything; what the windows
// would draw becomes log lines (one per change) or, on a terminal, one live status line.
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
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/part_met.h"
#include "core/texts.h"
#include "core/watch_controller.h"
#include "core/wording.h"
#include "platform/command_linux.h"
#include "platform/evidence_linux.h"
#include "platform/files_linux.h"
#include "platform/part_met_linux.h"
#include "platform/quit_signals_linux.h"
#include "platform/text_linux.h"
#include "watch/logind_sdbus.h"
#include "watch/task_choice.h"
#include "watch/watch_options.h"
#include "watch/watch_services.h"
#include "watch/watch_system.h"

namespace hx::watch {
namespace {

namespace t = text::watch;

constexpr std::chrono::seconds kStopClientTimeout{120};
constexpr std::chrono::minutes kRefusalLogInterval{1};

Text ActionName(PowerAction action) { return TextsFor(action).inSentence; }

// The downloads' names for one log line: no newline or escape of a file's name reaches the log.
std::wstring NamesOnOneLine(const std::vector<std::wstring>& names) {
  std::wstring line;
  for (const std::wstring& name : names) line += (line.empty() ? L"" : L", ") + SafeDisplayName(name, 0);
  return line;
}

// Negative counts read as zero; cast straight to unsigned, -1 would become an enormous duration.
std::string Duration(std::int64_t seconds) { return lnx::ToUtf8(DurationText(seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0)); }

// The settings come from the options; nothing is ever written (the windowed programs' setting.ini
// is theirs).
class OptionSettings final : public SettingsStore {
 public:
  explicit OptionSettings(Settings settings) : settings_(std::move(settings)) {}
  Settings Read() override { return settings_; }
  // Answers true though the values are dropped, so Read goes on returning the settings built from
  // the options.
  bool Write(const Settings&) override { return true; }
  std::wstring Location() const override { return {}; }

 private:
  Settings settings_;
};

// The watched folders as one text of the log: "/srv/a/、/srv/b/".
std::wstring FoldersText(const std::vector<std::wstring>& folders, const Words& language) {
  std::wstring text;
  for (const std::wstring& folder : folders) {
    if (!text.empty()) text += language(text::kFoldersSeparator);
    text += folder;
  }
  return text;
}

Settings SettingsFrom(const WatchOptions& options, const std::wstring& directory) {
  Settings settings{directory, std::to_wstring(options.shareMinutes), options.action};
  // Settings holds the command as one string, so the separate arguments are joined; with no
  // command the field keeps its default.
  if (!options.onDone.empty()) settings.onDone = lnx::FromUtf8(JoinCommandLine(options.onDone));
  // The unit's stop has its own bound; the controller's must not come first.
  settings.closeClientSeconds = static_cast<int>(kStopClientTimeout.count()) + 5;
  settings.latest = options.latest;
  return settings;
}

// A download being watched: its row, its name for the log and the state last logged.
struct Watched {
  // Index into the controller's Tasks(), taken once in SelectAndStart; RowsChanged and DrawStatus
  // rely on it meaning the same download for the whole run.
  std::size_t row = 0;
  std::string name;  // the download's name, or its file's
  // SelectAndStart sets this to the state it finds, so a download already paused then gets no
  // paused line until it has changed and been paused again.
  TaskState logged = TaskState::Unknown;
};

class WatchApp final : public RoadView, public WarningView, public PowerControl {
 public:
  // `folders`: every folder watched, `directory` the first of them.
  WatchApp(WatchOptions options, std::vector<std::wstring> folders, Words language)
      : options_(std::move(options)),
        folders_(std::move(folders)),
        directory_(FoldersText(folders_, language)),
        language_(language),
        journal_(std::getenv("JOURNAL_STREAM") != nullptr || std::getenv("INVOCATION_ID") != nullptr),
        terminal_(!journal_ && ::isatty(STDOUT_FILENO) == 1),
        inhibitor_(bus_, Say(language, t::kInhibitReason), options_.dryRun, [this](const std::string& line) { Log(line); }),
        logind_(bus_, inhibitor_, options_.dryRun, [this](const std::string& line) { Log(line); }),
        settings_(SettingsFrom(options_, folders_.front())),
        onDone_(LoopCommandRunner::Events{
            [this](const std::string& command) { Log(Say(language_, t::kOnDoneStarted, {std::string_view(command)})); },
            [this](const std::string& line) { Log(Say(language_, t::kOnDoneOutput, {std::string_view(line)})); },
            [this](int status) { Log(Say(language_, t::kOnDoneEnded, {std::to_wstring(status)})); },
            [this](const std::string& error) { Log(Say(language_, t::kOnDoneFailed, {std::string_view(error)})); },
            [this] { Log(Say(language_, t::kOnDoneTimedOut, {std::to_wstring(lnx::kOnDoneTimeout.count())})); },
            [this] { Log(Say(language_, t::kOnDoneStopped)); }}),
        closer_(bus_, options_.stopClient, options_.dryRun, kStopClientTimeout,
                UnitCloser::Told{
                    [this] {
                      Log(Say(language_, t::kStoppingClient, {std::string_view(options_.stopClient)}));
                      if (options_.dryRun) Log("dry run: StopUnit(" + options_.stopClient + ", replace)");
                    },
                    [this] { Log(Say(language_, t::kClientStopped, {std::string_view(options_.stopClient)})); },
                    [this](const std::string& error) {
                      Log(Say(language_, t::kClientNotStopped,
                              {std::string_view(options_.stopClient), std::string_view(error)}));
                    }}) {}

  int Run();

  // ---- RoadView ----
  void RowsChanged(const std::vector<std::size_t>& rows) override;
  void ControlsChanged(const ControlsState& controls) override;
  void Notify(const Notice& notice) override;
  void ShowError(const ErrorNotice& error) override { Finish(1, lnx::ToUtf8(error.value)); }
  void ShowCompleted(const std::wstring& minutes, PowerAction action,
                     const std::optional<CompletionOutcome>& outcome) override;
  void ShowMain() override { Finish(0, {}); }  // awake again after a sleep: tonight's run is over
  void Quit() override { Finish(0, {}); }

  // ---- WarningView: the log's lines ----
  void ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>&,
                   std::optional<std::size_t>) override;
  void ShowWarningSeconds(int secondsLeft) override;
  void CloseWarning(int) override { warned_ = false; }
  void ShowWarningOutcome(const CompletionOutcome&) override {}

  // ---- PowerControl: logind ----
  PowerOutcome Request(PowerAction action) override;

 private:
  void Log(const std::string& line);
  // The controller's estimate in words; empty while there is none.
  std::wstring EstimateText() const;
  void Status(const std::string& line);
  void Finish(int code, const std::string& line);
  void SelectAndStart();
  int PollTimeout() const;
  void Tick();
  void UpdateTimer();
  void DrawStatus();

  WatchOptions options_;
  std::vector<std::wstring> folders_;
  std::wstring directory_;  // the folders as the log names them
  Words language_;
  // Set when systemd's environment variables are present: Log then leaves out its own time stamp,
  // and terminal_ stays false.
  bool journal_;
  bool terminal_;
  // Handed to inhibitor_, logind_ and closer_, so it is declared before them: built first,
  // destroyed last of the four.
  SystemBus bus_;
  SdInhibitor inhibitor_;
  SdPowerControl logind_;
  OptionSettings settings_;
  LoopCommandRunner onDone_;
  UnitCloser closer_;
  std::unique_ptr<WatchController> controller_;
  int jobsFd_ = -1;
  int timerFd_ = -1;
  // What timerFd_ was last set to; UpdateTimer compares against it to act only on a change.
  bool timerOn_ = false;

  bool started_ = false;  // the downloads were chosen and the watch started
  bool finished_ = false;
  int exitCode_ = 0;
  ControlsState controls_;
  bool watchingTold_ = false;
  bool warned_ = false;
  std::vector<Watched> watched_;
  bool statusShown_ = false;
  unsigned estimateNewsTold_ = 0;
};

void WatchApp::Log(const std::string& line) {
  // Returns to the start of the line and erases it, or the log line would be glued to the status
  // text. The next DrawStatus brings the status back.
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
  // Output to a pipe or the journal is fully buffered by default, so without the flush lines would
  // show up long after the event.
  std::fflush(stdout);
}

void WatchApp::Status(const std::string& line) {
  // After the end is recorded nothing may be redrawn, or a stale status would follow the closing
  // log line.
  if (!terminal_ || finished_) return;
  std::fputs("\r\033[K", stdout);
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  statusShown_ = true;
}

void WatchApp::Finish(int code, const std::string& line) {
  // The first ending wins: if a quit signal set code 0, a later error changes neither the exit
  // code nor the log.
  if (finished_) return;
  finished_ = true;
  exitCode_ = code;
  if (!line.empty()) Log(line);
}

void WatchApp::ControlsChanged(const ControlsState& controls) {
  controls_ = controls;
  if (controls.state == MonitorState::Watching && started_ && !watchingTold_) {
    watchingTold_ = true;
    const std::string line = Say(language_, t::kWatching,
                                 {std::to_wstring(watched_.size()), directory_, std::to_wstring(options_.shareMinutes),
                                  lnx::FromUtf8(Say(language_, ActionName(options_.action)))});
    Log(line);
    NotifySystemd("READY=1\nSTATUS=" + line);
    if (controls.deadline) Log(lnx::ToUtf8(DeadlineWords(*controls.deadline, language_)));
  }
  // The estimate at the start, and again whenever it is news.
  if (watchingTold_ && controls.estimate && controls.estimateNews != estimateNewsTold_) {
    estimateNewsTold_ = controls.estimateNews;
    Log(lnx::ToUtf8(EstimateText()));
  }
}

std::wstring WatchApp::EstimateText() const {
  if (!controls_.estimate) return {};
  return EstimateWords(*controls_.estimate, controls_.state == MonitorState::Sharing, options_.action, language_);
}

// One line for each change of a watched download the controller tells: gone (and what became of
// it), paused, downloading again.
void WatchApp::RowsChanged(const std::vector<std::size_t>& rows) {
  for (Watched& download : watched_) {
    if (std::find(rows.begin(), rows.end(), download.row) == rows.end()) continue;
    const TaskState state = controller_->Tasks()[download.row].Details.State;
    const TaskState before = download.logged;
    if (state == before) continue;
    // Recorded even for a state that has no wording: going from Paused to Unknown to Downloading,
    // the last step finds Unknown before it and logs no resumed line.
    download.logged = state;
    const wchar_t* said = nullptr;
    // Set for the three states in which a download is gone; those also replace the unit's status
    // text, while pausing and resuming stay in the log.
    bool status = false;
    switch (state) {
      case TaskState::Finished: said = t::kTaskFinished, status = true; break;
      case TaskState::Cancelled: said = t::kTaskCancelled, status = true; break;
      case TaskState::Vanished: said = t::kTaskGone, status = true; break;
      case TaskState::Paused: said = t::kTaskPaused; break;
      case TaskState::Downloading:
        if (before == TaskState::Paused) said = t::kTaskResumed;
        break;
      default: break;
    }
    if (said == nullptr) continue;
    const std::string line = Say(language_, said, {std::string_view(download.name)});
    Log(line);
    if (status) NotifySystemd("STATUS=" + line);
  }
}

void WatchApp::Notify(const Notice& notice) {
  switch (notice.kind) {
    case Notice::Kind::NoTasks:
    case Notice::Kind::NothingTicked:
      return Finish(1, Say(language_, t::kNoDownloads, {directory_}));
    case Notice::Kind::MissingAtStart:
      return Finish(1, Say(language_, t::kMissingAtStart, {NamesOnOneLine(notice.names)}));
    case Notice::Kind::StartsWithPaused:
      // No one to ask whether to wait for them: the watch starts, and the log says what it waits for.
      return Log(Say(language_, t::kStartsWithPaused, {NamesOnOneLine(notice.names)}));
    case Notice::Kind::ActionFailed:
      return Finish(1, {});  // Request logged why
    case Notice::Kind::FirstUse:
    case Notice::Kind::ActionFallsBack:
    case Notice::Kind::BadAllTempDirs:
    case Notice::Kind::BadLatest:
    case Notice::Kind::BadCloseClient:
    case Notice::Kind::BadCloseClientSeconds:
      return;
  }
}

// The minutes come from options_, the same number SettingsFrom put into the settings, so the
// controller's text for them is not needed.
void WatchApp::ShowCompleted(const std::wstring&, PowerAction action, const std::optional<CompletionOutcome>&) {
  const std::string line = Say(language_, t::kSharing, {std::to_wstring(options_.shareMinutes),
                                                        lnx::FromUtf8(Say(language_, ActionName(action)))});
  Log(line);
  NotifySystemd("STATUS=" + line);
}

// The shorter of two waits, where a negative one means no limit: 500 and 200 give 200, 500 and -1
// give 500, and -1 twice lets poll wait for a descriptor alone. The once-a-second tick needs no
// share here, since timerFd_ wakes poll itself.
int WatchApp::PollTimeout() const {
  const int stop = closer_.TimeoutMs(), command = onDone_.TimeoutMs();
  if (stop < 0) return command;
  return command < 0 ? stop : std::min(stop, command);
}

void WatchApp::ShowWarning(PowerAction action, int secondsLeft, const std::optional<CompletionOutcome>&,
                           std::optional<std::size_t> unfinished) {
  // The log, systemd and the logged-in terminals get one warning per countdown; the remaining
  // seconds go through ShowWarningSeconds.
  if (warned_) return;
  warned_ = true;
  const std::wstring what = lnx::FromUtf8(Say(language_, ActionName(action)));
  // 最晚 came first: the downloads still there are said, and said to be unfinished.
  const std::wstring deadline = DeadlineWarningWords(unfinished, language_);
  if (!deadline.empty()) Log(lnx::ToUtf8(deadline));
  const std::string line = Say(language_, t::kWarning, {what, std::to_wstring(secondsLeft)});
  Log(line);
  NotifySystemd("STATUS=" + line);
  // Non-empty deadline words choose the text that reads *unfinished, so DeadlineWarningWords must
  // return words only when a count is present.
  WriteToTerminals(LoggedInTerminals(),
                   deadline.empty() ? Say(language_, t::kWallMessage, {what, std::to_wstring(secondsLeft)})
                                    : Say(language_, t::kWallDeadline,
                                          {what, std::to_wstring(secondsLeft), std::to_wstring(*unfinished)}));
}

// Goes to the live status line alone, so a countdown does not add a log line each second.
void WatchApp::ShowWarningSeconds(int secondsLeft) {
  Status(Say(language_, t::kStatusWarning, {lnx::FromUtf8(Say(language_, ActionName(controller_->WarningAction()))),
                                            std::to_wstring(secondsLeft)}));
}

PowerOutcome WatchApp::Request(PowerAction action) {
  // Read before the request, because afterwards a first acceptance and a repeated one look the
  // same: both report Done. Only the first may log the action and end the run.
  const bool before = logind_.Accepted();
  const PowerOutcome outcome = logind_.Request(action);
  const std::wstring what = lnx::FromUtf8(Say(language_, ActionName(action)));
  if (outcome.kind == PowerOutcome::Kind::Done && !before) {
    Finish(0, Say(language_, t::kActionAsked, {what}));
  } else if (outcome.kind != PowerOutcome::Kind::Done) {
    Log(Say(language_, t::kActionFailed, {what, outcome.reason}));  // the controller's ActionFailed ends the run
  }
  return outcome;
}

// The command line's choice, as a user's ticks and 开始监控: every row a name answers to.
void WatchApp::SelectAndStart() {
  // Set before any return, so Run does not choose a second time, and before StartStop, because
  // ControlsChanged ignores the Watching state until it is true.
  started_ = true;
  const TaskList& tasks = controller_->Tasks();
  // Tested apart from the names: with an empty list and no names ChooseTasks returns no rows and
  // nothing missing, which would look like a valid choice.
  if (tasks.Empty()) return Finish(1, Say(language_, t::kNoDownloads, {directory_}));
  std::vector<std::wstring> names;
  for (const std::string& name : options_.tasks) names.push_back(lnx::FromUtf8(name));
  const TaskChoice choice = ChooseTasks(tasks, names);
  if (choice.missing) return Finish(1, Say(language_, t::kTaskNotFound, {*choice.missing, directory_}));
  for (const std::size_t row : choice.rows) {
    const TaskRow& task = tasks[row];
    // The file's name, when it stands for the download, is shown as the download's would be: no
    // newline or escape of it reaches the log or the terminal.
    watched_.push_back({row, lnx::ToUtf8(task.Details.Name.empty() ? SafeDisplayName(task.Caption, 0) : task.Details.Name),
                        task.Details.State});
    controller_->RowTicked(row, true);
  }
  // Comes after the loop because the start line in ControlsChanged reports watched_.size(), and
  // the ticks must be in place before the watch begins.
  controller_->StartStop();
}

void WatchApp::DrawStatus() {
  if (!terminal_) return;
  if (controls_.state == MonitorState::Watching) {
    std::size_t left = 0;
    for (const Watched& download : watched_) {
      const TaskState state = controller_->Tasks()[download.row].Details.State;
      if (state != TaskState::Finished && state != TaskState::Cancelled && state != TaskState::Vanished) ++left;
    }
    Status(Say(language_, t::kStatusWatching, {std::to_wstring(left), EstimateText()}));
  } else if (controls_.state == MonitorState::Sharing) {
    Status(Say(language_, t::kStatusSharing, {lnx::FromUtf8(Duration(controller_->ShareSecondsLeft())),
                                              lnx::FromUtf8(Say(language_, ActionName(options_.action)))}));
  }
}

// The second's timers, as a window's would fire: those on when the second began.
void WatchApp::Tick() {
  // Copied first because a callback during WatchTimer can replace controls_; read later, the flags
  // could fire a timer in the same tick that switched it on.
  const bool watch = controls_.watchTimer, share = controls_.shareTimer, warning = controller_->WarningCounting();
  if (watch) controller_->WatchTimer();
  // The call before may have ended the run, and a further timer could then still ask for power.
  if (share && !finished_) controller_->ShareTimer();
  if (warning && !finished_) controller_->WarningTimer();
  DrawStatus();
}

void WatchApp::UpdateTimer() {
  const bool wanted = !finished_ && (controls_.watchTimer || controls_.shareTimer || controller_->WarningCounting());
  // Setting a running timer again would restart its second; done on each pass of the loop,
  // frequent wake-ups could keep putting the tick off.
  if (wanted == timerOn_) return;
  timerOn_ = wanted;
  // An all-zero period disarms a timerfd, which is what the unwanted case passes on.
  itimerspec period{};
  // it_value is the first expiry and it_interval the repeats; with it_value left at zero the timer
  // would not start at all.
  if (wanted) period.it_interval.tv_sec = period.it_value.tv_sec = 1;
  if (::timerfd_settime(timerFd_, 0, &period, nullptr) != 0) Finish(1, std::string("timerfd: ") + std::strerror(errno));
}

// aMule's configuration folder, where it keeps canceled.met and (by default) Incoming: the given
// home's .aMule, or else the folder that holds the temporary one, as aMule lays them out.
std::string AmuleConfigFolder(const WatchOptions& options, const std::wstring& directory) {
  if (!options.amuleHome.empty()) return options.amuleHome + "/.aMule";
  // For "/home/u/.aMule/Temp/" the trailing slash goes first, then the cut at the last slash
  // leaves "/home/u/.aMule"; without the trimming the cut would return the Temp folder itself. A
  // path with no slash comes back whole.
  std::string dir = lnx::ToUtf8(directory);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.substr(0, dir.rfind('/'));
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
  std::map<uid_t, std::chrono::steady_clock::time_point> refusalsLogged;

  // aMule writes the names in UTF-8: no other code page to decode them with.
  WindowWork::Sources sources{std::make_shared<lnx::LinuxDirectorySearcher>(), std::make_shared<lnx::LinuxFileProbe>(),
                              std::make_shared<lnx::LinuxPartMetSource>(), {},
                              // An unmounted drive under the folder leaves it empty: never "all gone".
                              std::make_shared<lnx::LinuxStorageProbe>()};
  sources.evidence =
      std::make_shared<lnx::AmuleEvidence>(lnx::AmuleEvidence::InConfigFolder(AmuleConfigFolder(options_, folders_.front())));
  // Several --dir: the first is the one the settings name, and the others are watched with it.
  if (folders_.size() > 1) sources.tempFolders = std::make_shared<FixedTempFolders>(folders_);
  const int jobsFd = jobsFd_;
  controller_ = std::make_unique<WatchController>(
      WatchController::Services{.sources = std::move(sources),
                                .settings = settings_,
                                .power = *this,
                                .keepAwake = inhibitor_,
                                .paths = PathStyle::Posix,
                                .onDone = &onDone_,
                                .warningSeconds = options_.warningSeconds,
                                .closeClient = options_.stopClient.empty() ? nullptr : &closer_,
                                .refusalIsFinal = true},
      [jobsFd] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(jobsFd, &one, sizeof one);
      });
  controller_->Attach(*this);
  controller_->AttachWarning(this);
  controller_->Shown();  // lists the directory from the settings

  while (!finished_) {
    UpdateTimer();
    if (finished_) break;
    std::vector<pollfd> fds = {{jobsFd_, POLLIN, 0},
                               {timerFd_, POLLIN, 0},
                               {quitFd.value_or(-1), POLLIN, 0},
                               {onDone_.OutputDescriptor(), POLLIN, 0},
                               {onDone_.EndDescriptor(), POLLIN, 0},
                               {closer_.Descriptor(), closer_.Events(), 0}};
    // The cancel socket's last: the listening socket, then the peers whose word it waits for.
    const std::size_t socketAt = fds.size();
    int timeout = PollTimeout();
    if (cancel) {
      const std::vector<pollfd> set = cancel->PollSet();
      fds.insert(fds.end(), set.begin(), set.end());
      if (const int due = cancel->TimeoutMs(); due >= 0) timeout = timeout < 0 ? due : std::min(timeout, due);
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      Finish(1, std::string("poll: ") + std::strerror(errno));
      break;
    }
    if (fds[2].revents != 0) {
      lnx::DrainQuitSignals(*quitFd);
      Finish(0, Say(language_, t::kStopped));
      break;
    }
    if (cancel) {
      // Answered at once: a peer that may not cancel is refused, one that may is read as its word
      // comes; none holds the loop.
      for (const CancelSocket::Request& request : cancel->Serve(std::span(fds).subspan(socketAt))) {
        if (request.allowed) {
          Finish(0, Say(language_, t::kCancelled, {std::to_wstring(request.uid)}));
          break;
        }
        // A user's refusals are logged once a minute at most: connecting without end fills no log.
        const auto now = std::chrono::steady_clock::now();
        const auto [logged, first] = refusalsLogged.try_emplace(request.uid, now);
        if (!first && now - logged->second < kRefusalLogInterval) continue;
        logged->second = now;
        Log(Say(language_, t::kCancelRefused, {std::to_wstring(request.uid)}));
      }
      if (finished_) break;
    }
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(jobsFd_, &count, sizeof count);
      controller_->DeliverJobs();
      // The downloads are chosen by the names their .part.met give, which follow the rows.
      if (!started_ && !controller_->WorkPending() && !controller_->DetailsPending() && !finished_) SelectAndStart();
      // A start that came to nothing without a word (no watch, nothing told, nothing out): never a
      // silent wait.
      if (started_ && !watchingTold_ && !finished_ && !controller_->WorkPending() &&
          controller_->State() == MonitorState::Idle) {
        Finish(1, Say(language_, t::kNotStarted, {directory_}));
      }
    }
    onDone_.Process(fds[3].revents != 0, fds[4].revents != 0);
    closer_.Process();  // its answer, or its time up
    if (fds[1].revents != 0) {
      std::uint64_t expirations = 0;
      [[maybe_unused]] const ssize_t got = ::read(timerFd_, &expirations, sizeof expirations);
      Tick();
    }
  }
  onDone_.Stop();
  if (statusShown_) std::fputs("\n", stdout);
  NotifySystemd("STOPPING=1");
  controller_->Detach();
  controller_.reset();  // lets the inhibitor go, and the client's stop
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
      const wchar_t* said = status == 0 ? t::kCancelSent : status == 3 ? t::kCancelDenied : t::kNoWatcher;
      std::fprintf(status == 0 ? stdout : stderr, "harlomyx-watch: %s\n", Say(language, said).c_str());
      return status;
    }
    case WatchOptions::Mode::Watch:
      break;
  }
  std::vector<std::wstring> folders;
  for (const std::string& dir : options.dirs) folders.push_back(lnx::FromUtf8(dir));
  if (folders.empty()) {
    std::string home = options.amuleHome;
    if (home.empty()) {
      if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) home = user->pw_dir;
    }
    folders.push_back(lnx::ProposedAmuleDirectory(home.c_str()));
    if (folders.front().empty()) {
      std::fprintf(stderr, "harlomyx-watch: %s\n", Say(language, t::kNoDirectory, {std::string_view(home)}).c_str());
      return 2;
    }
  }
  for (const std::wstring& directory : folders) {
    if (!lnx::IsDirectory(directory) || ::access(lnx::ToUtf8(directory).c_str(), R_OK | X_OK) != 0) {
      std::fprintf(stderr, "harlomyx-watch: %s\n", Say(language, t::kNotADirectory, {directory}).c_str());
      return 2;
    }
  }
  WatchApp app(options, std::move(folders), language);
  return app.Run();
}

}  // namespace
}  // namespace hx::watch

int main(int argc, char** argv) { return hx::watch::Main(argc, argv); }
