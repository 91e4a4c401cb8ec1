// The live link: aMule's word for each download read into the rows (state, speed, time left), and
// what a failing or hostile link leaves behind (the files' word, nothing else).
#include "core/live_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/wording.h"
#include "tests/native/ec_packets.h"

namespace hx {
namespace {

using testing::EcBytes;
using testing::EcDownloadTag;
using testing::EcPacket;
using testing::EcTag;

// The stopped flag is needed besides the status, because status 7 alone cannot tell paused from
// stopped. A missing flag counts as not stopped, while a set flag gives Stopped even when no
// status came. Codes without a known meaning become Unknown rather than a guess.
TEST(LiveLink, ReadsAmulesStateWords) {
  const struct {
    std::optional<std::uint8_t> status;
    std::optional<bool> stopped;
    TaskState state;
  } cases[] = {
      {0, false, TaskState::Downloading},   // ready
      {1, false, TaskState::Downloading},   // empty: no byte yet, still queued
      {10, false, TaskState::Downloading},  // allocating
      {7, false, TaskState::Paused},
      {7, true, TaskState::Stopped},        // aMule says paused for a stopped file too
      {7, std::nullopt, TaskState::Paused},
      {5, false, TaskState::Paused},        // paused by aMule for lack of disk space
      {2, false, TaskState::Checking},      // waiting for hash
      {3, false, TaskState::Checking},      // hashing
      {8, false, TaskState::Checking},      // completing
      {9, false, TaskState::Finished},
      {4, false, TaskState::Unknown},       // error
      {6, false, TaskState::Unknown},
      {200, false, TaskState::Unknown},     // a value from a later version
      {std::nullopt, false, TaskState::Unknown},
      {std::nullopt, true, TaskState::Stopped},
  };
  for (const auto& c : cases) {
    // A missing status prints as -1. The cast to int makes the code print as a number, where a
    // uint8_t would print as a character.
    EXPECT_EQ(StateOf(c.status, c.stopped), c.state)
        << (c.status ? static_cast<int>(*c.status) : -1) << " stopped " << c.stopped.value_or(false);
  }
}

// The whole caption must be ASCII digits followed by .part in either case. Leading zeros drop out,
// so 007.PART gives 7, and the largest number accepted is 4294967295, the top of a uint32.
TEST(LiveLink, FindsTheRowsPartMetNumber) {
  const struct {
    const wchar_t* caption;
    std::optional<std::uint32_t> number;
  } cases[] = {
      {L"001.part", 1u},         {L"123.part", 123u},   {L"007.PART", 7u},
      {L"4294967295.part", 4294967295u},
      {L"4294967296.part", std::nullopt},  // past a uint32
      {L".part", std::nullopt},  {L"a01.part", std::nullopt}, {L"001.part.met", std::nullopt},
      {L"-1.part", std::nullopt}, {L"001.par", std::nullopt}, {L"０01.part", std::nullopt},  // a full-width digit
  };
  for (const auto& c : cases) {
    // Copying wide characters into a narrow string loses the full-width digit, but this text is
    // only the failure message.
    EXPECT_EQ(PartMetNumberOf(c.caption), c.number) << std::string(c.caption, c.caption + std::wcslen(c.caption));
  }
}

// The fixed sizes leave 6000 bytes to fetch, so the time left expected in a test is 6000 divided
// by the speed, rounded up.
ec::Download Download(std::uint32_t number, std::uint8_t status, std::uint64_t speed = 0, bool stopped = false) {
  ec::Download d;
  d.partMetNumber = number;
  d.status = status;
  d.stopped = stopped;
  d.speed = speed;
  d.size = 10000;
  d.doneBytes = 4000;
  return d;
}

// Six downloads go in and five come out: the one without a number is dropped, which moves number 5
// from position 5 to position 4. The failure field keeps its default, which AnswerFrom takes as a
// completed exchange.
TEST(LiveLink, GivesEachDownloadItsStateSpeedAndTimeLeft) {
  ec::QueueResult result;
  result.downloads = {Download(1, 0, 1000), Download(2, 7, 0), Download(3, 7, 0, true), Download(4, 0, 7)};
  ec::Download noFile = Download(0, 0, 10);
  noFile.partMetNumber.reset();  // nothing to match it with
  ec::Download overDone = Download(5, 0, 10);
  // The helper's size is 10000, so 20000 done leaves no sensible remainder to divide by the speed
  // of 10. State and speed are still reported.
  overDone.doneBytes = 20000;  // sizes that do not add up give no time left
  result.downloads.push_back(noFile);
  result.downloads.push_back(overDone);

  const LiveAnswer answer = AnswerFrom(result);
  // These two are ASSERTs because the lambda below indexes the downloads; carrying on with a
  // shorter vector would read past its end.
  ASSERT_EQ(answer.status, LinkStatus::Live);
  ASSERT_EQ(answer.downloads.size(), 5u);
  const auto expect = [&](std::size_t i, std::uint32_t number, LiveDetails details) {
    EXPECT_EQ(answer.downloads[i].partMetNumber, number) << i;
    EXPECT_EQ(answer.downloads[i].details, details) << i;
  };
  expect(0, 1, {TaskState::Downloading, 1000, 6});
  // A speed of 0 is passed on as a known 0, but it gives no time left, as there is nothing to
  // divide by.
  expect(1, 2, {TaskState::Paused, 0, std::nullopt});
  expect(2, 3, {TaskState::Stopped, 0, std::nullopt});
  expect(3, 4, {TaskState::Downloading, 7, 858});  // 6000 / 7, rounded up
  expect(4, 5, {TaskState::Downloading, 10, std::nullopt});
}

// Failures to reach or hear the peer become NoAnswer, a wrong password keeps a status of its own,
// and the remaining ones here become Failed. Each of these statuses must have a text to show; None
// alone is expected to have an empty one.
TEST(LiveLink, SaysQuietlyWhyThereIsNoLiveWord) {
  const struct {
    ec::Failure failure;
    LinkStatus status;
  } cases[] = {
      {ec::Failure::Refused, LinkStatus::NoAnswer},       {ec::Failure::TimedOut, LinkStatus::NoAnswer},
      {ec::Failure::NetworkError, LinkStatus::NoAnswer},  {ec::Failure::WrongPassword, LinkStatus::WrongPassword},
      {ec::Failure::Denied, LinkStatus::Failed},          {ec::Failure::ProtocolError, LinkStatus::Failed},
      {ec::Failure::BadSettings, LinkStatus::Failed},     {ec::Failure::SystemError, LinkStatus::Failed},
  };
  for (const auto& c : cases) {
    ec::QueueResult result;
    result.failure = c.failure;
    result.downloads = {Download(1, 7)};  // never believed from a failed exchange
    const LiveAnswer answer = AnswerFrom(result);
    EXPECT_EQ(answer.status, c.status) << static_cast<int>(c.failure);
    EXPECT_TRUE(answer.downloads.empty());
    EXPECT_NE(std::wstring(LinkText(c.status)), L"");
  }
  EXPECT_EQ(std::wstring(LinkText(LinkStatus::None)), L"");
}

// The path is only the caption under a made-up folder; matching goes by the number in the caption.
TaskList Rows(std::initializer_list<const wchar_t*> captions) {
  std::vector<TaskRow> rows;
  for (const wchar_t* caption : captions) rows.push_back(TaskRow{caption, std::wstring(L"/t/") + caption});
  TaskList tasks;
  tasks.Replace(std::move(rows));
  return tasks;
}

// ApplyLive returns the rows it changed, in row order and not in the order of the answer: download
// 2 comes first below, yet the result is {0, 1}. Each later step builds on the live values the
// previous one left in the rows.
TEST(LiveLink, CarriesTheAnswerIntoTheRowsByPartMetNumber) {
  TaskList tasks = Rows({L"001.part", L"002.part", L"003.part", L"notes.part", L"005.part"});
  tasks.SetDetails(1, TaskDetails{L"two", 1, 1, TaskState::Downloading});  // the file's word
  const LiveDetails paused{TaskState::Paused, 0, std::nullopt};
  const LiveDetails running{TaskState::Downloading, 500, 12};
  LiveAnswer answer{LinkStatus::Live,
                    {{2, paused}, {1, running}, {99, paused},  // 99: a download the list does not show
                     {5, running}, {5, paused}}};             // two claims on one file: neither believed

  EXPECT_EQ(ApplyLive(answer, tasks), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(tasks[0].Live, running);
  EXPECT_EQ(tasks[1].Live, paused);
  EXPECT_EQ(ShownState(tasks[1]), TaskState::Paused);  // aMule's word wins over the file's
  // Row 2 has no download in the answer, row 3 has no number in its name, and row 4 is claimed
  // twice.
  for (const std::size_t i : {2, 3, 4}) EXPECT_FALSE(tasks[i].Live) << i;
  EXPECT_EQ(ApplyLive(answer, tasks), std::vector<std::size_t>{});  // the same answer changes nothing

  // The download left aMule's list: the row shows its file's word again.
  answer.downloads = {{1, running}};
  // Row 0 gets the same details again, so it is not reported; row 1 is, because it loses its live
  // value.
  EXPECT_EQ(ApplyLive(answer, tasks), (std::vector<std::size_t>{1}));
  EXPECT_EQ(ShownState(tasks[1]), TaskState::Downloading);

  // The link failed: every row goes back to its files, ticks untouched.
  tasks.SetChecked(0, true);
  // The answer still carries a paused entry for row 0, which must be ignored because the status is
  // not Live. Only row 0 is reported, being the last one with a live value to lose.
  EXPECT_EQ(ApplyLive(LiveAnswer{LinkStatus::NoAnswer, {{1, paused}}}, tasks), (std::vector<std::size_t>{0}));
  EXPECT_FALSE(tasks[0].Live);
  EXPECT_TRUE(tasks[0].Checked);
}

// Hours appear only when there are some, and minutes are padded to two digits only after hours:
// 3909 is 3600 + 5 * 60 + 9, so 1:05:09. Hours may outgrow two digits, as 900000 / 3600 is 250.
TEST(LiveLink, WordsTheTipAndTheDuration) {
  EXPECT_EQ(DurationText(0), L"0:00");
  EXPECT_EQ(DurationText(3549), L"59:09");
  EXPECT_EQ(DurationText(3909), L"1:05:09");
  EXPECT_EQ(DurationText(900000), L"250:00:00");
  // The speed is in bytes per second and is shown divided by 1024. With neither speed nor time
  // known, the tip is empty, whatever the state.
  EXPECT_EQ(LiveTipWords({TaskState::Downloading, 123 * 1024, 3909}), L"123 KB/秒  剩余 1:05:09");
  EXPECT_EQ(LiveTipWords({TaskState::Paused, std::nullopt, std::nullopt}), L"");
}

// ---- the link over External Connections, against a scripted peer ----

class ScriptedPeer final : public ec::Transport {
 public:
  ec::IoResult connectResult = ec::IoResult::Ok;
  std::deque<EcBytes> replies;  // one per packet sent
  int connects = 0;

  ec::IoResult Connect(const std::string&, std::uint16_t, std::chrono::milliseconds) override {
    ++connects;
    return connectResult;
  }
  // What was sent is ignored; each call just releases the next scripted reply. Once the script has
  // run out, sending still succeeds and the peer's silence shows up in Receive.
  ec::IoResult Send(std::span<const std::uint8_t>, std::chrono::milliseconds) override {
    if (!replies.empty()) {
      pending_.insert(pending_.end(), replies.front().begin(), replies.front().end());
      replies.pop_front();
    }
    return ec::IoResult::Ok;
  }
  ec::IoResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds) override {
    // A read is filled whole or not at all. Too few bytes count as a closed connection instead of
    // a wait, so a truncated reply ends the exchange at once.
    if (pending_.size() < into.size()) return ec::IoResult::Closed;
    std::copy_n(pending_.begin(), into.size(), into.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(into.size()));
    return ec::IoResult::Ok;
  }
  void Close() override {}

 private:
  // Bytes released but not yet read. Replies are joined into one stream, so a packet can be taken
  // in several reads.
  std::deque<std::uint8_t> pending_;
};

// The peer checks no login hash: any digest will do.
std::optional<ec::Md5Digest> AnyMd5(std::span<const std::uint8_t>) { return ec::Md5Digest{}; }

// The remaining fields keep their defaults, since ScriptedPeer ignores the address and port it is
// given.
ec::LinkSettings Settings() {
  ec::LinkSettings settings;
  settings.passwordMd5Hex = "0a9ffc99815699167009ee0775326266";
  return settings;
}

// The login takes two replies in this order, the salt and then the acceptance, so a queue reply
// has to be third in the script.
const EcBytes kSalt = EcPacket(ec::kOpAuthSalt, {EcTag::Number(ec::kTagPasswordSalt, 0x1234)});
const EcBytes kAuthOk = EcPacket(ec::kOpAuthOk, {EcTag::String(ec::kTagServerVersion, "2.3.3")});

// Runs one query against a fresh peer that plays the given replies. Passing nullopt as the
// settings stands for a link that is switched off.
LiveAnswer Ask(std::vector<EcBytes> replies, ec::IoResult connect = ec::IoResult::Ok,
               std::optional<ec::LinkSettings> settings = Settings()) {
  auto peer = std::make_unique<ScriptedPeer>();
  peer->connectResult = connect;
  peer->replies.assign(replies.begin(), replies.end());
  auto* seen = peer.get();
  // The factory captures the local peer by reference and moves it out, so it can supply a
  // transport only once; a second call would return null.
  EcLiveLink link([settings] { return settings; },
                  [&peer]() -> std::unique_ptr<ec::Transport> { return std::move(peer); }, AnyMd5);
  LiveAnswer answer = link.Query();
  // The raw pointer is read only in this case. With settings the link has taken the peer over and
  // may already have destroyed it.
  if (!settings) {
    EXPECT_EQ(seen->connects, 0) << "no link settings, no connection";
  }
  return answer;
}

TEST(EcLiveLink, AsksAmuleAndOnlyBelievesAWholeAnswer) {
  // Both downloads have status 7 and differ in the stopped flag, so the first must read as Paused
  // and the second as Stopped.
  const EcBytes queue = EcPacket(ec::kOpDownloadQueue, {EcDownloadTag(9, "a.iso", "001.part", 1, 1000, 500, 100, 7, false, 1),
                                                        EcDownloadTag(10, "b.iso", "002.part", 2, 1000, 0, 0, 7, true, 2)});
  const LiveAnswer live = Ask({kSalt, kAuthOk, queue});
  ASSERT_EQ(live.status, LinkStatus::Live);
  ASSERT_EQ(live.downloads.size(), 2u);
  EXPECT_EQ(live.downloads[0].partMetNumber, 1u);
  EXPECT_EQ(live.downloads[0].details.State, TaskState::Paused);
  EXPECT_EQ(live.downloads[1].details.State, TaskState::Stopped);

  EcBytes cut = queue;
  // The header still announces the full length, so the read of the body comes up 5 bytes short and
  // the peer reports Closed.
  cut.resize(cut.size() - 5);
  EcBytes oversized = queue;  // announces a body past the limit
  // Byte 4 is the highest byte of the length in the 8-byte header, so the announced body grows to
  // about 2 GB.
  oversized[4] = 0x7F;
  EcBytes lying = queue;      // a tag's length running past the packet's end
  // The offset skips the 8-byte header, the 3 bytes of opcode and tag count, and 4 bytes into the
  // first tag, landing inside its length field.
  lying[8 + 3 + 4] = 0xFF;
  // Nine parents, one inside the other, with a number at the centre: ten levels of tags.
  const EcBytes deep = EcPacket(ec::kOpDownloadQueue, {EcTag::Parent(0x0300, 1, {EcTag::Parent(0x0300, 1, {
      EcTag::Parent(0x0300, 1, {EcTag::Parent(0x0300, 1, {EcTag::Parent(0x0300, 1, {EcTag::Parent(0x0300, 1, {
      EcTag::Parent(0x0300, 1, {EcTag::Parent(0x0300, 1, {EcTag::Parent(0x0300, 1, {EcTag::Number(0x0302, 1)})})})})})})})})})});
  // The login succeeds each time, so the failure falls on the queue packet. The exact status is
  // left open; what counts is that it is not Live and that no half-read download gets through.
  for (const EcBytes& hostile : {cut, oversized, lying, deep}) {
    const LiveAnswer answer = Ask({kSalt, kAuthOk, hostile});
    EXPECT_NE(answer.status, LinkStatus::Live);
    EXPECT_TRUE(answer.downloads.empty());
  }
  EXPECT_EQ(Ask({}, ec::IoResult::Refused).status, LinkStatus::NoAnswer);
  EXPECT_EQ(Ask({}, ec::IoResult::TimedOut).status, LinkStatus::NoAnswer);
  // The refusal arrives in place of kAuthOk, as the reply to the second packet.
  EXPECT_EQ(Ask({kSalt, EcPacket(ec::kOpAuthFail, {EcTag::String(0, "Authentication failed")})}).status,
            LinkStatus::WrongPassword);
  EXPECT_EQ(Ask({kSalt}, ec::IoResult::Ok, std::nullopt).status, LinkStatus::None);  // External Connections off
}

}  // namespace
}  // namespace hx
