// The eMule family's close against a real windowed program: hx_emule_stand_in (built beside the
// tests) answers eMule's registered message and the session messages as eMule does, and notes what
// it was sent.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/client_closer_win.h"
#include "tests/win/emule_stand_in.h"
#include "tests/win/test_util_win.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using hx::ClientCloser;
using hx::PowerAction;
using hx::win::EmuleCloser;
using hx::win::test::EmuleStandIn;

// Polls `done` until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// The closer's log, shared with its asking thread, which may outlive the closer.
class LogLines {
 public:
  std::function<void(const std::wstring&)> Sink() const {
    return [state = state_](const std::wstring& line) {
      const std::lock_guard lock(state->mutex);
      state->lines.push_back(line);
    };
  }
  std::wstring All() const {
    const std::lock_guard lock(state_->mutex);
    std::wstring all;
    for (const std::wstring& line : state_->lines) all += line + L"\n";
    return all;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::wstring> lines;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class EmuleClose : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = hx::win::test::FreshTempFolder(L"hx-emule-close-"); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  LogLines log_;
};

// The client is found whichever of eMule's two GUIDs it answers to, is sent WM_QUERYENDSESSION and
// then WM_ENDSESSION(TRUE), and counts as finished only once its process has ended: its save (longer
// than the messages' time-out) is over by then.
TEST_F(EmuleClose, FindsTheClientByEitherGuidAndWaitsForItsEnd) {
  const struct {
    const wchar_t* guid;
    PowerAction action;
  } cases[] = {{nullptr, PowerAction::PowerOff}, {L"--older", PowerAction::Reboot}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.guid ? "older GUID" : "current GUID");
    const fs::path record = folder_ / (c.guid ? L"older.txt" : L"current.txt");
    EmuleStandIn client(c.guid ? std::vector<std::wstring>{c.guid} : std::vector<std::wstring>{}, record, 3000);
    ASSERT_TRUE(client.Ready());

    EmuleCloser closer(log_.Sink());
    ASSERT_EQ(closer.Start(c.action), ClientCloser::Started::Closing) << log_.All();
    ASSERT_TRUE(WaitFor([&] { return closer.Finished(); }, 30s)) << "the client never ended\n" << log_.All();
    EXPECT_FALSE(client.Running()) << "finished while the client still runs";
    EXPECT_EQ(client.Record(), "ready\nWM_QUERYENDSESSION\nWM_ENDSESSION 1\nsaved\n");
    EXPECT_TRUE(closer.Finished()) << "finished stays finished";
    EXPECT_EQ(closer.Result(), ClientCloser::Outcome::Ended);
  }
}

// A client whose window's thread is busy most of each second (saving, redrawing a long list) does
// not answer the first look in time; it is asked again until it answers, and then closed. Two
// copies (either GUID, one saving slowly) are both closed, and the close is finished only once both
// have ended.
TEST_F(EmuleClose, ABusyClientAndEveryCopyAreFoundAndSave) {
  const std::string saved = "ready\nWM_QUERYENDSESSION\nWM_ENDSESSION 1\nsaved\n";
  const struct {
    const char* name;
    std::vector<std::vector<std::wstring>> options;
    unsigned long save;
  } cases[] = {
      {"busy", {{L"--busy"}}, 0},
      {"two copies", {{}, {L"--older"}}, 3000},
      {"two busy copies", {{L"--busy"}, {L"--busy", L"--older"}}, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<EmuleStandIn>> clients;
    for (const auto& options : c.options) {
      const fs::path record = folder_ / (std::string(c.name) + std::to_string(clients.size()) + ".txt");
      clients.push_back(std::make_unique<EmuleStandIn>(options, record, c.save));
    }
    for (const auto& client : clients) ASSERT_TRUE(client->Ready());

    EmuleCloser closer(log_.Sink());
    ASSERT_EQ(closer.Start(PowerAction::PowerOff), ClientCloser::Started::Closing) << log_.All();
    ASSERT_TRUE(WaitFor([&] { return closer.Finished(); }, 60s)) << "never finished\n" << log_.All();
    EXPECT_EQ(closer.Result(), ClientCloser::Outcome::Ended) << log_.All();
    for (const auto& client : clients) {
      EXPECT_FALSE(client->Running()) << "finished while a copy still runs\n" << log_.All();
      EXPECT_EQ(client->Record(), saved);
    }
  }
}

// A client that turns WM_QUERYENDSESSION down is not waited for: the close is finished while it
// still runs (once a copy beside it that agreed has ended), and says it was refused.
TEST_F(EmuleClose, ARefusalIsToldWithoutWaitingForTheClient) {
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "beside a copy that saves" : "alone");
    const LogLines log;
    EmuleStandIn refusing({L"--refuse"}, folder_ / (beside ? L"refusing2.txt" : L"refusing1.txt"), 0);
    ASSERT_TRUE(refusing.Ready());
    std::unique_ptr<EmuleStandIn> agreeing;
    if (beside) {
      agreeing = std::make_unique<EmuleStandIn>(std::vector<std::wstring>{L"--older"}, folder_ / L"agreeing.txt", 2000);
      ASSERT_TRUE(agreeing->Ready());
    }

    EmuleCloser closer(log.Sink());
    ASSERT_EQ(closer.Start(PowerAction::Reboot), ClientCloser::Started::Closing) << log.All();
    ASSERT_TRUE(WaitFor([&] { return closer.Finished(); }, 30s)) << "the refusing client was waited for\n"
                                                                  << log.All();
    EXPECT_EQ(closer.Result(), ClientCloser::Outcome::Refused);
    EXPECT_TRUE(refusing.Running());
    EXPECT_EQ(refusing.Record(), "ready\nWM_QUERYENDSESSION\n");
    EXPECT_NE(log.All().find(L"turned WM_QUERYENDSESSION down"), std::wstring::npos) << log.All();
    if (agreeing) {
      EXPECT_FALSE(agreeing->Running()) << "finished before the copy that agreed had ended";
      EXPECT_EQ(agreeing->Record(), "ready\nWM_QUERYENDSESSION\nWM_ENDSESSION 1\nsaved\n");
    }
  }
}

// A look given up while the busy client has not answered yet asks it nothing afterwards, though its
// answer comes later.
TEST_F(EmuleClose, AbandoningTheLookAsksNothingMore) {
  EmuleStandIn client({L"--busy"}, folder_ / L"busy.txt", 0);
  ASSERT_TRUE(client.Ready());
  EmuleCloser closer(log_.Sink());
  ASSERT_EQ(closer.Start(PowerAction::PowerOff), ClientCloser::Started::Closing) << log_.All();
  closer.Abandon();
  EXPECT_TRUE(closer.Finished());
  // A few of its busy seconds, in which a look that went on would have found it.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(client.Record(), "ready\n") << log_.All();
  EXPECT_TRUE(client.Running());
}

// A window the system would not let be messaged (a client run as administrator, which Wine cannot
// show: the sending is stood in) is a client found but not asked, not "no client"; unless the
// program's name says it is none of eMule's kind (an administrator's Task Manager, say).
TEST_F(EmuleClose, AWindowTheSystemWillNotLetBeAskedIsToldApart) {
  const fs::path other = folder_ / L"hx_other_program.exe";
  ASSERT_TRUE(fs::copy_file(hx::win::test::BinDir() / L"hx_emule_stand_in.exe", other));
  const struct {
    const char* name;
    fs::path program;
    ClientCloser::Outcome result;
  } cases[] = {
      {"eMule's kind", {}, ClientCloser::Outcome::Denied},
      {"another program", other, ClientCloser::Outcome::NoClient},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LogLines log;
    EmuleStandIn client({}, folder_ / (std::string(c.name) + ".txt"), 0, c.program);
    ASSERT_TRUE(client.Ready());
    const DWORD elevated = client.Id();
    const hx::win::ProbeSend send = [elevated](HWND window, UINT message, UINT flags, UINT milliseconds,
                                               DWORD_PTR& answer) -> DWORD {
      DWORD owner = 0;
      if (::GetWindowThreadProcessId(window, &owner) != 0 && owner == elevated) return ERROR_ACCESS_DENIED;
      return hx::win::SendProbe(window, message, flags, milliseconds, answer);
    };

    EmuleCloser closer(log.Sink(), send);
    ASSERT_EQ(closer.Start(PowerAction::PowerOff), ClientCloser::Started::Closing) << log.All();
    ASSERT_TRUE(WaitFor([&] { return closer.Finished(); }, 30s)) << log.All();
    EXPECT_EQ(closer.Result(), c.result) << log.All();
    EXPECT_EQ(log.All().find(L"administrator") != std::wstring::npos,
              c.result == ClientCloser::Outcome::Denied)
        << log.All();
    EXPECT_EQ(client.Record(), "ready\n");
    EXPECT_TRUE(client.Running());
  }
}

// Another program's window is asked whether it is eMule's, and nothing more. The look goes on
// after the start (Start waits for no window): its end says there was no client.
TEST_F(EmuleClose, NoClientRunningIsSaidAndNothingIsWaitedFor) {
  EmuleStandIn other({L"--not-emule"}, folder_ / L"other.txt", 0);
  ASSERT_TRUE(other.Ready());
  EmuleCloser closer(log_.Sink());
  EXPECT_EQ(closer.Start(PowerAction::PowerOff), ClientCloser::Started::Closing);
  ASSERT_TRUE(WaitFor([&] { return closer.Finished(); }, 30s)) << log_.All();
  EXPECT_EQ(closer.Result(), ClientCloser::Outcome::NoClient);
  EXPECT_NE(log_.All().find(L"no eMule-family client"), std::wstring::npos) << log_.All();
  EXPECT_EQ(other.Record(), "ready\n") << "another program was asked to end";
  EXPECT_TRUE(other.Running());
}

// A client that agrees to the end but never ends is waited for as long as the controller asks, gets
// no second request, and is left running when the wait is given up, its process let go.
TEST_F(EmuleClose, AClientThatNeverEndsIsWaitedForUntilAbandoned) {
  EmuleStandIn client({L"--ignore"}, folder_ / L"ignoring.txt", 0);
  ASSERT_TRUE(client.Ready());

  EmuleCloser closer(log_.Sink());
  ASSERT_EQ(closer.Start(PowerAction::PowerOff), ClientCloser::Started::Closing) << log_.All();
  const std::string asked = "ready\nWM_QUERYENDSESSION\nWM_ENDSESSION 1\n";
  ASSERT_TRUE(WaitFor([&] { return client.Record() == asked; }, 10s)) << client.Record();
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_FALSE(closer.Finished()) << "tick " << tick;
    // Each look goes by the process: the stand-in is idle in its message loop, asked nothing more.
    EXPECT_TRUE(client.Running());
    EXPECT_EQ(client.Record(), asked);
  }
  closer.Abandon();
  EXPECT_TRUE(closer.Finished()) << "nothing is waited for once given up";
  EXPECT_TRUE(client.Running()) << "giving up leaves the client as it is";
  EXPECT_EQ(client.Record(), asked);

  // Ended now, with the test's own handles closed: a process still open anywhere could be opened
  // again by its id.
  const DWORD id = client.End();
  const auto gone = [id] {
    const HANDLE again = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    if (again == nullptr) return true;
    ::CloseHandle(again);
    return false;
  };
  EXPECT_TRUE(WaitFor(gone, 10s)) << "the closer still holds the client's process";
}

}  // namespace
