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
  }
}

// Another program's window is asked whether it is eMule's, and nothing more.
TEST_F(EmuleClose, NoClientRunningIsSaidAndNothingIsWaitedFor) {
  EmuleStandIn other({L"--not-emule"}, folder_ / L"other.txt", 0);
  ASSERT_TRUE(other.Ready());
  EmuleCloser closer(log_.Sink());
  EXPECT_EQ(closer.Start(PowerAction::PowerOff), ClientCloser::Started::NoClient);
  EXPECT_TRUE(closer.Finished());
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
