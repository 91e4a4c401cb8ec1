// The live link to the download client: what aMule says, over its External Connections, each
// download is doing. It informs the list and never decides: the ticks still look only at the files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ec_client.h"
#include "core/task_list.h"

namespace hx {

// How often the list asks while the window is shown.
inline constexpr std::chrono::milliseconds kLinkInterval{4000};
// How long one question may take, connecting and logging in included.
inline constexpr std::chrono::milliseconds kLinkExchangeTime{2000};

// What the link came to, for one quiet line beside the status.
enum class LinkStatus {
  None,           // no link: the client's External Connections are off, or no client configuration
  Live,           // the client answered
  NoAnswer,       // nothing listens, or no answer in time (the client is not running)
  WrongPassword,  // the client turned the password down
  Failed,         // any other failure: a malformed or hostile answer, a refused login, no MD5
};

// One download as the client sees it, by the number of its "NNN.part.met".
struct LiveDownload {
  std::uint32_t partMetNumber = 0;
  LiveDetails details;
};

struct LiveAnswer {
  LinkStatus status = LinkStatus::None;
  std::vector<LiveDownload> downloads;  // only when Live
};

// Asks the client once. Runs off the window's thread and may block for a short, bounded time.
class LiveLink {
 public:
  virtual ~LiveLink() = default;
  virtual LiveAnswer Query() = 0;
};

// The state a download shows from aMule's word: its PS_ status and whether it is stopped.
TaskState StateOf(std::optional<std::uint8_t> status, std::optional<bool> stopped) noexcept;

// The answer an exchange gives: every download with a part-met number, its state, speed and time
// left (the bytes still missing at the present speed; none without a speed, or with sizes that do
// not add up).
LiveAnswer AnswerFrom(const ec::QueueResult& result);

// The N of a row's "NNN.part" (any number of digits, at most a uint32; case of ".part" ignored);
// nullopt for any other name.
std::optional<std::uint32_t> PartMetNumberOf(std::wstring_view caption);

// Carries an answer into the rows; the places of those whose live details changed. Live: a row
// whose number the client lists takes its details, every other row loses what it had (the client no
// longer holds it). Any other status: every row loses its live details and shows its files' word.
// A number listed twice is taken as no word at all for it.
std::vector<std::size_t> ApplyLive(const LiveAnswer& answer, TaskList& tasks);

// The link over aMule's External Connections. `settings` is asked before each question (off the
// window's thread), so a change in amule.conf counts without a restart; nullopt: no link.
class EcLiveLink final : public LiveLink {
 public:
  using SettingsSource = std::function<std::optional<ec::LinkSettings>()>;
  using TransportMaker = std::function<std::unique_ptr<ec::Transport>()>;
  EcLiveLink(SettingsSource settings, TransportMaker transport, ec::Md5Function md5,
             std::chrono::milliseconds budget = kLinkExchangeTime)
      : settings_(std::move(settings)), transport_(std::move(transport)), md5_(std::move(md5)), budget_(budget) {}
  LiveAnswer Query() override;

 private:
  SettingsSource settings_;
  TransportMaker transport_;
  ec::Md5Function md5_;
  std::chrono::milliseconds budget_;
};

}  // namespace hx
