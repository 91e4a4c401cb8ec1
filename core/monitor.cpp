#include "core/monitor.h"

#include <limits>

#include "core/completion_rule.h"
#include "core/error.h"
#include "core/power_action.h"
#include "core/texts.h"

namespace hx {

namespace {

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int32_t>::min();
// Any magnitude above this already overflows once multiplied by 60; stop accumulating there.
constexpr std::int64_t kMagnitudeLimit = (kMaxSeconds + 1) / kSecondsPerMinute + 1;

constexpr int kActivityCycle = 13;  // ">" characters before the status line empties again

constexpr std::size_t kMissingNamesShown = 5;  // names in a start refusal before "…"

}  // namespace

std::optional<std::int32_t> ShareSecondsFromText(std::wstring_view minutesText) {
  std::wstring_view digits = minutesText;
  bool negative = false;
  if (!digits.empty() && (digits.front() == L'+' || digits.front() == L'-')) {
    negative = digits.front() == L'-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;

  std::int64_t magnitude = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    if (magnitude < kMagnitudeLimit) magnitude = magnitude * 10 + (c - L'0');
  }
  const std::int64_t seconds = (negative ? -magnitude : magnitude) * kSecondsPerMinute;
  if (seconds > kMaxSeconds || seconds < kMinSeconds) return std::nullopt;
  return static_cast<std::int32_t>(seconds);
}

std::optional<ShareMinutes> ShareMinutesFromText(std::wstring_view minutesText) {
  const std::optional<std::int32_t> seconds = ShareSecondsFromText(minutesText);
  if (!seconds) return std::nullopt;
  return ShareMinutes{std::wstring(minutesText), *seconds};
}

namespace {

// Walks the ticked rows as a monitor tick does and tells, for each, what the rules make of it.
template <typename OnRow>
void JudgeTickedRows(const TaskList& tasks, FileProbe& probe, PathStyle paths, OnRow onRow) {
  RoundProbes probes(probe, paths);
  for (const TaskRow& row : tasks.Rows()) {
    if (!row.Checked) continue;
    onRow(row, JudgeRow(row, probes));
  }
}

}  // namespace

bool AllTasksGone(const TaskList& tasks, FileProbe& probe, PathStyle paths) {
  bool allGone = true;
  JudgeTickedRows(tasks, probe, paths, [&](const TaskRow&, RowEvidence evidence) {
    if (evidence != RowEvidence::Gone) allGone = false;
  });
  return allGone;
}

std::vector<std::wstring> TickedRowsGone(const TaskList& tasks, FileProbe& probe, PathStyle paths) {
  std::vector<std::wstring> captions;
  JudgeTickedRows(tasks, probe, paths, [&](const TaskRow& row, RowEvidence evidence) {
    if (evidence == RowEvidence::Gone) captions.push_back(row.Caption);
  });
  return captions;
}

std::vector<RowEvidence> TickedRowsEvidence(const TaskList& tasks, FileProbe& probe, PathStyle paths) {
  std::vector<RowEvidence> rows;
  rows.reserve(tasks.CheckedCount());
  JudgeTickedRows(tasks, probe, paths, [&](const TaskRow&, RowEvidence evidence) { rows.push_back(evidence); });
  return rows;
}

std::wstring MissingNamesText(const std::vector<std::wstring>& captions) {
  std::wstring names;
  for (std::size_t i = 0; i < captions.size() && i < kMissingNamesShown; ++i) {
    if (i > 0) names += L'\n';
    names += captions[i];
  }
  if (captions.size() > kMissingNamesShown) {
    names += L'\n';
    names += text::kMissingAtStartMore;
  }
  return names;
}

std::wstring MissingAtStartText(const std::vector<std::wstring>& captions) {
  return FillText(text::kMissingAtStart, {MissingNamesText(captions)});
}

std::wstring CompletedBalloonText(std::wstring_view minutesText, PowerAction action) {
  return FillText(TextsFor(action).completedBalloon, {minutesText});
}

std::wstring SharingStatusText(std::wstring_view minutesText, PowerAction action) {
  return FillText(TextsFor(action).sharingStatus, {minutesText});
}

std::wstring StatusText(const StatusLine& status) {
  std::wstring text = status.sharingMinutes ? SharingStatusText(*status.sharingMinutes, status.action) : std::wstring();
  if (status.storageLost) text += text::kStorageLost;
  text.append(static_cast<std::size_t>(status.activity > 0 ? status.activity : 0), L'>');
  return text;
}

MonitorState Monitor::State() const noexcept {
  if (watchTimer_) return MonitorState::Watching;
  if (shareTimer_) return MonitorState::Sharing;
  return MonitorState::Idle;
}

MonitorView Monitor::View() const noexcept {
  MonitorView view;
  view.watchTimerOn = watchTimer_;
  view.shareTimerOn = shareTimer_;
  view.stopCaption = stopCaption_;
  view.inputsEnabled = !stopCaption_;
  return view;
}

Monitor::StartStopStep Monitor::BeginStartStop(std::wstring_view minutesText, const TaskList& tasks) {
  const std::optional<ShareMinutes> minutes = ShareMinutesFromText(minutesText);
  if (!minutes) {
    StartStopStep step;
    step.error = NotAnIntegerText(minutesText);  // nothing changes
    return step;
  }
  return BeginStartStop(*minutes, tasks);
}

Monitor::StartStopStep Monitor::BeginStartStop(const ShareMinutes& minutes, const TaskList& tasks) {
  minutes_ = minutes;
  return StartOrStop(tasks);
}

Monitor::StartStopStep Monitor::StartOrStop(const TaskList& tasks) {
  StartStopStep step;
  shareSecondsLeft_ = minutes_.seconds;
  roundOut_ = RoundKind::None;
  shareTimer_ = false;
  status_.storageLost = false;  // said of a watch, which ends or is not yet started
  if (tasks.Empty()) {
    step.notice = MonitorNotice::NoTasks;
  } else if (tasks.CheckedCount() == 0) {
    step.notice = MonitorNotice::NothingTicked;
  } else if (!stopCaption_) {
    roundOut_ = RoundKind::StartCheck;
    step.startCheck = MakeProbeRound(tasks, true);
  } else {
    watchTimer_ = false;
    stopCaption_ = false;
  }
  return step;
}

MonitorNotice Monitor::FinishStart(const TaskList& tasks, const RoundVerdict& verdict) {
  if (roundOut_ != RoundKind::StartCheck) return MonitorNotice::None;
  roundOut_ = RoundKind::None;
  if (stopCaption_) return MonitorNotice::None;
  if (!verdict.complete) return MonitorNotice::None;  // nothing known: no start
  // The rows cannot change while the check is out; should they have, the same refusals hold.
  if (tasks.Empty()) return MonitorNotice::NoTasks;
  if (tasks.CheckedCount() == 0) return MonitorNotice::NothingTicked;
  missingAtStart_ = verdict.gone;
  if (!missingAtStart_.empty()) return MonitorNotice::MissingAtStart;
  watchTimer_ = true;
  stopCaption_ = true;
  return MonitorNotice::None;
}

Monitor::StartStopStep Monitor::StartStop(std::wstring_view minutesText, const TaskList& tasks, FileProbe& probe) {
  const std::optional<ShareMinutes> minutes = ShareMinutesFromText(minutesText);
  if (!minutes) return BeginStartStop(minutesText, tasks);  // the error; nothing changes
  return StartStop(*minutes, tasks, probe);
}

Monitor::StartStopStep Monitor::StartStop(const ShareMinutes& minutes, const TaskList& tasks, FileProbe& probe) {
  StartStopStep step = BeginStartStop(minutes, tasks);
  if (step.startCheck) {
    const ProbeRound round = std::move(*step.startCheck);
    step.startCheck.reset();
    step.notice = FinishStart(tasks, RunProbeRound(round, probe));
  }
  return step;
}

Monitor::WatchTickStep Monitor::BeginWatchTick(const TaskList& tasks) {
  WatchTickStep step;
  // A tick that arrives after the watch timer went off (a message already on its way) decides
  // nothing: only a running watch may start the sharing countdown. Nor does a tick while the
  // previous one's probes are still out: it waits for them rather than doubling them.
  if (!watchTimer_ || roundOut_ != RoundKind::None) return step;

  if (tasks.Empty()) {
    step.notice = StartOrStop(tasks).notice;
    AdvanceActivity();
    return step;
  }
  roundOut_ = RoundKind::Tick;
  step.round = MakeProbeRound(tasks, false);
  return step;
}

Monitor::WatchTickResult Monitor::FinishWatchTick(const TaskList& tasks, const RoundVerdict& verdict) {
  WatchTickResult result;
  if (roundOut_ != RoundKind::Tick) return result;
  roundOut_ = RoundKind::None;
  if (!watchTimer_) return result;

  // Rows cannot vanish while watching; an empty list never counts as finished downloads here, nor
  // does a round that was cut short.
  if (!tasks.Empty() && verdict.complete && verdict.allGone) {
    shareTimer_ = true;
    result.completed = true;
    status_ = StatusLine{minutes_.text, action_, 0};
    watchTimer_ = false;
  } else if (verdict.complete) {
    status_.storageLost = verdict.storageLost;  // a round cut short leaves the line as it was
  }
  AdvanceActivity();
  return result;
}

Monitor::WatchTickResult Monitor::WatchTick(const TaskList& tasks, FileProbe& probe) {
  const WatchTickStep step = BeginWatchTick(tasks);
  if (!step.round) {
    WatchTickResult result;
    result.notice = step.notice;
    return result;
  }
  return FinishWatchTick(tasks, RunProbeRound(*step.round, probe));
}

Monitor::ShareTickResult Monitor::ShareTick(const TaskList& tasks) {
  ShareTickResult result;
  if (!shareTimer_) return result;  // a late tick after the countdown was stopped

  status_ = StatusLine{minutes_.text, action_, 0};
  if (shareSecondsLeft_ == 0) {
    status_ = StatusLine{};
    result.notice = StartOrStop(tasks).notice;  // the caption reads "停止监控": a stop
    result.showWarning = true;
    shareTimer_ = false;
  } else if (shareSecondsLeft_ > std::numeric_limits<std::int32_t>::min()) {
    // Negative minutes never reach 0: sharing goes on until the user stops it.
    --shareSecondsLeft_;
  }
  return result;
}

bool Monitor::SetAction(PowerAction action) noexcept {
  if (!View().inputsEnabled) return false;  // the choice is enabled exactly when the other inputs are
  action_ = action;
  return true;
}

void Monitor::AdvanceActivity() {
  if (!status_.sharingMinutes && status_.activity == kActivityCycle) {
    status_.activity = 0;
  } else {
    ++status_.activity;
  }
}

}  // namespace hx
