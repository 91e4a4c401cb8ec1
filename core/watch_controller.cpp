#include "core/watch_controller.h"

#include <exception>
#include <utility>

#include "core/folder_text.h"
#include "core/list_keys.h"
#include "core/shell.h"
#include "core/texts.h"

namespace hx {

namespace {

// Share ticks (seconds) the completion balloon waits for the evidence.
constexpr int kBalloonWaitTicks = 3;

TaskState StateOf(DownloadFate fate) {
  switch (fate) {
    case DownloadFate::Finished: return TaskState::Finished;
    case DownloadFate::Cancelled: return TaskState::Cancelled;
    case DownloadFate::Unknown: return TaskState::Vanished;
  }
  return TaskState::Vanished;
}

}  // namespace

WatchController::WatchController(Services services, std::function<void()> jobsFinished)
    : settings_(services.settings),
      keepAwake_(services.keepAwake),
      availability_(services.availability),
      paths_(services.paths),
      proposeDirectory_(std::move(services.proposeDirectory)),
      onDone_(services.onDone),
      describes_(services.sources.partMets != nullptr),
      checksStorage_(services.sources.storage != nullptr),
      minutes_(text::kDefaultShareMinutes),
      progress_(services.progressInterval),
      last_(LastStep::Services{services.power, services.clock != nullptr ? *services.clock : SystemWallClock(),
                               services.onDone, services.closeClient, services.warningSeconds, services.refusalIsFinal}),
      estimate_(services.clock != nullptr ? *services.clock : SystemWallClock()),
      linkInterval_(services.linkInterval),
      work_(std::move(services.sources),
            WindowWork::Answers{[this](std::vector<TaskRow> rows) { OnListed(std::move(rows)); },
                                [this](const RoundVerdict& verdict) { OnStartChecked(verdict); },
                                [this](const RoundVerdict& verdict) { OnTicked(verdict); },
                                [this](const DetailsRound& round) { OnDescribed(round); },
                                [this](const DetailsRound& batch, bool last) { OnListingDescribed(batch, last); },
                                [this](const LiveAnswer& answer) { OnLinked(answer); },
                                [this](const FatesRound& round) { OnJudged(round); },
                                [this](const FolderListing& listing) { OnFolders(listing); }},
            jobsFinished) {
  jobsFinished_ = std::move(jobsFinished);
}

WatchController::~WatchController() {
  // Nothing waits for a job still out (it may be stuck on a lost share): its answer is dropped, and
  // what it reads stays alive with it.
  work_.AbandonAll();
  if (keepingAwake_) keepAwake_.SetHeld(false);
}

void WatchController::Attach(RoadView& road, WindowView* window) {
  boxes_.road = &road;
  boxes_.window = window;
  view_ = &boxes_;
  Publish();
}

void WatchController::BoxCounter::Closed() noexcept {
  if (--open > 0 || !deliveryHeld) return;
  deliveryHeld = false;
  // The answers that came meanwhile: the front end is asked for a DeliverJobs as for any answer.
  try {
    if (owner_.jobsFinished_) owner_.jobsFinished_();
  } catch (...) {
  }
}

// ---- events ----

void WatchController::Shown() {
  if (work_.Listing()) return;
  const FirstShowPlan plan = PlanFirstShow(directory_, [&] { return settings_.Read(); });
  if (plan.setShareTime) {
    minutes_ = plan.shareTime;
    if (view_) view_->ShowMinutes(minutes_);
    const ResolvedAction resolved = ResolveStoredAction(plan.storedAction, availability_);
    monitor_.SetAction(resolved.action);
    latest_ = plan.latest;
    latestRejected_ = plan.latestRejected;
    last_.SetCloseClient(plan.closeClient);
    last_.SetCloseClientSeconds(plan.closeClientSeconds);
    closeClientRejected_ = plan.closeClientRejected;
    closeClientSecondsRejected_ = plan.closeClientSecondsRejected;
    allTempDirs_ = plan.allTempDirs;
    allTempDirsRejected_ = plan.allTempDirsRejected;
    Publish();
    if (resolved.action != plan.storedAction && !fallbackTold_ && view_) {
      fallbackTold_ = true;
      view_->Notify(Notice{Notice::Kind::ActionFallsBack, {}, plan.storedAction, availability_.Of(plan.storedAction)});
    }
    if (!plan.latestRejected.empty() && !latestRejectedTold_ && view_) {
      latestRejectedTold_ = true;
      view_->Notify(Notice{Notice::Kind::BadLatest, {plan.latestRejected}});
    }
    if (!closeRejectedTold_ && view_) {
      closeRejectedTold_ = true;
      if (!plan.closeClientRejected.empty()) {
        view_->Notify(Notice{Notice::Kind::BadCloseClient, {plan.closeClientRejected}});
      }
      if (!plan.closeClientSecondsRejected.empty()) {
        view_->Notify(Notice{Notice::Kind::BadCloseClientSeconds, {plan.closeClientSecondsRejected}});
      }
    }
    if (!plan.allTempDirsRejected.empty() && !allTempDirsRejectedTold_ && view_) {
      allTempDirsRejectedTold_ = true;
      view_->Notify(Notice{Notice::Kind::BadAllTempDirs, {plan.allTempDirsRejected}});
    }
  }
  switch (plan.action) {
    case FirstShowPlan::Action::Nothing:
      break;
    case FirstShowPlan::Action::Refresh:
      SetDirectory(plan.directory);
      Refresh();
      break;
    case FirstShowPlan::Action::AskForDirectory:
      // The client's own temporary directory, when it names one, needs no question.
      if (DirectoryProposal proposed = proposeDirectory_ ? proposeDirectory_() : DirectoryProposal();
          !proposed.directory.empty()) {
        SetDirectory(std::move(proposed.directory));
        Refresh();
        break;
      }
      if (view_) view_->Notify(Notice{Notice::Kind::FirstUse, {}});
      Browse();
      break;
  }
}

void WatchController::DirectoryEdited(std::wstring text) { directory_ = std::move(text); }

void WatchController::MinutesEdited(std::wstring text) { minutes_ = std::move(text); }

void WatchController::LatestEdited(std::optional<ClockTime> latest) {
  // The control is disabled while watching or sharing, like the choice of action.
  if (monitor_.View().inputsEnabled) {
    latest_ = latest;
    latestRejected_.clear();
  }
  Publish();  // the control shows the time as it stands
}

void WatchController::CloseClientEdited(bool close) {
  // A CloseClient that is no setting stays in the file until the user changes the check box (a view
  // may echo the state it was given).
  if (monitor_.View().inputsEnabled && close != last_.CloseClient()) {
    last_.SetCloseClient(close);
    closeClientRejected_.clear();
  }
  Publish();
}

void WatchController::AllTempDirsEdited(bool all) {
  // The check box is disabled while watching or sharing, like Refresh: other folders are other rows.
  if (monitor_.RowsMayChange() && all != allTempDirs_) {
    allTempDirs_ = all;
    allTempDirsRejected_.clear();
    StartListing();
    return;
  }
  Publish();  // the check box shows the state as it stands
}

void WatchController::Refresh() {
  // A new list under a running monitor would count its unticked rows as finished downloads. A
  // listing still out (perhaps stuck on a share that went away) is replaced.
  if (!monitor_.RowsMayChange()) return;
  StartListing();
}

void WatchController::Browse() {
  if (!monitor_.RowsMayChange() || !view_) return;  // Browse is disabled while watching or sharing
  if (const std::optional<std::wstring> folder = view_->ChooseFolder()) {
    SetDirectory(paths_ == PathStyle::Windows ? BrowsedDirectoryText(*folder) : WithTrailingSeparator(*folder, L'/'));
  }
  Refresh();
}

void WatchController::StartStop() {
  if (work_.Listing()) return;
  // A new watch while the warning still counts from the last one: the warning is cancelled first,
  // or it would ask for the action while the new downloads run.
  if (monitor_.State() == MonitorState::Idle && last_.Counting()) CloseWarning();
  // The minutes are read here, once: the ticks and the countdown go by what was read.
  const std::optional<ShareMinutes> minutes = ShareMinutesFromText(minutes_);
  if (!minutes) {
    if (view_) view_->ShowError(ErrorNotice{ErrorNotice::Kind::NotAnInteger, minutes_});
    return;  // nothing changed
  }
  // Stopping takes effect at once, whatever probe may still be out; starting looks at the ticked
  // files first, off the window's thread (OnStartChecked).
  if (!StartDespitePaused()) return;
  Monitor::StartStopStep step = monitor_.BeginStartStop(*minutes, tasks_);
  work_.AbandonRound();
  if (step.startCheck) {
    step.startCheck->paths = paths_;
    work_.CheckStart(std::move(*step.startCheck));
  }
  if (monitor_.State() == MonitorState::Idle) {
    // 停止监控 drops the deadline, and the warning it opened.
    last_.DropDeadline();
    if (last_.ForDeadline()) CloseWarning();
  }
  Publish();
  Tell(step.notice);
}

void WatchController::RowTicked(std::size_t row, bool ticked) {
  if (row >= tasks_.Size()) return;
  // A change that slips through while the list is locked is put back.
  if (TicksMayChange()) tasks_.SetChecked(row, ticked);
  TellRows({row});
}

void WatchController::TickAll() {
  if (!TicksMayChange()) return;
  tasks_.TickAll();
  std::vector<std::size_t> rows(tasks_.Size());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  TellRows(std::move(rows));
}

void WatchController::UntickAll() {
  if (!TicksMayChange()) return;
  tasks_.UntickAll();
  std::vector<std::size_t> rows(tasks_.Size());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  TellRows(std::move(rows));
}

void WatchController::SpacePressed(const std::vector<std::size_t>& selected, std::optional<std::size_t> focused) {
  if (!TicksMayChange()) return;
  const SpaceToggle toggle = SpaceToggleFor(tasks_, selected, focused);
  for (const std::size_t row : toggle.rows) tasks_.SetChecked(row, toggle.checked);
  TellRows(toggle.rows);
}

void WatchController::ActionPicked(std::size_t index, bool stepPast) {
  std::size_t current = 0;
  while (current < kPowerActions.size() && kPowerActions[current] != monitor_.Action()) ++current;
  const auto step = static_cast<long long>(index) - static_cast<long long>(current);
  auto place = static_cast<long long>(index);
  const auto count = static_cast<long long>(kPowerActions.size());
  while (place >= 0 && place < count && !availability_.Offers(kPowerActions[static_cast<std::size_t>(place)])) {
    if (!stepPast || (step != 1 && step != -1)) {
      place = -1;  // a jump onto a greyed-out item
      break;
    }
    place += step;
  }
  if (place >= 0 && place < count) monitor_.SetAction(kPowerActions[static_cast<std::size_t>(place)]);  // unless busy
  Publish();  // the choice shows the action as it stands
}

void WatchController::WatchTimer() {
  if (quitRequested_ || BoxOpen()) return;  // a tick on its way after exit was decided, or under a box
  // Before the probes: a round stuck on a share holds the tick up, never the deadline.
  CheckDeadline();
  // The probes run off the window's thread; OnTicked completes the tick. While the previous tick's
  // probes are still out, this one waits for them.
  Monitor::WatchTickStep step = monitor_.BeginWatchTick(tasks_);
  if (step.round) {
    // The folder must still be on the storage it was on at the start: a drive unmounted from it
    // leaves an empty folder in which every file looks gone.
    step.round->paths = paths_;
    step.round->checksStorage = checksStorage_;
    step.round->storages = storages_;
    work_.Tick(std::move(*step.round));
  }
  Publish();  // the activity indicator moved
  Tell(step.notice);
  RefreshDetailsIfDue();
}

void WatchController::ShareTimer() {
  // Or the warning would come up after exit was decided, or behind a box.
  if (quitRequested_ || BoxOpen()) return;
  BalloonWaited();
  CheckDeadline();
  const Monitor::ShareTickResult result = monitor_.ShareTick(tasks_);
  if (result.showWarning) {
    work_.AbandonRound();
    progress_.Cancel();
    work_.AbandonDetails();
    last_.DropDeadline();  // the watch is over
    last_.OpenWarning(monitor_.Action(), outcome_);
    UpdateKeepAwake();
  }
  Publish();
  Tell(result.notice);
}

void WatchController::WarningTimer() {
  // Exit was decided while the warning counted: the program is ending, and asks for nothing.
  if (quitRequested_ || !last_.Counting()) return;
  // No request, and no "关机失败！", behind a box the user has not answered.
  if (BoxOpen()) return;
  BalloonWaited();  // with no sharing minutes the warning's seconds are the wait's
  // A request comes only from a countdown that nothing has overtaken: should the monitor watch or
  // share again, the countdown is over. 最晚's counts while the watch goes on, which ends when the
  // request is made.
  if (monitor_.State() != MonitorState::Idle && !last_.ForDeadline()) return CloseWarning();
  const PowerAction action = last_.Action();
  const ClientClose closeBefore = last_.ClientCloseState();
  const LastStep::Step step = last_.Tick([&] {
    StopMonitor();
    UpdateKeepAwake();
  });
  switch (step) {
    case LastStep::Step::Counted:
      if (last_.ClientCloseState() != closeBefore) Publish();
      return;
    case LastStep::Step::Failed:
      UpdateKeepAwake();
      if (view_) view_->Notify(Notice{Notice::Kind::ActionFailed, {}, action});
      CloseWarning();
      return;
    case LastStep::Step::Resumed:
      // Awake again after a sleep or hibernation: ready for the next night.
      CloseWarning();
      if (view_) view_->ShowMain();
      Publish();
      return;
  }
}

void WatchController::WarningCancelled() { CloseWarning(); }

void WatchController::Exit() {
  if (quitRequested_) return;
  switch (PlanExit(monitor_.State() == MonitorState::Watching)) {
    case ExitPlan::SaveAndQuit:
      // Settings that cannot be written (a folder such as C:\Program Files): the error first, then
      // one way out, so that the program can always be closed.
      if (!SaveSettings() && !(view_ && view_->Ask(Question::ExitWithoutSaving))) return;
      Quit();
      break;
    case ExitPlan::AskThenQuitWithoutSaving:
      if (view_ && view_->Ask(Question::ExitWhileWatching)) Quit();
      break;
  }
}

void WatchController::SessionEnding() {
  if (quitRequested_ || sessionEnded_) return;  // 退出 has saved already
  sessionEnded_ = true;
  // Saved as 退出 would save (never while watching), but nothing is asked or shown and nothing holds
  // the session's end up; a file that cannot be written is let go.
  if (PlanExit(monitor_.State() == MonitorState::Watching) == ExitPlan::SaveAndQuit) {
    try {
      static_cast<void>(settings_.Write(CurrentSettings()));
    } catch (const std::exception&) {
    }
  }
}

void WatchController::QuitSignalled() {
  if (quitRequested_) return;
  SessionEnding();
  Quit();
}

void WatchController::PowerRequestFailed(PowerAction action) {
  if (view_) view_->Notify(Notice{Notice::Kind::ActionFailed, {}, action});
}

void WatchController::DeliverJobs() {
  if (quitRequested_) return;  // an answer arriving while the program ends decides nothing
  if (BoxOpen()) {
    // Nothing is decided behind a box the user has not answered (a start, a completion).
    boxes_.deliveryHeld = true;
    return;
  }
  work_.Deliver();
}

void WatchController::WindowShown(bool shown) {
  windowShown_ = shown;
  // A question still running when the window goes ends on its own (within its time limit), and its
  // answer is dropped; none is asked meanwhile.
  if (shown) LinkTimer();
}

void WatchController::LinkTimer() {
  if (!windowShown_ || quitRequested_ || BoxOpen() || !work_.HasLink()) return;
  const auto now = std::chrono::steady_clock::now();
  if (lastLinkQuestion_ && now - *lastLinkQuestion_ < linkInterval_) return;
  try {
    if (work_.AskLink()) lastLinkQuestion_ = now;
  } catch (...) {
    // (no thread, no memory) the list goes on from the files; a later turn asks again
  }
}

// ---- answers from off the window's thread ----

void WatchController::OnListed(std::vector<TaskRow> rows) {
  progress_.Described(ProgressRefresh::Clock::now());
  tasks_.Replace(std::move(rows));
  static_cast<void>(ApplyLive(lastLive_, tasks_));  // the client's last word until its next answer
  if (view_) view_->RowsReplaced();
  Publish();
}

void WatchController::OnFolders(const FolderListing& listing) {
  folders_ = listing;  // published with the rows, which follow at once
}

void WatchController::OnStartChecked(const RoundVerdict& verdict) {
  const MonitorNotice notice = monitor_.FinishStart(tasks_, verdict);
  if (monitor_.State() == MonitorState::Watching) {
    storages_ = verdict.storages;
    last_.ArmDeadline(latest_);
    estimate_.Start(EstimatePlan{std::chrono::seconds(monitor_.ShareSecondsLeft()),
                                 std::chrono::seconds(last_.WarningSeconds()), last_.DeadlineAt()});
    // The fates of the last watch are its own. A completion of it still waiting for them goes
    // without: OnDone runs, and its balloon, announcing a sharing that is over, is let go.
    if (completion_) {
      completion_.reset();
      balloonMinutes_.reset();
      last_.RunOnDone(nullptr);
    }
    work_.AbandonFates();
    judging_ = false;
    vanished_.clear();
    ReadEstimate();  // the rows as the listing read them: the first reading
  }
  Publish();
  Tell(notice);
}

void WatchController::OnTicked(const RoundVerdict& verdict) {
  // Only the verdict of the tick that is out speaks of the watched rows: a stop or a new start
  // since makes it stale.
  const bool current = monitor_.TickPending() && monitor_.State() == MonitorState::Watching;
  const Monitor::WatchTickResult result = monitor_.FinishWatchTick(tasks_, verdict);
  Publish();
  if (result.completed) {
    PrepareOnDone();  // runs once the fates are in, or the balloon has waited for them long enough
    balloonMinutes_ = monitor_.Minutes().text;  // as typed when watching started
    balloonWaited_ = 0;
    outcome_.reset();
    // Every ticked row is gone: those judged while watching keep their fates, the last ones are
    // judged now, and the outcome counts them all.
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < tasks_.Size(); ++i) {
      if (!tasks_[i].Checked) continue;
      places.push_back(i);
      vanished_.try_emplace(i, VanishedFrom(tasks_[i]));
    }
    completion_ = std::move(places);
    estimate_.Sharing(std::chrono::seconds(monitor_.ShareSecondsLeft()));
    Publish();
  }
  if (current) NoteVanishedRows(verdict);
  if (result.completed) {
    JudgeWaitingRows();
    FinishCompletionIfJudged();
  }
  Tell(result.notice);
}

void WatchController::OnDescribed(const DetailsRound& round) {
  std::vector<std::size_t> changed = progress_.Apply(round, monitor_.State(), tasks_);
  // A row judged gone keeps its fate: what is left of its files (a backup of its .part.met) only
  // says what the download was doing before it went.
  for (const std::size_t place : changed) {
    const auto found = vanished_.find(place);
    if (found == vanished_.end() || found->second.step != VanishedRow::Step::Judged ||
        found->second.path != tasks_[place].FullPath) {
      continue;
    }
    TaskDetails details = tasks_[place].Details;
    found->second.before = details.State;
    details.State = StateOf(found->second.fate);
    tasks_.SetDetails(place, std::move(details));
  }
  TellRows(std::move(changed));
  if (monitor_.State() == MonitorState::Watching) {
    ReadEstimate();
    Publish();
  }
}

void WatchController::ReadEstimate() {
  std::vector<ProgressReading> rows;
  for (std::size_t i = 0; i < tasks_.Size(); ++i) {
    const TaskRow& row = tasks_[i];
    if (!row.Checked) continue;
    const auto gone = vanished_.find(i);
    if (gone != vanished_.end() && gone->second.path == row.FullPath) continue;  // finished, or what became of it
    const TaskState state = ShownState(row);
    ProgressReading reading{row.FullPath, row.Details.Size, row.Details.Done,
                            state == TaskState::Paused || state == TaskState::Stopped, std::nullopt};
    if (row.Live) reading.liveSpeed = row.Live->Speed;
    rows.push_back(std::move(reading));
  }
  if (!last_.DeadlineAt()) estimate_.DropDeadline();  // 最晚 has opened its warning, or was let go
  estimate_.Read(FinishEstimate::Clock::now(), rows);
  if (estimate_.TakeNews()) ++estimateNews_;
}

void WatchController::OnListingDescribed(const DetailsRound& batch, bool last) {
  // The rows are those the listing gave (a newer listing abandons the older one's details); ticks
  // may have changed meanwhile, the rows themselves not.
  std::vector<std::size_t> changed;
  changed.reserve(batch.places.size());
  for (std::size_t k = 0; k < batch.places.size() && k < batch.rows.size(); ++k) {
    const std::size_t place = batch.places[k];
    const TaskRow& read = batch.rows[k];
    if (place >= tasks_.Size() || tasks_[place].FullPath != read.FullPath) continue;
    tasks_.SetCompanions(place, read.Companions);
    if (tasks_[place].Details == read.Details) continue;
    tasks_.SetDetails(place, read.Details);
    changed.push_back(place);
  }
  // Every row has been read once: the next reading of the ticked ones is an interval away.
  if (last) progress_.Described(ProgressRefresh::Clock::now());
  TellRows(std::move(changed));
}

void WatchController::OnLinked(const LiveAnswer& answer) {
  if (!windowShown_) return;
  // Shown only: neither the ticks nor the monitor's verdicts look at it.
  lastLive_ = answer;
  TellRows(ApplyLive(answer, tasks_));
  if (answer.status != link_) {
    link_ = answer.status;
    Publish();
  }
}

void WatchController::OnJudged(const FatesRound& round) {
  judging_ = false;
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < round.places.size(); ++i) {
    const std::size_t place = round.places[i];
    // A row whose file came back meanwhile (and perhaps went again) waits for a judgement of its own.
    const auto found = vanished_.find(place);
    if (found == vanished_.end() || found->second.path != round.paths[i] ||
        found->second.step != VanishedRow::Step::Asked) {
      continue;
    }
    const DownloadFate fate = round.fates && i < round.fates->size() ? (*round.fates)[i] : DownloadFate::Unknown;
    found->second.step = VanishedRow::Step::Judged;
    found->second.fate = fate;
    found->second.evidence = round.fates.has_value();
    // A listing since may have put another file at this place.
    if (place >= tasks_.Size() || tasks_[place].FullPath != round.paths[i]) continue;
    TaskDetails details = tasks_[place].Details;
    details.State = StateOf(fate);
    tasks_.SetDetails(place, std::move(details));
    changed.push_back(place);
  }
  TellRows(std::move(changed));
  JudgeWaitingRows();  // the rows that went while this round was out
  FinishCompletionIfJudged();
}

// ---- helpers ----

bool WatchController::StartDespitePaused() {
  // Only a start asks, and only one that would go on to look at the files.
  if (monitor_.State() != MonitorState::Idle || monitor_.StartPending()) return true;
  std::vector<std::wstring> names;
  bool more = false;
  for (const TaskRow& row : tasks_.Rows()) {
    const TaskState state = ShownState(row);
    if (!row.Checked || (state != TaskState::Paused && state != TaskState::Stopped)) continue;
    // The question names the first few; the notice without a window names them all.
    if (boxes_.window && names.size() == kNamesShown) {
      more = true;
      break;
    }
    names.push_back(row.Details.Name.empty() ? row.Caption : row.Details.Name);
  }
  if (names.empty() || !view_) return true;
  if (!boxes_.window) {
    // No one to ask (the headless watcher): the watch starts, and the view is told the rows it waits for.
    view_->Notify(Notice{Notice::Kind::StartsWithPaused, std::move(names)});
    return true;
  }
  return view_->AskStartWithPaused(names, more);
}

WatchController::VanishedRow WatchController::VanishedFrom(const TaskRow& row) {
  VanishedRow vanished;
  vanished.path = row.FullPath;
  vanished.before = row.Details.State;
  const TaskDetails& details = row.Details;
  vanished.download = {details.StoredName.empty() ? details.Name : details.StoredName, details.Size, details.Hash};
  return vanished;
}

void WatchController::NoteVanishedRows(const RoundVerdict& verdict) {
  // A round that probed no row (the storage lost) or was cut short says nothing of any row. The rows
  // cannot change while watching; should they have, the verdict is not theirs.
  if (verdict.rows.empty() || verdict.rows.size() != tasks_.CheckedCount()) return;
  std::vector<std::size_t> changed;
  std::size_t k = 0;
  for (std::size_t place = 0; place < tasks_.Size(); ++place) {
    const TaskRow& row = tasks_[place];
    if (!row.Checked) continue;
    const RowEvidence evidence = verdict.rows[k++];
    auto found = vanished_.find(place);
    if (found != vanished_.end() && found->second.path != row.FullPath) {
      vanished_.erase(found);
      found = vanished_.end();
    }
    if (evidence == RowEvidence::Gone) {
      if (found == vanished_.end()) vanished_.emplace(place, VanishedFrom(row));
    } else if (evidence == RowEvidence::Present && found != vanished_.end()) {
      // The client made the file again (the download added anew): its fate no longer holds. The row
      // says what it said before it went, until its files are read again; a judgement still out
      // for it is dropped, and should it go again it is judged again.
      if (found->second.step == VanishedRow::Step::Judged && row.Details.State == StateOf(found->second.fate)) {
        TaskDetails details = row.Details;
        details.State = found->second.before;
        tasks_.SetDetails(place, std::move(details));
        changed.push_back(place);
      }
      vanished_.erase(found);
    }
    // Unreachable: nothing is known of the row this second; it keeps what it has.
  }
  TellRows(std::move(changed));
  JudgeWaitingRows();
}

void WatchController::JudgeWaitingRows() {
  // One round of evidence at a time: a second one would abandon the first, whose rows would then
  // never be judged. Its answer sends those that wait.
  if (judging_) return;
  FatesRound round;
  for (auto& [place, row] : vanished_) {
    if (row.step != VanishedRow::Step::Waiting) continue;
    row.step = VanishedRow::Step::Asked;
    round.places.push_back(place);
    round.paths.push_back(row.path);
    round.downloads.push_back(row.download);
  }
  if (round.places.empty()) return;
  try {
    if (work_.Judge(round)) {
      judging_ = true;
      return;
    }
  } catch (...) {
    // (no thread, no memory) the rows are judged as without a place to look
  }
  // Without a place to look, the rows are simply gone and the balloon says what it always said.
  OnJudged(round);
}

void WatchController::FinishCompletionIfJudged() {
  if (!completion_) return;
  std::vector<DownloadFate> fates;
  fates.reserve(completion_->size());
  CompletionOutcome outcome;
  bool evidence = true;
  for (const std::size_t place : *completion_) {
    const auto found = vanished_.find(place);
    if (found == vanished_.end() || found->second.step != VanishedRow::Step::Judged) return;
    const DownloadFate fate = found->second.fate;
    fates.push_back(fate);
    ++(fate == DownloadFate::Finished ? outcome.finished : fate == DownloadFate::Cancelled ? outcome.cancelled : outcome.vanished);
    evidence = evidence && found->second.evidence;
  }
  completion_.reset();
  last_.RunOnDone(&fates);
  // A row judged without a place to look leaves the count unknown.
  if (!evidence) {
    if (balloonMinutes_) ShowPendingBalloon(std::nullopt);
    return;
  }
  outcome_ = outcome;
  if (balloonMinutes_) ShowPendingBalloon(outcome_);
  // With few sharing minutes the warning may already count.
  last_.TellOutcome(outcome);
}

void WatchController::BalloonWaited() {
  // The evidence is slow to come (a stalled share): the balloon and OnDone go without it.
  if ((!balloonMinutes_ && !last_.OnDoneWaiting()) || ++balloonWaited_ < kBalloonWaitTicks) return;
  if (balloonMinutes_) ShowPendingBalloon(std::nullopt);
  last_.RunOnDone(nullptr);
}

void WatchController::ShowPendingBalloon(const std::optional<CompletionOutcome>& outcome) {
  const std::wstring minutes = std::move(*balloonMinutes_);
  balloonMinutes_.reset();
  if (view_) view_->ShowCompleted(minutes, monitor_.Action(), outcome);
}

ControlsState WatchController::Controls() const {
  const MonitorView view = monitor_.View();
  ControlsState controls;
  controls.state = monitor_.State();
  controls.watchTimer = view.watchTimerOn;
  controls.shareTimer = view.shareTimerOn;
  controls.stopCaption = view.stopCaption;
  controls.inputsEnabled = view.inputsEnabled;
  controls.ticksMayChange = TicksMayChange();
  controls.action = monitor_.Action();
  controls.status = monitor_.Status();
  controls.link = link_;
  controls.latest = latest_;
  controls.closeClient = last_.CloseClient();
  controls.clientClose = last_.ClientCloseState();
  if (monitor_.State() != MonitorState::Idle) {
    controls.deadline = last_.Deadline();
    controls.estimate = estimate_.Shown();
    controls.estimateNews = estimateNews_;
  }
  controls.allTempDirs = allTempDirs_;
  controls.otherTempDirs = folders_.watched.others;
  controls.unreadableFolders = folders_.unreadable;
  return controls;
}

bool WatchController::WorkPending() const noexcept {
  return work_.Listing() || monitor_.StartPending() || monitor_.TickPending();
}

bool WatchController::TicksMayChange() const noexcept {
  return !work_.Listing() && !monitor_.StartPending() && monitor_.View().inputsEnabled;
}

void WatchController::SetDirectory(std::wstring text) {
  directory_ = std::move(text);
  if (view_) view_->ShowDirectory(directory_);
}

void WatchController::StartListing() {
  progress_.Cancel();  // the rows it was reading for are about to go
  // The listing starts first, so that the view's clearing runs beside it; its rows can only come
  // back after this (as an answer, on this thread). The box's folder, and the client's other
  // temporary folders with it when it is one of them.
  work_.List(FolderChoice{directory_, allTempDirs_, paths_});  // abandons a listing still out, and the old rows' reading
  // The old rows go before the new ones come: no half-built list is ever on the screen.
  tasks_.Clear();
  if (view_) view_->RowsReplaced();
  Publish();
}

void WatchController::RefreshDetailsIfDue() noexcept {
  // While the listing still reads every row, a reading of the ticked ones would only repeat it.
  if (!describes_ || quitRequested_ || work_.DescribingListing()) return;
  try {
    // The reading runs off the window's thread on copies of the ticked rows; what it finds only
    // changes what those rows show (OnDescribed).
    if (auto due = progress_.Due(ProgressRefresh::Clock::now(), monitor_.State(), tasks_)) work_.Describe(std::move(*due));
  } catch (...) {
    // (no thread, no memory) the progress shown waits for a later turn
    progress_.Cancel();
    work_.AbandonDetails();
  }
}

void WatchController::CheckDeadline() {
  if (monitor_.State() == MonitorState::Idle) {
    last_.DropDeadline();  // the watch ended
    return;
  }
  if (!last_.DeadlineDue()) return;
  // While sharing the downloads are done: only the sharing is cut short. While watching no download
  // is done: the outcome of an earlier watch is not this one's.
  const bool watching = monitor_.State() == MonitorState::Watching;
  last_.OpenDeadlineWarning(monitor_.Action(), watching ? UnfinishedCount() : 0, watching ? std::nullopt : outcome_);
  UpdateKeepAwake();
}

std::size_t WatchController::UnfinishedCount() const {
  std::size_t gone = 0;
  for (const auto& [place, row] : vanished_) {
    if (place < tasks_.Size() && tasks_[place].Checked && tasks_[place].FullPath == row.path) ++gone;
  }
  const std::size_t ticked = tasks_.CheckedCount();
  return ticked > gone ? ticked - gone : 0;
}

void WatchController::StopMonitor() {
  if (monitor_.State() == MonitorState::Idle) return;
  // The caption reads 停止监控: the monitor's Start/stop with the minutes it runs with is a stop.
  Tell(monitor_.BeginStartStop(monitor_.Minutes(), tasks_).notice);
  work_.AbandonRound();
  progress_.Cancel();
  work_.AbandonDetails();
  last_.DropDeadline();
  Publish();
}

Settings WatchController::CurrentSettings() const {
  Settings settings{directory_, minutes_, monitor_.Action(), {}, latest_, latestRejected_};
  settings.closeClient = last_.CloseClient();
  settings.closeClientSeconds = last_.CloseClientSeconds();
  settings.closeClientRejected = closeClientRejected_;
  settings.closeClientSecondsRejected = closeClientSecondsRejected_;
  settings.allTempDirs = allTempDirs_;
  settings.allTempDirsRejected = allTempDirsRejected_;
  return settings;
}

void WatchController::CloseWarning() {
  const bool closeShown = last_.ClientCloseState() != ClientClose::None;
  last_.Close();
  if (closeShown) Publish();
  UpdateKeepAwake();
}

bool WatchController::SaveSettings() {
  if (settings_.Write(CurrentSettings())) return true;
  if (view_) view_->ShowError(ErrorNotice{ErrorNotice::Kind::UnableToWrite, settings_.Location()});
  return false;
}

void WatchController::Quit() {
  // A command that has not started would be stopped as the program ends: it is not started.
  last_.DropOnDone();
  const bool closeShown = last_.ClientCloseState() != ClientClose::None;
  last_.AbandonClose();
  if (closeShown) Publish();
  quitRequested_ = true;
  work_.AbandonAll();
  progress_.Cancel();
  UpdateKeepAwake();
  if (view_) view_->Quit();
}

void WatchController::Tell(MonitorNotice notice) {
  if (!view_) return;
  switch (notice) {
    case MonitorNotice::None:
      return;
    case MonitorNotice::NoTasks:
      return view_->Notify(Notice{Notice::Kind::NoTasks, {}});
    case MonitorNotice::NothingTicked:
      return view_->Notify(Notice{Notice::Kind::NothingTicked, {}});
    case MonitorNotice::MissingAtStart:
      return view_->Notify(Notice{Notice::Kind::MissingAtStart, monitor_.MissingAtStart()});
  }
}

void WatchController::TellRows(std::vector<std::size_t> rows) {
  if (view_ && !rows.empty()) view_->RowsChanged(rows);
}

void WatchController::Publish() {
  UpdateKeepAwake();
  if (view_) view_->ControlsChanged(Controls());
}

void WatchController::PrepareOnDone() noexcept {
  // The last completion's command, should its fates still be out, is not lost to this one's.
  last_.RunOnDone(nullptr);
  if (onDone_ == nullptr) return;
  try {
    // Read now, so that a command typed into the file while watching counts tonight.
    std::wstring command = settings_.Read().onDone;
    if (command.empty()) return;
    std::vector<std::wstring> names;
    for (const TaskRow& row : tasks_.Rows()) {
      if (row.Checked) names.push_back(row.Details.Name.empty() ? row.Caption : row.Details.Name);
    }
    last_.PrepareOnDone(std::move(command), std::move(names), directory_, monitor_.Action());
  } catch (...) {
    // (settings unreadable, no memory) the command is let go; the road goes on
  }
}

void WatchController::UpdateKeepAwake() {
  // While watching, sharing or counting down the computer must not fall asleep; from the moment a
  // sleep is asked for, the lock would stand in its way.
  const bool wanted = !quitRequested_ && (monitor_.SystemRequired() || last_.HoldsAwake());
  if (wanted == keepingAwake_) return;  // one call per change: a failing bus is not asked every second
  keepingAwake_ = wanted;
  keepAwake_.SetHeld(wanted);
}

}  // namespace hx
