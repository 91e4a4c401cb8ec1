// One exchange with amuled, against a scripted peer: the login, the queue, and every way it fails.
#include "core/ec_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/md5.h"
#include "tests/native/ec_packets.h"

namespace hx::ec {
namespace {

using testing::EcBytes;
using testing::EcDownloadTag;
using testing::EcPacket;
using testing::EcTag;

// md5("hx-ec"), as amule.conf keeps it.
constexpr char kPasswordHash[] = "0a9ffc99815699167009ee0775326266";
// kLoginHash below holds for this salt and kPasswordHash together, so changing either constant
// means working it out again.
constexpr std::uint64_t kSalt = 0x1A2B3C4D5E6F7081ULL;
// The login hash for that password and salt, worked out apart with Python's hashlib.
constexpr char kLoginHash[] = "9f9ee58e746e5ed96082fbc3ae58b38e";

// A peer that answers each packet we send with the next scripted reply, then ends as told.
class ScriptedPeer final : public Transport {
 public:
  IoResult connectResult = IoResult::Ok;
  // The choice decides the failure a test sees: in the table below, Closed in mid-exchange comes
  // out as NetworkError, TimedOut as TimedOut.
  IoResult whenDry = IoResult::Closed;  // what Receive says once the script has run out
  std::deque<EcBytes> replies;          // one per packet sent
  std::vector<EcBytes> sent;
  std::vector<std::size_t> asked;       // sizes passed to Receive
  std::string host;
  std::uint16_t port = 0;
  int connects = 0;
  int closes = 0;

  // Records the target for the test to compare. A timeout of zero or less fails the test but
  // doesn't stop the exchange, since EXPECT_GT carries on.
  IoResult Connect(const std::string& h, std::uint16_t p, std::chrono::milliseconds timeout) override {
    ++connects;
    host = h, port = p;
    EXPECT_GT(timeout.count(), 0);
    return connectResult;
  }
  // One call counts as one packet: each call releases one reply, so a client that wrote a packet
  // in two calls would use up two replies and upset the expected counts in sent.
  IoResult Send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
    sent.emplace_back(bytes.begin(), bytes.end());
    // With no reply left the send still succeeds; the peer's silence shows only at the next
    // Receive, which returns whenDry.
    if (!replies.empty()) {
      pending_.insert(pending_.end(), replies.front().begin(), replies.front().end());
      replies.pop_front();
    }
    return IoResult::Ok;
  }
  IoResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds) override {
    // Noted before the check for enough bytes, so a read that fails is listed too.
    asked.push_back(into.size());
    // All or nothing: a read for more than is pending takes no bytes and leaves the buffer as it
    // was. With 10 bytes pending, a request for 12 returns whenDry and the 10 stay.
    if (pending_.size() < into.size()) return whenDry;
    std::copy_n(pending_.begin(), into.size(), into.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(into.size()));
    return IoResult::Ok;
  }
  void Close() override { ++closes; }

 private:
  // Replies run together here without packet boundaries, so the client has to find each packet's
  // end from its header, as on a real stream.
  std::deque<std::uint8_t> pending_;
};

EcBytes SaltAnswer(std::uint64_t salt = kSalt) { return EcPacket(kOpAuthSalt, {EcTag::Number(kTagPasswordSalt, salt)}); }
EcBytes AuthOk() { return EcPacket(kOpAuthOk, {EcTag::String(kTagServerVersion, "2.3.3")}); }
// One download of 10485760 bytes, which is 10 MiB. Besides the success case it serves as a wrong
// answer to the password and, with its end cut off, as a broken queue.
EcBytes Queue() {
  return EcPacket(kOpDownloadQueue, {EcDownloadTag(9, "hx-ec-1.bin", "001.part", 1, 10485760, 0, 0, 0, false, 0x01)});
}

LinkSettings Settings() {
  LinkSettings settings;
  settings.host = "127.0.0.1";
  settings.port = 4712;
  settings.passwordMd5Hex = kPasswordHash;
  return settings;
}

TEST(EcClient, LogsInWithTheSaltedHashAndReadsTheQueue) {
  ScriptedPeer peer;
  // The order follows the client's three sends: the login request draws the salt, the password
  // draws the acceptance, and the queue request draws the queue.
  peer.replies = {SaltAnswer(), AuthOk(), Queue()};
  const QueueResult result = QueryDownloads(peer, Settings(), PlatformMd5);

  ASSERT_TRUE(result.Ok()) << static_cast<int>(result.failure);
  ASSERT_EQ(result.downloads.size(), 1u);
  EXPECT_EQ(result.downloads[0].name, "hx-ec-1.bin");
  EXPECT_EQ(result.downloads[0].partFileName, "001.part");
  EXPECT_EQ(result.serverVersion, "2.3.3");
  EXPECT_EQ(peer.host, "127.0.0.1");
  EXPECT_EQ(peer.port, 4712);
  // QueryDownloads closes the link itself even after success, unlike OpenSession, which leaves it
  // open once logged in.
  EXPECT_EQ(peer.closes, 1);

  ASSERT_EQ(peer.sent.size(), 3u);
  EXPECT_EQ(peer.sent[0], AuthRequest("Harlomyx", "1.0"));
  const EcBytes& password = peer.sent[1];
  // The sum is 34 bytes. The first 8 are the packet header, which puts the opcode at index 8, and
  // the last 16 are the binary login hash, compared below as hex.
  ASSERT_EQ(password.size(), 8u + 3 + 7 + 16);
  EXPECT_EQ(password[8], kOpAuthPassword);
  EXPECT_EQ(HexLower(std::span(password).last(16)), kLoginHash);
  EXPECT_EQ(peer.sent[2], DownloadQueueRequest());
}

// OpenSession is the login without the queue request. Its outcome decides who closes: after
// success the link stays open for further use, after a refusal it has already been closed.
TEST(EcClient, ASessionStaysOpenAfterTheLoginAndClosesWhenTurnedDown) {
  ScriptedPeer open;
  open.replies = {SaltAnswer(), AuthOk()};
  const QueueResult logged = OpenSession(open, Settings(), PlatformMd5);
  ASSERT_TRUE(logged.Ok()) << static_cast<int>(logged.failure);
  EXPECT_EQ(logged.serverVersion, "2.3.3");
  EXPECT_EQ(open.closes, 0);
  ASSERT_EQ(open.sent.size(), 2u);  // the login alone
  EXPECT_EQ(HexLower(std::span(open.sent[1]).last(16)), kLoginHash);

  ScriptedPeer refusing;
  refusing.replies = {SaltAnswer(), EcPacket(kOpAuthFail, {EcTag::String(kTagString, "wrong password")})};
  const QueueResult refused = OpenSession(refusing, Settings(), PlatformMd5);
  EXPECT_EQ(refused.failure, Failure::WrongPassword);
  EXPECT_EQ(refused.serverMessage, "wrong password");
  EXPECT_EQ(refusing.closes, 1);
}

TEST(EcClient, SaysWhyItGotNoQueue) {
  // Both refusals carry the same opcode, and the step at which they arrive tells them apart: in
  // answer to the login request it is Denied, after the password it is WrongPassword. The text is
  // only passed on as serverMessage.
  const EcBytes wrongPassword = EcPacket(kOpAuthFail, {EcTag::String(kTagString, "Authentication failed: wrong password.")});
  const EcBytes badVersion = EcPacket(kOpAuthFail, {EcTag::String(kTagString, "Invalid protocol version.")});
  EcBytes cutShort = Queue();
  // The header still announces the full length, so the client waits for 5 bytes that never come
  // and gets whenDry. That makes it a NetworkError rather than a ProtocolError.
  cutShort.resize(cutShort.size() - 5);
  const struct {
    const char* what;
    IoResult connect;
    std::vector<EcBytes> replies;
    IoResult whenDry;
    Failure failure;
    std::string message;
    // Packets sent before the client gave up: 0 if it never connected, 1 after the login request,
    // 2 after the password, 3 after the queue request. It pins down the step at which each case
    // fails.
    std::size_t sent;
  } cases[] = {
      {"nothing listens", IoResult::Refused, {}, IoResult::Closed, Failure::Refused, "", 0},
      {"the connection hangs", IoResult::TimedOut, {}, IoResult::Closed, Failure::TimedOut, "", 0},
      {"no route", IoResult::Failed, {}, IoResult::Closed, Failure::NetworkError, "", 0},
      {"a silent peer", IoResult::Ok, {}, IoResult::TimedOut, Failure::TimedOut, "", 1},
      {"the login refused", IoResult::Ok, {badVersion}, IoResult::Closed, Failure::Denied, "Invalid protocol version.", 1},
      {"the wrong password", IoResult::Ok, {SaltAnswer(), wrongPassword}, IoResult::Closed, Failure::WrongPassword,
       "Authentication failed: wrong password.", 2},
      {"closed after the password", IoResult::Ok, {SaltAnswer()}, IoResult::Closed, Failure::NetworkError, "", 2},
      {"a salt answer without its salt", IoResult::Ok, {EcPacket(kOpAuthSalt, {})}, IoResult::Closed,
       Failure::ProtocolError, "", 1},
      {"another answer than the salt", IoResult::Ok, {AuthOk()}, IoResult::Closed, Failure::ProtocolError, "", 1},
      {"neither yes nor no to the password", IoResult::Ok, {SaltAnswer(), Queue()}, IoResult::Closed,
       Failure::ProtocolError, "", 2},
      {"a queue cut short", IoResult::Ok, {SaltAnswer(), AuthOk(), cutShort}, IoResult::Closed, Failure::NetworkError,
       "", 3},
      {"the queue request failed", IoResult::Ok,
       {SaltAnswer(), AuthOk(), EcPacket(kOpFailed, {EcTag::String(kTagString, "no")})}, IoResult::Closed,
       Failure::ProtocolError, "no", 3},
      {"another answer than the queue", IoResult::Ok, {SaltAnswer(), AuthOk(), AuthOk()}, IoResult::Closed,
       Failure::ProtocolError, "", 3},
      {"a malformed header", IoResult::Ok, {EcBytes{0, 0, 0, 0x21, 0, 0, 0, 3, 0x4F, 0, 0}}, IoResult::Closed,
       Failure::ProtocolError, "", 1},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer;
    peer.connectResult = c.connect;
    peer.replies.assign(c.replies.begin(), c.replies.end());
    peer.whenDry = c.whenDry;
    const QueueResult result = QueryDownloads(peer, Settings(), PlatformMd5);
    EXPECT_EQ(result.failure, c.failure) << c.what;
    EXPECT_EQ(result.serverMessage, c.message) << c.what;
    // A failed exchange must hand back no partial list, not even when the queue had begun to
    // arrive.
    EXPECT_TRUE(result.downloads.empty()) << c.what;
    EXPECT_EQ(peer.sent.size(), c.sent) << c.what;
    // Exactly one Close is expected on every path, including those where Connect itself failed.
    EXPECT_EQ(peer.closes, 1) << c.what;
  }
}

TEST(EcClient, ReadsAQueueOfManyDownloads) {
  std::vector<EcTag> many;
  // Name and size both follow from i, so the last entry can be checked by value: i = 2000 gives
  // "file-2000" and 2000 * 1000 = 2000000 bytes.
  for (std::uint32_t i = 1; i <= 2000; ++i) {
    many.push_back(EcDownloadTag(i, "file-" + std::to_string(i), "001.part", i, i * 1000, i, 0, 0, false, 1));
  }
  ScriptedPeer peer;
  peer.replies = {SaltAnswer(), AuthOk(), EcPacket(kOpDownloadQueue, many)};
  ASSERT_GT(peer.replies.back().size(), 200000u);  // read in several pieces
  const QueueResult result = QueryDownloads(peer, Settings(), PlatformMd5);
  ASSERT_TRUE(result.Ok());
  ASSERT_EQ(result.downloads.size(), 2000u);
  EXPECT_EQ(result.downloads.back().name, "file-2000");
  EXPECT_EQ(result.downloads.back().size, 2000000u);
}

TEST(EcClient, ReadsNoBodyPastTheLimit) {
  ScriptedPeer peer;
  // A header announcing 16 MiB and one byte, and that many bytes ready behind it.
  EcBytes huge = {0, 0, 0, 0x20, 0x01, 0x00, 0x00, 0x01};
  // The body bytes are really there so that running dry can't explain the failure: a read of the
  // body would succeed, and only the announced length, 0x01000001 = 16777217, is left as the
  // reason to refuse.
  huge.resize(huge.size() + kMaxAnswerBytes + 1, 0);
  peer.replies = {huge};
  const QueueResult result = QueryDownloads(peer, Settings(), PlatformMd5);
  EXPECT_EQ(result.failure, Failure::ProtocolError);
  // Any attempt at the body, even in small pieces, would add a second entry to asked.
  EXPECT_EQ(peer.asked, std::vector<std::size_t>{kHeaderBytes});  // the header only
}

TEST(EcClient, TakesItsSettingsFromAmuleConf) {
  const struct {
    const char* what;
    const wchar_t* conf;
    std::optional<std::string> host;  // nullopt: External Connections off
    std::uint16_t port;
    std::string password;
  } cases[] = {
      {"as in the amuled test", L"[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=127.0.0.1\nECPort=4713\n"
                                L"ECPassword=0a9ffc99815699167009ee0775326266\n",
       "127.0.0.1", 4713, kPasswordHash},
      {"every interface, default port", L"[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=\n", "127.0.0.1",
       4712, ""},
      {"0.0.0.0", L"[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=0.0.0.0\n", "127.0.0.1", 4712, ""},
      {"::", L"[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=::\n", "::1", 4712, ""},
      {"one interface", L"[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=192.168.1.5\n", "192.168.1.5", 4712,
       ""},
      {"a host that is not ASCII", L"[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=主机\nECPassword=密码\n",
       "127.0.0.1", 4712, ""},
      {"off", L"[ExternalConnect]\nAcceptExternalConnections=0\nECPassword=0a9ffc99815699167009ee0775326266\n",
       std::nullopt, 0, ""},
      {"no such key", L"[eMule]\nTempDir=/t\n", std::nullopt, 0, ""},
  };
  for (const auto& c : cases) {
    const std::optional<LinkSettings> settings = LinkSettingsFromConf(ParseAmuleConf(c.conf));
    // This has to be an ASSERT: the lines below dereference c.host, which is empty in the cases
    // where no settings are expected.
    ASSERT_EQ(settings.has_value(), c.host.has_value()) << c.what;
    if (!settings) continue;
    EXPECT_EQ(settings->host, *c.host) << c.what;
    EXPECT_EQ(settings->port, c.port) << c.what;
    // A password that is not ASCII comes out empty instead of failing the whole conf;
    // QueryDownloads then turns the empty hash down as BadSettings before it connects.
    EXPECT_EQ(settings->passwordMd5Hex, c.password) << c.what;
  }
}

// The aMule of a link to any address of this machine is a process here (waited for before a
// power-off); one at another machine's is not.
TEST(EcClient, ALinkToAnyAddressOfThisMachineIsOnThisMachine) {
  const std::vector<std::string> local = {"127.0.0.1", "::1", "192.0.2.2", "fd00::2", "fe80::fc:ff:fe00:1%eth0"};
  const struct {
    const char* host;
    bool here;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.1.2.3", true},
      {"::1", true},
      {"0:0:0:0:0:0:0:1", true},
      {"[::1]", true},
      {"::ffff:127.0.0.1", true},
      {"localhost", true},
      {"0.0.0.0", true},
      {"::", true},
      {"192.0.2.2", true},
      {"::ffff:192.0.2.2", true},
      {"FD00:0:0::2", true},
      {"fe80::fc:ff:fe00:1", true},
      {"fe80::fc:ff:fe00:1%2", true},
      {"192.0.2.3", false},
      {"198.51.100.7", false},
      {"fd00::3", false},
      {"192.0.2.2.1", false},
      {"192.0.2", false},
      {"192.0.2.256", false},
      {"fd00:::2", false},
      {"1:2:3:4:5:6:7:8:9", false},
      {"amule.example", false},
      {"", false},
  };
  for (const auto& c : cases) {
    LinkSettings settings;
    settings.host = c.host;
    EXPECT_EQ(settings.OnThisMachine(local), c.here) << c.host;
  }
  // Without the machine's addresses only its loopback and every-interface addresses are known.
  for (const char* host : {"127.0.0.1", "::1", "localhost"}) {
    LinkSettings settings;
    settings.host = host;
    EXPECT_TRUE(settings.OnThisMachine({})) << host;
  }
  LinkSettings settings;
  settings.host = "192.0.2.2";
  EXPECT_FALSE(settings.OnThisMachine({})) << "not among this machine's addresses";
}

TEST(EcClient, ChecksThePasswordHashBeforeConnecting) {
  // An empty hash, one of the wrong length, and one of the right 32 characters whose last is no
  // hex digit: both length and digits must be checked.
  for (const char* bad : {"", "hx-ec", "0a96069a45075563f78d6301f726e41z"}) {
    ScriptedPeer peer;
    LinkSettings settings = Settings();
    settings.passwordMd5Hex = bad;
    EXPECT_EQ(QueryDownloads(peer, settings, PlatformMd5).failure, Failure::BadSettings) << bad;
    EXPECT_EQ(peer.connects, 0) << bad;
  }
}

TEST(EcClient, ReportsAMissingMd5) {
  ScriptedPeer peer;
  peer.replies = {SaltAnswer(), AuthOk(), Queue()};
  // Stands in for a platform whose MD5 is unavailable, signalled by an empty optional.
  const Md5Function none = [](std::span<const std::uint8_t>) { return std::optional<Md5Digest>(); };
  EXPECT_EQ(QueryDownloads(peer, Settings(), none).failure, Failure::SystemError);
  // The one packet is the login request. The hash is needed only once the salt has arrived, so the
  // exchange stops there and the scripted AuthOk is never drawn.
  EXPECT_EQ(peer.sent.size(), 1u);  // no password sent
}

}  // namespace
}  // namespace hx::ec
