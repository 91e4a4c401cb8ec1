/*
 * Turns what the controller reports (notices, questions, states, estimates, counts) into the text
 * a view shows. No function here keeps anything between calls. Sentences with values go through
 * Filled, which translates the pattern first and inserts the values afterwards, so user text never
 * reaches the translator as part of a pattern. The longer texts are put together from the shorter
 * ones: StatusLineWords joins the folder, deadline, estimate and status words, CompletedWords adds
 * OutcomeWords, and TrayTipWords reuses EstimateWords. Several functions return empty text for
 * "nothing to say", and the joining code relies on that to leave out separators.
 */
#include "core/wording.h"

#include "core/error.h"
#include "core/monitor.h"
#include "core/part_met.h"
#include "core/texts.h"

namespace hx {
namespace {

// The pattern in the user's language, its "%1" … "%9" filled in with the values as they are.
std::wstring Filled(const Translate& translate, const wchar_t* pattern, std::initializer_list<std::wstring_view> values) {
  // The values are views, often of temporaries made in the caller's argument list. Those live
  // until the caller's whole expression ends, so they outlast this call, and the result is a
  // string of its own.
  return FillText(translate(pattern), values);
}

}  // namespace

// Picks one sentence per kind. Kinds that depend on the power action take their pattern from
// TextsFor, so each action can word its own fallback and failure.
std::wstring NoticeText(const Notice& notice, const Translate& translate) {
  switch (notice.kind) {
    case Notice::Kind::FirstUse: return translate(text::kFirstUse);
    case Notice::Kind::NoTasks: return translate(text::kNoTasks);
    case Notice::Kind::NothingTicked: return translate(text::kNothingTicked);
    case Notice::Kind::MissingAtStart:
      // The names are the user's files: never translated, whatever they say.
      return Filled(translate, text::kMissingAtStart, {MissingNamesText(notice.names)});
    case Notice::Kind::ActionFallsBack:
      // Two translations meet here: the reason is program text, so it is translated by itself
      // before it goes into the translated pattern, unlike file names and settings values.
      return Filled(translate, TextsFor(notice.action).fallback, {translate(ReasonText(notice.reason))});
    case Notice::Kind::ActionFailed: return translate(TextsFor(notice.action).failed);
    // The rejected value travels as the first entry of `names`. An empty list gives an empty view
    // instead of reading an element that does not exist; the three settings cases below do the
    // same.
    case Notice::Kind::BadLatest:
      // The value is the user's: never translated.
      return Filled(translate, text::kBadLatest, {notice.names.empty() ? std::wstring_view() : notice.names[0]});
    case Notice::Kind::BadCloseClient:
      return Filled(translate, text::kBadCloseClient, {notice.names.empty() ? std::wstring_view() : notice.names[0]});
    case Notice::Kind::BadCloseClientSeconds:
      return Filled(translate, text::kBadCloseClientSeconds, {notice.names.empty() ? std::wstring_view() : notice.names[0]});
    case Notice::Kind::BadAllTempDirs:
      return Filled(translate, text::kBadAllTempDirs, {notice.names.empty() ? std::wstring_view() : notice.names[0]});
    case Notice::Kind::StartsWithPaused:
      // Only a front end without a window is told this; the watcher's sentence says it. The names
      // are the user's files: never translated.
      return Filled(translate, text::watch::kStartsWithPaused, {MissingNamesText(notice.names)});
  }
  // Reached only by a value outside the cases. The switch has no default, so a compiler that warns
  // about unhandled enumerators can point at a kind added later.
  return {};
}

// Takes no translator: the offending value is joined to the fixed words first, and
// ErrorDisplayText then works on the whole sentence.
std::wstring ErrorText(const ErrorNotice& error) {
  switch (error.kind) {
    case ErrorNotice::Kind::NotAnInteger: return ErrorDisplayText(NotAnIntegerText(error.value));
    case ErrorNotice::Kind::UnableToWrite: return ErrorDisplayText(text::kUnableToWrite + error.value);
  }
  return {};
}

QuestionWords QuestionText(Question question, const Translate& translate) {
  switch (question) {
    case Question::ExitWhileWatching: return {translate(text::kExitQuestion), translate(text::kExitQuestionCaption)};
    case Question::ExitWithoutSaving: return {translate(text::kExitWithoutSaving), translate(text::kExitQuestionCaption)};
    // The wording without row names; StartWithPausedWords makes the one that lists them.
    case Question::StartWithPaused: return {translate(text::kStartWithPausedPlain), translate(text::kStartWatching)};
  }
  // A value outside the cases still gets a usable question, the one about exiting while watching,
  // rather than an empty box.
  return {translate(text::kExitQuestion), translate(text::kExitQuestionCaption)};
}

// Joins the names before filling, so the pattern has a single place for the whole block: "a" and
// "b" become two lines in one value.
std::wstring StartWithPausedWords(const std::vector<std::wstring>& names, bool more, const Translate& translate) {
  std::wstring lines;
  for (const std::wstring& name : names) {
    if (!lines.empty()) lines += L'\n';
    lines += name;
  }
  // The marker for further rows gets a line of its own and is not passed through `translate`.
  if (more) lines += std::wstring(L"\n") + text::kMissingAtStartMore;
  return Filled(translate, text::kStartWithPaused, {lines});
}

// Hands back the source text itself, so nothing is allocated. Unknown and unlisted values end at
// the empty literal, not at a null pointer, so the result can go straight to a translator.
const wchar_t* StateText(TaskState state) noexcept {
  switch (state) {
    case TaskState::Unknown: break;
    case TaskState::Downloading: return text::kStateDownloading;
    case TaskState::Paused: return text::kStatePaused;
    case TaskState::Stopped: return text::kStateStopped;
    case TaskState::Checking: return text::kStateChecking;
    case TaskState::Finished: return text::kStateFinished;
    case TaskState::Cancelled: return text::kStateCancelled;
    case TaskState::Vanished: return text::kStateVanished;
  }
  return L"";
}

const wchar_t* LinkText(LinkStatus status) noexcept {
  switch (status) {
    case LinkStatus::None: break;
    case LinkStatus::Live: return text::kLinkLive;
    case LinkStatus::NoAnswer: return text::kLinkNoAnswer;
    case LinkStatus::WrongPassword: return text::kLinkWrongPassword;
    case LinkStatus::Failed: return text::kLinkFailed;
  }
  return L"";
}

// Hours appear only when there are some, and they are not wrapped into days: 3909 seconds give 1
// hour, 5 minutes and 9 seconds, "1:05:09", while 900000 give "250:00:00".
std::wstring DurationText(std::uint64_t seconds) {
  const std::uint64_t hours = seconds / 3600;
  const auto two = [](std::uint64_t n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); };
  const std::wstring minutesSeconds = two(seconds / 60 % 60) + L":" + two(seconds % 60);
  if (hours > 0) return std::to_wstring(hours) + L":" + minutesSeconds;
  // Without hours the leading minutes are not padded: 7 seconds give "0:07", not "00:07".
  return std::to_wstring(seconds / 60 % 60) + L":" + two(seconds % 60);
}

// Speed and time left are tested separately for being present, not for being non-zero, so 0
// seconds left still shows as "0:00". The two spaces are added only when a speed stands before
// them.
std::wstring LiveTipWords(const LiveDetails& live, const Translate& translate) {
  std::wstring line;
  if (live.Speed) line = Filled(translate, text::kTipSpeed, {SizeText(*live.Speed)});
  if (live.SecondsLeft) {
    if (!line.empty()) line += L"  ";
    line += Filled(translate, text::kTipTimeLeft, {DurationText(*live.SecondsLeft)});
  }
  return line;
}

std::wstring StatusWords(const StatusLine& status, const Translate& translate) {
  std::wstring text = status.sharingMinutes
                          ? Filled(translate, TextsFor(status.action).sharingStatus, {*status.sharingMinutes})
                          : std::wstring();
  // The local `text` does not get in the way of `text::`, because a name before `::` is looked up
  // only among namespaces, types and templates.
  if (status.storageLost) text += translate(text::kStorageLost);
  // A negative count must not reach the cast, where it would turn into an enormous length. An
  // activity of 3 appends ">>>", and 0 or less appends nothing.
  text.append(static_cast<std::size_t>(status.activity > 0 ? status.activity : 0), L'>');
  return text;
}

std::wstring UnreadableFoldersWords(const std::vector<std::wstring>& folders, const Translate& translate) {
  if (folders.empty()) return {};
  // The folders are the user's: never translated.
  std::wstring list;
  for (const std::wstring& folder : folders) {
    // The separator is translated too, since languages differ in how they punctuate a list.
    if (!list.empty()) list += translate(text::kFoldersSeparator);
    list += folder;
  }
  return Filled(translate, text::kUnreadableFolders, {list});
}

std::wstring AllTempDirsWords(std::size_t others, const Translate& translate) {
  return Filled(translate, text::kAllTempDirsCheck, {std::to_wstring(others)});
}

std::wstring CompletedWords(const std::wstring& minutes, PowerAction action,
                            const std::optional<CompletionOutcome>& outcome, const Translate& translate) {
  std::wstring text = Filled(translate, TextsFor(action).completedBalloon, {minutes});
  if (outcome) {
    const std::wstring line = OutcomeWords(*outcome, translate);
    // An outcome whose counts are all zero words to nothing, and the balloon then stays on one
    // line instead of ending in an empty second one.
    if (!line.empty()) text += L"\n" + line;
  }
  return text;
}

// The first count shown uses the full pattern and later ones the `more` pattern. With 0 finished,
// 2 cancelled and 1 vanished, cancelled takes `first` and vanished takes `more`. Finished heads
// the table, so it can never follow another part, and both its patterns are the same.
std::wstring OutcomeWords(const CompletionOutcome& outcome, const Translate& translate) {
  const struct {
    std::size_t count;
    const wchar_t* first;
    const wchar_t* more;
  } parts[] = {{outcome.finished, text::kOutcomeFinished, text::kOutcomeFinished},
               {outcome.cancelled, text::kOutcomeCancelled, text::kOutcomeMoreCancelled},
               {outcome.vanished, text::kOutcomeVanished, text::kOutcomeMoreVanished}};
  std::wstring line;
  for (const auto& part : parts) {
    if (part.count == 0) continue;
    if (!line.empty()) line += translate(text::kOutcomeSeparator);
    // `line` is still empty here exactly when no part has been written, because the separator
    // above is added only to a line that already has text.
    line += Filled(translate, line.empty() ? part.first : part.more, {std::to_wstring(part.count)});
  }
  return line;
}

std::wstring DeadlineWords(const DeadlineShown& deadline, const Translate& translate) {
  return Filled(translate, deadline.tomorrow ? text::kLatestTomorrow : text::kLatestToday, {ClockTimeText(deadline.time)});
}

namespace {

// The day offset chooses the pattern: 1 gives the tomorrow wording, 3 passes both the time and "3"
// to the later wording, and 0 or a negative offset gives the bare time.
std::wstring EstimateTime(const LocalReading& at, const Translate& translate) {
  const std::wstring time = ClockTimeText(at.time);
  if (at.days == 1) return Filled(translate, text::kEstimateTimeTomorrow, {time});
  if (at.days > 1) return Filled(translate, text::kEstimateTimeLater, {time, std::to_wstring(at.days)});
  return time;  // today (or a clock set back since)
}

}  // namespace

// While sharing, only the action's time is needed, and a finish time is ignored. While watching,
// both times must be known; if either is missing the whole estimate reads as unknown rather than
// half a sentence.
std::wstring EstimateWords(const EstimateShown& estimate, bool sharing, PowerAction action, const Translate& translate) {
  const ActionTexts& texts = TextsFor(action);
  if (sharing && estimate.action) return Filled(translate, texts.estimateSharing, {EstimateTime(*estimate.action, translate)});
  if (!sharing && estimate.finish && estimate.action) {
    return Filled(translate, texts.estimate,
                  {EstimateTime(*estimate.finish, translate), EstimateTime(*estimate.action, translate)});
  }
  return translate(text::kEstimateUnknown);
}

std::wstring StatusLineWords(const ControlsState& controls, const Translate& translate) {
  std::wstring line;
  // Skips empty parts, so a missing one leaves no stray gap at the start, middle or end of the
  // line.
  const auto add = [&line](const std::wstring& part) {
    if (part.empty()) return;
    if (!line.empty()) line += L"  ";
    line += part;
  };
  // A folder that could not be read comes first: its downloads are missing from the list.
  add(UnreadableFoldersWords(controls.unreadableFolders, translate));
  // The deadline next: it stays put while the activity indicator after the status moves on.
  if (controls.deadline) add(DeadlineWords(*controls.deadline, translate));
  // While sharing the status itself says when the action comes.
  if (controls.estimate && controls.state == MonitorState::Watching) {
    add(EstimateWords(*controls.estimate, false, controls.action, translate));
  }
  add(StatusWords(controls.status, translate));
  return line;
}

// Unlike the status line, the tip also gives the estimate while sharing, so the state decides
// which of the two wordings EstimateWords uses. When idle, the title stands alone.
std::wstring TrayTipWords(const ControlsState& controls, const Translate& translate) {
  std::wstring tip = translate(text::kAppTitle);
  if (controls.estimate && controls.state != MonitorState::Idle) {
    tip += L"  " + EstimateWords(*controls.estimate, controls.state == MonitorState::Sharing, controls.action, translate);
  }
  return tip;
}

std::wstring DeadlineWarningWords(std::optional<std::size_t> unfinished, const Translate& translate) {
  if (!unfinished || *unfinished == 0) return {};
  return Filled(translate, text::kDeadlineWarning, {std::to_wstring(*unfinished)});
}

// Only None is silent; every other listed result gets its own sentence, the failed closes
// included, so the user can tell them apart.
std::wstring ClientCloseWords(ClientClose close, const Translate& translate) {
  switch (close) {
    case ClientClose::None:
      return {};
    case ClientClose::Closing:
      return translate(text::kClosingClient);
    case ClientClose::Closed:
      return translate(text::kClientClosed);
    case ClientClose::NoClient:
      return translate(text::kNoClientToClose);
    case ClientClose::NotAsked:
      return translate(text::kClientCloseNotAsked);
    case ClientClose::NotClosedInTime:
      return translate(text::kClientNotClosedInTime);
    case ClientClose::Refused:
      return translate(text::kClientRefusedClose);
    case ClientClose::Denied:
      return translate(text::kClientCloseDenied);
  }
  return {};
}

// Lines follow the order of kPowerActions. Each uses the action's own pattern, filled with the
// translated reason, and the line break goes in only between entries.
std::wstring ChoiceTooltipWords(const PowerAvailability& availability, const Translate& translate) {
  std::wstring tooltip;
  for (const PowerAction action : kPowerActions) {
    const Unavailable why = availability.Of(action);
    if (why == Unavailable::No) continue;
    if (!tooltip.empty()) tooltip += L"\n";
    tooltip += Filled(translate, TextsFor(action).unavailable, {translate(ReasonText(why))});
  }
  return tooltip;
}

}  // namespace hx
