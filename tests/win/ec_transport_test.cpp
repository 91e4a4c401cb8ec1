// The Windows socket transport for amuled's External Connections, against sockets of our own on
// loopback: nothing listening, and a listener that never answers.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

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

// A TCP socket listening on a free port of `address` (numeric, IPv4 or IPv6); port 0 when it
// cannot.
class ListeningSocket {
 public:
  explicit ListeningSocket(const std::string& address) {
    sockaddr_storage storage{};
    int length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      length = sizeof *v6;
    } else {
      return;
    }
    socket_ = socket(storage.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET || bind(socket_, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&storage), &length) != 0 || listen(socket_, 4) != 0) {
      return;
    }
    port_ = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  }
  ~ListeningSocket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  std::uint16_t Port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

// The addresses an aMule may be bound to here are this machine's own (a socket listens on each
// one), and a link to any of them is waited for through the process listening on its port; a link
// to another machine's address is not, though a process here listens on that port.
TEST(ListenerProcess, ALinkToAnyAddressOfThisMachineIsWaitedFor) {
  Winsock winsock;
  ASSERT_TRUE(winsock.Started());
  const std::vector<std::string> local = win::LocalAddresses();
  ASSERT_FALSE(local.empty()) << "no address listed";
  std::string here;  // the first that is not loopback
  for (const std::string& address : local) {
    in_addr v4{};
    const bool isV4 = inet_pton(AF_INET, address.c_str(), &v4) == 1;
    if (!isV4 && address.rfind("fe80:", 0) == 0) continue;  // link-local: bound only with its zone
    EXPECT_NE(ListeningSocket(address).Port(), 0) << address << " is not this machine's";
    if (here.empty() && isV4 && v4.S_un.S_un_b.s_b1 != 127) here = address;
  }

  ListeningSocket anywhere("0.0.0.0");
  ASSERT_NE(anywhere.Port(), 0);
  EXPECT_FALSE(win::LinkProcess({"198.51.100.7", anywhere.Port(), kHash})) << "another machine's aMule is waited for";

  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    GTEST_SKIP() << "Wine's TCP table names no owning process";
  }
  for (const std::string& host : {std::string("127.0.0.1"), std::string("localhost"), here}) {
    if (host.empty()) continue;
    ListeningSocket listening(host == "localhost" ? "127.0.0.1" : host);
    ASSERT_NE(listening.Port(), 0) << host;
    const std::function<bool()> running = win::LinkProcess({host, listening.Port(), kHash});
    ASSERT_TRUE(running) << "the listener of a link to " << host << " not found";
    EXPECT_TRUE(running()) << host;
  }
}

}  // namespace
}  // namespace hx
