#include "core/monitor.h"

#include <exception>
#include <limits>
#include <map>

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

constexpr std::size_t kActivityCycle = 13;  // ">" characters before the status line empties again

}  // namespace

std::int32_t ShareSecondsFromText(std::wstring_view minutesText) {
  std::wstring_view digits = minutesText;
  bool negative = false;
  if (!digits.empty() && (digits.front() == L'+' || digits.front() == L'-')) {
    negative = digits.front() == L'-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) throw NotAnIntegerError(minutesText);

  std::int64_t magnitude = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') throw NotAnIntegerError(minutesText);
    if (magnitude < kMagnitudeLimit) magnitude = magnitude * 10 + (c - L'0');
  }
  const std::int64_t seconds = (negative ? -magnitude : magnitude) * kSecondsPerMinute;
  if (seconds > kMaxSeconds || seconds < kMinSeconds) throw NotAnIntegerError(minutesText);
  return static_cast<std::int32_t>(seconds);
}

bool AllTasksGone(const TaskList& tasks, FileProbe& probe) {
  // Whether each directory probed during this call can be reached; nothing is kept between calls.
  std::map<std::wstring, bool> reachable;
  const auto directoryReachable = [&](const std::wstring& dir) {
    if (dir.empty()) return true;  // the current directory
    const auto known = reachable.find(dir);
    if (known != reachable.end()) return known->second;
    const bool ok = probe.Probe(dir) == ProbeResult::Directory;
    reachable.emplace(dir, ok);
    return ok;
  };

  bool allGone = true;
  for (const TaskRow& row : tasks.Rows()) {
    if (!row.Checked) continue;
    switch (probe.Probe(row.FullPath)) {
      case ProbeResult::File:
        allGone = false;
        break;
      case ProbeResult::Directory:
        break;  // not a download file any more
      case ProbeResult::NotFound:
        // Gone only when its directory is still there: an unplugged drive or a lost share must not
        // look like finished downloads.
        if (!directoryReachable(DirectoryPart(row.FullPath))) allGone = false;
        break;
      case ProbeResult::Unreachable:
        allGone = false;
        break;
    }
  }
  return allGone;
}

std::wstring CompletedBalloonText(std::wstring_view minutesText, PowerAction action) {
  std::wstring text = text::kCompletedBalloonBefore;
  text += minutesText;
  text += TextsFor(action).sharingAfter;
  return text;
}

std::wstring SharingStatusText(std::wstring_view minutesText, PowerAction action) {
  std::wstring text = text::kSharingStatusBefore;
  text += minutesText;
  text += TextsFor(action).sharingAfter;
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
  view.startStopCaption = stopCaption_ ? text::kStopWatching : text::kStartWatching;
  view.inputsEnabled = !stopCaption_;
  view.status = &status_;
  return view;
}

Notice Monitor::StartStop(std::wstring_view minutesText, const TaskList& tasks) {
  shareSecondsLeft_ = ShareSecondsFromText(minutesText);  // throws before anything changes
  shareTimer_ = false;
  if (tasks.Empty()) return Notice::NoTasks;
  if (tasks.CheckedCount() == 0) return Notice::NothingTicked;
  if (!stopCaption_) {
    watchTimer_ = true;
    stopCaption_ = true;
  } else {
    watchTimer_ = false;
    stopCaption_ = false;
  }
  return Notice::None;
}

Monitor::WatchTickResult Monitor::WatchTick(std::wstring_view minutesText, const TaskList& tasks,
                                            FileProbe& probe) {
  WatchTickResult result;
  // A tick that arrives after the watch timer went off (a message already on its way) decides
  // nothing: only a running watch may start the sharing countdown.
  if (!watchTimer_) return result;

  try {
    if (tasks.Empty()) {
      result.notice = StartStop(minutesText, tasks);
    } else if (AllTasksGone(tasks, probe)) {
      shareTimer_ = true;
      result.completed = true;
      result.balloonTitle = text::kBalloonTitle;
      result.balloonText = CompletedBalloonText(minutesText, action_);
      status_ = SharingStatusText(minutesText, action_);
      watchTimer_ = false;
    }
  } catch (...) {
    AdvanceActivity();
    throw;
  }
  AdvanceActivity();
  return result;
}

Monitor::ShareTickResult Monitor::ShareTick(std::wstring_view minutesText, const TaskList& tasks) {
  ShareTickResult result;
  if (!shareTimer_) return result;  // a late tick after the countdown was stopped

  status_ = SharingStatusText(minutesText, action_);
  if (shareSecondsLeft_ == 0) {
    result.showWarning = true;
    status_.clear();
    result.notice = StartStop(minutesText, tasks);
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
  if (status_.size() == kActivityCycle && status_.find_first_not_of(L'>') == std::wstring::npos) {
    status_.clear();
  } else {
    status_ += L'>';
  }
}

}  // namespace hx
