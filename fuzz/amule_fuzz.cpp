// libFuzzer target: what aMule hands us, on arbitrary bytes. The first byte chooses the reader:
//   0  an External Connections packet body with plain numbers, then what the client takes from it
//   1  the same with UTF-8 numbers
//   2  a whole exchange: the rest is everything amuled would send, read by the client, and its
//      answer carried into a list's rows
//   3  canceled.met
// A crash, a sanitizer report or a broken promise below fails the run.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "core/canceled_met.h"
#include "core/ec_client.h"
#include "core/ec_codec.h"
#include "core/live_link.h"
#include "core/task_list.h"

namespace {

void Require(bool promise) {
  if (!promise) std::abort();
}

void CheckDownloads(const std::vector<hx::ec::Download>& downloads) {
  for (const hx::ec::Download& d : downloads) {
    Require(d.name.size() <= hx::ec::kMaxTextBytes);
    Require(d.partFileName.size() <= hx::ec::kMaxTextBytes);
  }
}

void Body(std::uint32_t flags, std::span<const std::uint8_t> bytes) {
  const std::optional<hx::ec::Packet> packet = hx::ec::ParseBody(flags, bytes);
  if (!packet) return;
  if (const auto downloads = hx::ec::DownloadsOf(*packet)) CheckDownloads(*downloads);
  (void)hx::ec::SaltOf(*packet);
  Require(hx::ec::MessageOf(*packet).size() <= hx::ec::kMaxTextBytes);
}

// amuled as a stream of bytes that answers whatever is sent.
class Stream final : public hx::ec::Transport {
 public:
  explicit Stream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  hx::ec::IoResult Connect(const std::string&, std::uint16_t, std::chrono::milliseconds) override {
    return hx::ec::IoResult::Ok;
  }
  hx::ec::IoResult Send(std::span<const std::uint8_t>, std::chrono::milliseconds) override {
    return hx::ec::IoResult::Ok;
  }
  hx::ec::IoResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds) override {
    Require(into.size() <= hx::ec::kMaxAnswerBytes);  // no body past the limit is ever read
    if (into.size() > bytes_.size()) return hx::ec::IoResult::Closed;
    std::copy_n(bytes_.begin(), into.size(), into.begin());
    bytes_ = bytes_.subspan(into.size());
    return hx::ec::IoResult::Ok;
  }
  void Close() override {}

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      Body(0x20, rest);
      break;
    case 1:
      Body(0x22, rest);
      break;
    case 2: {
      Stream stream(rest);
      const hx::ec::LinkSettings settings{"127.0.0.1", 4712, "0a96069a45075563f78d6301f726e417"};
      const auto md5 = [](std::span<const std::uint8_t>) { return std::optional<hx::ec::Md5Digest>(hx::ec::Md5Digest{}); };
      const hx::ec::QueueResult result = hx::ec::QueryDownloads(stream, settings, md5);
      if (result.Ok()) CheckDownloads(result.downloads);
      Require(result.serverMessage.size() <= hx::ec::kMaxTextBytes);
      // The rows take only what names their own part-met number; the rest of the list stays as it was.
      hx::TaskList tasks;
      tasks.Replace({{L"001.part", L"/t/001.part"}, {L"002.part", L"/t/002.part"}, {L"notes.part", L"/t/notes.part"}});
      const hx::LiveAnswer answer = hx::AnswerFrom(result);
      Require(answer.status == hx::LinkStatus::Live || answer.downloads.empty());
      for (const std::size_t row : hx::ApplyLive(answer, tasks)) Require(row < 2);
      Require(!tasks[2].Live);
      break;
    }
    default:
      if (const auto hashes = hx::ParseCanceledMet(rest)) {
        Require(hashes->size() <= rest.size() / 16);
      }
      break;
  }
  return 0;
}
