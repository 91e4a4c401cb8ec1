/*
 * Asks aMule once for its downloads and lays the answer over the task list. EcLiveLink::Query runs
 * the exchange and AnswerFrom reduces its result to a LiveAnswer; neither touches a TaskList.
 * ApplyLive then writes the answer into the rows, joining the two sides by the part-met number
 * that PartMetNumberOf reads from each caption. Failures travel as a status with no downloads, so
 * the same ApplyLive call also clears old details.
 */
#include "core/live_link.h"

#include <exception>
#include <limits>
#include <map>
#include <utility>

namespace hx {

TaskState StateOf(std::optional<std::uint8_t> status, std::optional<bool> stopped) noexcept {
  // aMule says Paused for a stopped download too; its stopped tag tells them apart.
  if (stopped.value_or(false)) return TaskState::Stopped;
  if (!status) return TaskState::Unknown;
  // The status is a raw byte from the exchange; a value that matches no case falls out of the
  // switch and ends as Unknown.
  switch (static_cast<ec::FileStatus>(*status)) {
    case ec::FileStatus::Ready:
    case ec::FileStatus::Empty:
    case ec::FileStatus::Allocating:
      return TaskState::Downloading;
    case ec::FileStatus::Paused:
    case ec::FileStatus::Insufficient:  // paused by aMule itself for lack of disk space
      return TaskState::Paused;
    case ec::FileStatus::WaitingForHash:
    case ec::FileStatus::Hashing:
    case ec::FileStatus::Completing:
      return TaskState::Checking;
    case ec::FileStatus::Complete:
      return TaskState::Finished;
    case ec::FileStatus::Error:
    case ec::FileStatus::Unknown:
      break;
  }
  return TaskState::Unknown;
}

LiveAnswer AnswerFrom(const ec::QueueResult& result) {
  LiveAnswer answer;
  // Only None goes on to the downloads; each failure returns at once, which leaves the download
  // list empty for every status but Live.
  switch (result.failure) {
    case ec::Failure::None:
      answer.status = LinkStatus::Live;
      break;
    case ec::Failure::Refused:
    case ec::Failure::TimedOut:
    case ec::Failure::NetworkError:
      answer.status = LinkStatus::NoAnswer;
      return answer;
    case ec::Failure::WrongPassword:
      answer.status = LinkStatus::WrongPassword;
      return answer;
    case ec::Failure::BadSettings:
    case ec::Failure::Denied:
    case ec::Failure::ProtocolError:
    case ec::Failure::SystemError:
      answer.status = LinkStatus::Failed;
      return answer;
  }
  answer.downloads.reserve(result.downloads.size());
  for (const ec::Download& download : result.downloads) {
    if (!download.partMetNumber) continue;  // a download without its file is none of the list's rows
    LiveDownload live{*download.partMetNumber, {StateOf(download.status, download.stopped), download.speed, {}}};
    // A time left needs all of these: a speed above zero keeps the division valid, done no larger
    // than size keeps the unsigned subtraction from wrapping, and a paused, stopped or checking
    // download gets no estimate even if it reports a speed.
    if (download.speed && *download.speed > 0 && download.size && download.doneBytes &&
        *download.doneBytes <= *download.size && live.details.State == TaskState::Downloading) {
      const std::uint64_t missing = *download.size - *download.doneBytes;
      // Rounds up: 1001 bytes missing at a speed of 500 give 3 seconds, and nothing missing gives
      // 0. Adding the remainder's second afterwards avoids the overflow that adding to `missing`
      // first could cause.
      live.details.SecondsLeft = missing / *download.speed + (missing % *download.speed != 0 ? 1 : 0);
    }
    answer.downloads.push_back(live);
  }
  return answer;
}

std::optional<std::uint32_t> PartMetNumberOf(std::wstring_view caption) {
  constexpr std::wstring_view kSuffix = L".part";
  // A caption of just ".part" is refused here too, so the digit loop below has at least one
  // character to read.
  if (caption.size() <= kSuffix.size()) return std::nullopt;
  const std::wstring_view suffix = caption.substr(caption.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    const wchar_t c = suffix[i] >= L'A' && suffix[i] <= L'Z' ? static_cast<wchar_t>(suffix[i] - L'A' + L'a') : suffix[i];
    if (c != kSuffix[i]) return std::nullopt;
  }
  std::uint64_t number = 0;
  for (const wchar_t c : caption.substr(0, caption.size() - kSuffix.size())) {
    if (c < L'0' || c > L'9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - L'0');
    // Checked after each digit, so the 64-bit number never grows far enough to overflow, however
    // long the caption. 4294967295 passes and 4294967296 does not; leading zeros add nothing, so
    // "007.part" gives 7.
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

std::vector<std::size_t> ApplyLive(const LiveAnswer& answer, TaskList& tasks) {
  // An empty value marks a number listed more than once. The entry stays in the map, so a third
  // download with that number cannot bring details back.
  std::map<std::uint32_t, std::optional<LiveDetails>> byNumber;
  if (answer.status == LinkStatus::Live) {
    for (const LiveDownload& download : answer.downloads) {
      const auto [place, added] = byNumber.try_emplace(download.partMetNumber, download.details);
      if (!added) place->second.reset();  // two downloads claim one file: believe neither
    }
  }
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < tasks.Size(); ++i) {
    // Starts empty for each row: a name without a number, a number not in the map and any status
    // but Live all end in clearing the row.
    std::optional<LiveDetails> live;
    if (const std::optional<std::uint32_t> number = PartMetNumberOf(tasks[i].Caption)) {
      if (const auto found = byNumber.find(*number); found != byNumber.end()) live = found->second;
    }
    // Rows whose details are equal, or empty on both sides, are neither written nor reported as
    // changed.
    if (live == tasks[i].Live) continue;
    tasks.SetLive(i, live);
    changed.push_back(i);
  }
  return changed;
}

LiveAnswer EcLiveLink::Query() {
  try {
    // Settings come before the transport, so without a link no transport is made. An empty
    // `settings_` function counts as no link; calling it would throw and be reported as Failed
    // instead.
    const std::optional<ec::LinkSettings> settings = settings_ ? settings_() : std::nullopt;
    if (!settings) return {};
    const std::unique_ptr<ec::Transport> transport = transport_ ? transport_() : nullptr;
    if (!transport) return {LinkStatus::Failed, {}};
    return AnswerFrom(ec::QueryDownloads(*transport, *settings, md5_, budget_));
  } catch (const std::exception&) {
    return {LinkStatus::Failed, {}};  // (no memory, no socket) the list goes on from the files
  }
}

}  // namespace hx
