// The Windows socket transport for amuled's External Connections, against sockets of our own on
// loopback: nothing listening, and a listener that never answers.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>

#include "core/ec_client.h"
#include "platform/ec_transport.h"
#include "platform/listener_win.h"
#include "platform/md5.h"

namespace hx {
namespace {

using namespace std::chrono_literals;

// Winsock started for the test's own sockets.
class Winsock {
 public:
  Winsock() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~Winsock() {
    if (started_) WSACleanup();
  }
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

// A TCP socket bound to a free loopback port.
class LoopbackSocket {
 public:
  LoopbackSocket() : socket_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (socket_ == INVALID_SOCKET || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback socket";
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackSocket() { Close(); }
  bool Listen() { return listen(socket_, 4) == 0; }
  void Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  std::uint16_t Port() const { return port_; }

 private:
  SOCKET socket_;
  std::uint16_t port_ = 0;
};

std::optional<ec::Md5Digest> Md5(std::span<const std::uint8_t> bytes) { return PlatformMd5(bytes); }

constexpr char kHash[] = "0a96069a45075563f78d6301f726e417";

TEST(EcSocketTransport, SaysRefusedWhenNothingListens) {
  Winsock winsock;
  ASSERT_TRUE(winsock.Started());
  LoopbackSocket closed;
  const std::uint16_t port = closed.Port();
  closed.Close();
  const auto transport = MakeSocketTransport();
  EXPECT_EQ(ec::QueryDownloads(*transport, {"127.0.0.1", port, kHash}, Md5, 5000ms).failure, ec::Failure::Refused);
}

TEST(EcSocketTransport, TimesOutOnAPeerThatNeverAnswers) {
  Winsock winsock;
  ASSERT_TRUE(winsock.Started());
  LoopbackSocket silent;
  ASSERT_TRUE(silent.Listen());
  const auto transport = MakeSocketTransport();
  EXPECT_EQ(ec::QueryDownloads(*transport, {"127.0.0.1", silent.Port(), kHash}, Md5, 300ms).failure,
            ec::Failure::TimedOut);
}

}  // namespace
}  // namespace hx

namespace hx {
namespace {

// aMule on this machine is waited for through the process that listens on its port: here, this
// test's own listener; nothing for a port no one listens on.
TEST(ListenerProcess, FindsTheProcessListeningOnAPortAndNoneForAClosedOne) {
  Winsock winsock;
  ASSERT_TRUE(winsock.Started());
  LoopbackSocket closed;
  const std::uint16_t port = closed.Port();
  closed.Close();
  EXPECT_FALSE(win::ListenerProcess(port));
  LoopbackSocket bound;  // bound, not listening: no server
  EXPECT_FALSE(win::ListenerProcess(bound.Port()));

  // Wine lists the listeners but names no owner (process 0): the close then waits for the drop.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    GTEST_SKIP() << "Wine's TCP table names no owning process";
  }
  LoopbackSocket listening;
  ASSERT_TRUE(listening.Listen());
  const std::function<bool()> running = win::ListenerProcess(listening.Port());
  ASSERT_TRUE(running) << "the listener on " << listening.Port() << " not found";
  EXPECT_TRUE(running()) << "this process runs";
}

}  // namespace
}  // namespace hx
