// aMule closed over its External Connections, against a scripted aMule on fake connections: what
// Start finds, the request, the wait for the drop and the process, giving the wait up; and the
// closers tried in turn.
#include "core/link_closer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/client_closers.h"
#include "tests/common/road_fakes.h"
#include "tests/native/ec_packets.h"

namespace hx {
namespace {

using namespace std::chrono_literals;
using testing::EcBytes;
using testing::EcPacket;
using testing::EcTag;

// The scripted aMule: it takes the login (or turns the password down), answers the shutdown, and
// drops its connections, and its process ends, when the test says so. Shared with the closer's
// thread, which may outlive a test's closer for a moment.
struct Amule {
  std::mutex mutex;
  std::condition_variable changed;
  // The script.
  bool conf = true;               // amule.conf turns External Connections on
  bool listening = true;          // false: connections are refused
  bool acceptsPassword = true;
  bool running = true;            // its process
  // What happened, in order: "login", "watch" (its process looked for), "shutdown", "drop".
  std::vector<std::string> events;
  int settingsAsked = 0;
  int connects = 0;               // logins and wake-ups alike
  int logins = 0;
  int idleLooks = 0;              // looks at a logged-in connection that has asked nothing
  int processLooks = 0;
  int sessions = 0;
  int droppedUpTo = 0;            // sessions up to this one are dropped
  std::vector<EcBytes> requests;  // packets after a login

  void Drop() {
    const std::lock_guard lock(mutex);
    droppedUpTo = sessions;
    events.push_back("drop");
    changed.notify_all();
  }
  void Set(bool Amule::*field, bool value) {
    const std::lock_guard lock(mutex);
    this->*field = value;
    changed.notify_all();
  }
  // Waits (a generous while, so that a fault fails instead of hanging) until `done` holds.
  bool WaitUntil(const std::function<bool(const Amule&)>& done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return done(*this); });
  }
  std::vector<std::string> Events() {
    const std::lock_guard lock(mutex);
    return events;
  }
  std::vector<EcBytes> Requests() {
    const std::lock_guard lock(mutex);
    return requests;
  }
  int Count(int Amule::*field) {
    const std::lock_guard lock(mutex);
    return this->*field;
  }
};

class AmuleConnection final : public ec::Transport {
 public:
  explicit AmuleConnection(std::shared_ptr<Amule> amule) : amule_(std::move(amule)) {}

  ec::IoResult Connect(const std::string&, std::uint16_t, std::chrono::milliseconds) override {
    const std::lock_guard lock(amule_->mutex);
    ++amule_->connects;
    amule_->changed.notify_all();
    if (!amule_->listening) return ec::IoResult::Refused;
    session_ = ++amule_->sessions;
    return ec::IoResult::Ok;
  }
  ec::IoResult Send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
    const std::lock_guard lock(amule_->mutex);
    if (Dropped()) return ec::IoResult::Closed;
    const std::uint8_t opcode = bytes.size() > ec::kHeaderBytes ? bytes[ec::kHeaderBytes] : 0;
    if (opcode == ec::kOpAuthRequest) {
      Answer(EcPacket(ec::kOpAuthSalt, {EcTag::Number(ec::kTagPasswordSalt, 0x1234)}));
    } else if (opcode == ec::kOpAuthPassword) {
      if (amule_->acceptsPassword) {
        loggedIn_ = true;
        ++amule_->logins;
        amule_->events.push_back("login");
        Answer(EcPacket(ec::kOpAuthOk, {}));
      } else {
        Answer(EcPacket(ec::kOpAuthFail, {EcTag::String(ec::kTagString, "Authentication failed.")}));
      }
    } else if (loggedIn_) {
      requested_ = true;
      amule_->requests.emplace_back(bytes.begin(), bytes.end());
      if (opcode == ec::kOpShutdown) {
        amule_->events.push_back("shutdown");
        Answer(EcPacket(ec::kOpNoop, {}));
      }
    }
    amule_->changed.notify_all();
    return ec::IoResult::Ok;
  }
  ec::IoResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(amule_->mutex);
    if (loggedIn_ && !requested_ && pending_.empty()) {  // the login's answer read
      ++amule_->idleLooks;
      amule_->changed.notify_all();
    }
    amule_->changed.wait_for(lock, timeout, [&] { return pending_.size() >= into.size() || Dropped(); });
    if (pending_.size() >= into.size()) {
      std::copy_n(pending_.begin(), into.size(), into.begin());
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(into.size()));
      return ec::IoResult::Ok;
    }
    return Dropped() ? ec::IoResult::Closed : ec::IoResult::TimedOut;
  }
  void Close() override { session_ = 0; }

 private:
  bool Dropped() const { return session_ == 0 || session_ <= amule_->droppedUpTo; }
  void Answer(const EcBytes& packet) { pending_.insert(pending_.end(), packet.begin(), packet.end()); }

  std::shared_ptr<Amule> amule_;
  int session_ = 0;
  bool loggedIn_ = false;
  bool requested_ = false;
  EcBytes pending_;
};

constexpr LinkCloserTiming kQuick{10ms, 10ms, 10ms, 1000ms};

// A closer over the scripted aMule; `watched`: its process can be looked at.
std::unique_ptr<LinkCloser> CloserOf(const std::shared_ptr<Amule>& amule, bool watched = true) {
  LinkCloser::ProcessWatch watch;
  if (watched) {
    watch = [amule](const ec::LinkSettings&) -> std::function<bool()> {
      {
        const std::lock_guard lock(amule->mutex);
        amule->events.push_back("watch");
      }
      return [amule] {
        const std::lock_guard lock(amule->mutex);
        ++amule->processLooks;
        amule->changed.notify_all();
        return amule->running;
      };
    };
  }
  return std::make_unique<LinkCloser>(
      [amule]() -> std::optional<ec::LinkSettings> {
        const std::lock_guard lock(amule->mutex);
        ++amule->settingsAsked;
        amule->changed.notify_all();
        if (!amule->conf) return std::nullopt;
        return ec::LinkSettings{"127.0.0.1", 4712, "0a96069a45075563f78d6301f726e417"};
      },
      [amule] { return std::make_unique<AmuleConnection>(amule); },
      [](std::span<const std::uint8_t>) { return std::optional<ec::Md5Digest>(ec::Md5Digest{}); }, std::move(watch),
      kQuick);
}

// Polls the closer (the window's side of it) until it says finished, a generous while at most.
bool FinishesSoon(LinkCloser& closer) {
  for (int i = 0; i < 1000; ++i) {
    if (closer.Finished()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(LinkCloser, StartsByWhatTheLinkFound) {
  const struct {
    const char* name;
    bool conf, listening, acceptsPassword;
    // The closer has made up its mind once this holds: its first try is over.
    std::function<bool(const Amule&)> tried;
    ClientCloser::Started started;
  } cases[] = {
      {"External Connections off", false, true, true, [](const Amule& a) { return a.settingsAsked >= 2; },
       ClientCloser::Started::NoClient},
      {"aMule not running", true, false, true, [](const Amule& a) { return a.connects >= 2; },
       ClientCloser::Started::NoClient},
      {"the password turned down", true, true, false, [](const Amule& a) { return a.connects >= 2; },
       ClientCloser::Started::NotAsked},
      {"logged in", true, true, true, [](const Amule& a) { return a.idleLooks >= 1; }, ClientCloser::Started::Closing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto amule = std::make_shared<Amule>();
    amule->conf = c.conf, amule->listening = c.listening, amule->acceptsPassword = c.acceptsPassword;
    const auto closer = CloserOf(amule);
    ASSERT_TRUE(amule->WaitUntil(c.tried));
    EXPECT_EQ(closer->Start(PowerAction::PowerOff), c.started);
    if (c.started == ClientCloser::Started::Closing) {
      ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return a.requests.size() == 1; }));
      EXPECT_EQ(amule->Requests().at(0), ec::ShutdownRequest());
      EXPECT_FALSE(closer->Finished());
      closer->Abandon();
    } else {
      // Nothing was asked, and nothing is waited for: the next try finds the same, asks nothing.
      const int settingsAsked = amule->Count(&Amule::settingsAsked);
      ASSERT_TRUE(amule->WaitUntil([&](const Amule& a) { return a.settingsAsked > settingsAsked; }));
      EXPECT_TRUE(amule->Requests().empty());
      EXPECT_TRUE(closer->Finished());
    }
  }
}

TEST(LinkCloser, WaitsForTheDropAndThenForTheProcess) {
  const auto amule = std::make_shared<Amule>();
  const auto closer = CloserOf(amule);
  ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return a.idleLooks >= 1; }));
  ASSERT_EQ(closer->Start(PowerAction::Reboot), ClientCloser::Started::Closing);
  ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return !a.requests.empty(); }));
  // Still connected: aMule is woken while it has not dropped the connection (a connection each
  // look), and the close is not over.
  const int connects = amule->Count(&Amule::connects);
  ASSERT_TRUE(amule->WaitUntil([&](const Amule& a) { return a.connects >= connects + 2; }));
  EXPECT_FALSE(closer->Finished());

  // Dropped, but the process still writes its files (it no longer listens).
  amule->Set(&Amule::listening, false);
  amule->Drop();
  ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return a.processLooks >= 2; }));
  EXPECT_FALSE(closer->Finished());

  amule->Set(&Amule::running, false);
  EXPECT_TRUE(FinishesSoon(*closer));
  EXPECT_EQ(amule->Events(), (std::vector<std::string>{"login", "watch", "shutdown", "drop"}));
  ASSERT_EQ(amule->Requests().size(), 1u);  // asked once
}

TEST(LinkCloser, WithoutAProcessToWatchTheDropEndsTheClose) {
  const auto amule = std::make_shared<Amule>();
  const auto closer = CloserOf(amule, /*watched=*/false);
  ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return a.idleLooks >= 1; }));
  ASSERT_EQ(closer->Start(PowerAction::PowerOff), ClientCloser::Started::Closing);
  ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return !a.requests.empty(); }));
  EXPECT_FALSE(closer->Finished());
  amule->Drop();
  EXPECT_TRUE(FinishesSoon(*closer));
}

TEST(LinkCloser, AnAbandonedWaitEndsAndTheNextCloseAsksAgain) {
  // Given up while connected, and while the process still runs after the drop.
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "after the drop" : "before the drop");
    const auto amule = std::make_shared<Amule>();
    const auto closer = CloserOf(amule);
    ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return a.idleLooks >= 1; }));
    ASSERT_EQ(closer->Start(PowerAction::PowerOff), ClientCloser::Started::Closing);
    ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return !a.requests.empty(); }));
    if (dropped) {
      amule->Drop();
      ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return a.processLooks >= 1; }));
    }
    const int idle = amule->Count(&Amule::idleLooks);
    closer->Abandon();
    // The wait is over without aMule's end: the closer logs in again (the user cancelled; aMule,
    // if it ignored the request, still runs) and a later close asks anew.
    ASSERT_TRUE(amule->WaitUntil([&](const Amule& a) { return a.logins == 2 && a.idleLooks > idle; }));
    const int looks = amule->Count(&Amule::processLooks);
    EXPECT_EQ(closer->Start(PowerAction::PowerOff), ClientCloser::Started::Closing);
    ASSERT_TRUE(amule->WaitUntil([](const Amule& a) { return a.requests.size() == 2; }));
    EXPECT_EQ(amule->Requests().at(1), ec::ShutdownRequest());
    EXPECT_FALSE(closer->Finished());
    if (dropped) {
      EXPECT_EQ(amule->Count(&Amule::processLooks), looks) << "the abandoned wait went on looking";
    }
  }
}

// A closer that says what it is told to.
fakes::ScriptedCloser Scripted(ClientCloser::Started answer) {
  fakes::ScriptedCloser closer;
  closer.answer = answer;
  return closer;
}

TEST(ClientClosers, AskTheSecondOnlyWhenTheFirstFindsNoClient) {
  using S = ClientCloser::Started;
  const struct {
    S first, second;
    S started;
    bool secondAsked;
  } cases[] = {
      {S::Closing, S::Closing, S::Closing, false},
      {S::NotAsked, S::Closing, S::NotAsked, false},  // a client was there: the first's word stands
      {S::NoClient, S::Closing, S::Closing, true},
      {S::NoClient, S::NotAsked, S::NotAsked, true},
      {S::NoClient, S::NoClient, S::NoClient, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first) * 10 + static_cast<int>(c.second));
    fakes::ScriptedCloser first = Scripted(c.first), second = Scripted(c.second);
    ClientClosers closers(first, second);
    EXPECT_EQ(closers.Start(PowerAction::PowerOff), c.started);
    EXPECT_EQ(first.started.size(), 1u);
    EXPECT_EQ(second.started.size(), c.secondAsked ? 1u : 0u);
    // The wait and its end belong to the closer that was asked last.
    fakes::ScriptedCloser& asked = c.secondAsked ? second : first;
    fakes::ScriptedCloser& other = c.secondAsked ? first : second;
    EXPECT_FALSE(closers.Finished());
    asked.finished = true;
    EXPECT_TRUE(closers.Finished());
    closers.Abandon();
    EXPECT_EQ(asked.abandoned, 1);
    EXPECT_EQ(other.abandoned, 0);
    EXPECT_EQ(other.finishedAsked, 0);
  }
}

// A first closer that goes on looking after its start and comes to no client: the second is asked
// then, for the same action, and what it comes to is the close's.
TEST(ClientClosers, AskTheSecondWhenTheFirstsLookEndsWithNoClient) {
  using S = ClientCloser::Started;
  using O = ClientCloser::Outcome;
  const struct {
    O first;           // what the first's look came to
    S second;          // the second's start, when asked
    bool secondAsked;
    bool waitsForSecond;
    O result;
  } cases[] = {
      {O::Ended, S::Closing, false, false, O::Ended},
      {O::Refused, S::Closing, false, false, O::Refused},
      {O::Denied, S::Closing, false, false, O::Denied},  // a client was there: the first's word stands
      {O::NoClient, S::Closing, true, true, O::Ended},
      {O::NoClient, S::NoClient, true, false, O::NoClient},
      {O::NoClient, S::NotAsked, true, false, O::NotAsked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first) * 10 + static_cast<int>(c.second));
    fakes::ScriptedCloser first = Scripted(S::Closing), second = Scripted(c.second);
    ClientClosers closers(first, second);
    ASSERT_EQ(closers.Start(PowerAction::Reboot), S::Closing);
    EXPECT_FALSE(closers.Finished());
    EXPECT_EQ(second.started.size(), 0u) << "asked while the first still looks";
    first.finished = true;
    first.result = c.first;
    EXPECT_EQ(closers.Finished(), !c.waitsForSecond);
    EXPECT_EQ(second.started.size(), c.secondAsked ? 1u : 0u);
    if (c.secondAsked) {
      EXPECT_EQ(second.started, std::vector<PowerAction>{PowerAction::Reboot});
    }
    if (c.waitsForSecond) {
      EXPECT_FALSE(closers.Finished());
      second.finished = true;
    }
    EXPECT_TRUE(closers.Finished());
    EXPECT_EQ(closers.Result(), c.result);
    EXPECT_EQ(second.started.size(), c.secondAsked ? 1u : 0u) << "the second is asked once";
    closers.Abandon();
    EXPECT_EQ((c.secondAsked ? second : first).abandoned, 1);
    EXPECT_EQ((c.secondAsked ? first : second).abandoned, 0);
  }
}

}  // namespace
}  // namespace hx
