/*
 * Offers blocking transfers with a time limit over one non-blocking Winsock socket. The
 * constructor starts Winsock and the destructor closes the socket before giving Winsock up.
 * Connect stores the first address that answers in socket_, which Send and Receive use until
 * Close. They wait in select only when a call would block, so the deadline is not looked at while
 * data keeps flowing. Winsock error codes from all of these paths go through FromError to become
 * results.
 */
#include "platform/ec_transport.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace hx {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Splits the time left into whole seconds and the rest: 2,500,000 microseconds become 2 s and
// 500,000. Past the deadline it stays zero, which makes select check once and return; a null
// pointer there would wait without limit.
timeval LeftTime(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  timeval time{};
  if (left > 0) {
    time.tv_sec = static_cast<long>(left / 1000000);
    time.tv_usec = static_cast<long>(left % 1000000);
  }
  return time;
}

// Waits until the socket can be written (or, for a connect, has failed) or read, or the deadline
// passes. select() rather than WSAPoll, which misses a refused connect on older Windows.
ec::IoResult WaitFor(SOCKET socket, bool write, Clock::time_point deadline) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(socket, &ready);
  FD_SET(socket, &failed);
  timeval time = LeftTime(deadline);
  // Winsock reports a failed connect in the third set, not in the write set, so without `failed` a
  // refusal would look like a timeout. The first argument is ignored on Windows.
  const int count = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &time);
  if (count == 0) return ec::IoResult::TimedOut;
  return count > 0 ? ec::IoResult::Ok : ec::IoResult::Failed;  // errors show in the call that follows
}

// Takes codes both from WSAGetLastError and from SO_ERROR, which share the same numbering. Codes
// not listed count as Failed.
ec::IoResult FromError(int error) {
  switch (error) {
    case WSAECONNREFUSED: return ec::IoResult::Refused;
    case WSAETIMEDOUT: return ec::IoResult::TimedOut;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN: return ec::IoResult::Closed;
    default: return ec::IoResult::Failed;
  }
}

class WinsockTransport final : public ec::Transport {
 public:
  WinsockTransport() {
    WSADATA data;
    // When this fails, Connect refuses to go on and socket_ stays invalid, so Send and Receive
    // report Failed too.
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockTransport() override {
    Close();
    // Winsock counts its startups per process, so only a successful one may be paired with a
    // cleanup; an extra call could end Winsock for other users in the process.
    if (started_) WSACleanup();
  }

  ec::IoResult Connect(const std::string& host, std::uint16_t port, milliseconds timeout) override {
    Close();
    if (!started_) return ec::IoResult::Failed;
    const Clock::time_point deadline = Clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
      return ec::IoResult::Failed;
    }
    ec::IoResult result = ec::IoResult::Failed;
    for (const addrinfo* address = found; address; address = address->ai_next) {
      result = ConnectTo(*address, deadline);
      // Refused, Closed and Failed move on to the next address; the last result is the one
      // returned.
      if (result == ec::IoResult::Ok || result == ec::IoResult::TimedOut) break;
    }
    freeaddrinfo(found);
    return result;
  }

  ec::IoResult Send(std::span<const std::uint8_t> bytes, milliseconds timeout) override {
    if (socket_ == INVALID_SOCKET) return ec::IoResult::Failed;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
      // send takes its length as an int, so a large buffer goes out in pieces of at most 1,048,576
      // bytes. 3,000,000 bytes need at least three calls, the third for 902,848 bytes if the first
      // two are taken whole.
      const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
      const int sent = send(socket_, reinterpret_cast<const char*>(bytes.data()), chunk, 0);
      if (sent > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
      } else if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        if (const ec::IoResult waited = WaitFor(socket_, true, deadline); waited != ec::IoResult::Ok) return waited;
      } else {
        return FromError(WSAGetLastError());
      }
    }
    return ec::IoResult::Ok;
  }

  ec::IoResult Receive(std::span<std::uint8_t> into, milliseconds timeout) override {
    if (socket_ == INVALID_SOCKET) return ec::IoResult::Failed;
    const Clock::time_point deadline = Clock::now() + timeout;
    // Returns Ok only once the whole span is filled; an empty span is Ok at once, without touching
    // the socket.
    while (!into.empty()) {
      const int chunk = static_cast<int>(std::min<std::size_t>(into.size(), 1 << 20));
      const int got = recv(socket_, reinterpret_cast<char*>(into.data()), chunk, 0);
      if (got > 0) {
        into = into.subspan(static_cast<std::size_t>(got));
      } else if (got == 0) {
        return ec::IoResult::Closed;
      } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
        if (const ec::IoResult waited = WaitFor(socket_, false, deadline); waited != ec::IoResult::Ok) return waited;
      } else {
        return FromError(WSAGetLastError());
      }
    }
    return ec::IoResult::Ok;
  }

  void Close() override {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    // Marks the socket as gone, so that a second Close does nothing and later transfers fail at
    // their first check.
    socket_ = INVALID_SOCKET;
  }

 private:
  ec::IoResult ConnectTo(const addrinfo& address, Clock::time_point deadline) {
    const SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (s == INVALID_SOCKET) return ec::IoResult::Failed;
    u_long nonBlocking = 1;
    ec::IoResult result = ec::IoResult::Ok;
    // Has to come before connect, which would otherwise block for as long as the system likes,
    // whatever the deadline.
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
      result = ec::IoResult::Failed;
    } else if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
      const int error = WSAGetLastError();
      // A non-blocking connect normally reports WSAEWOULDBLOCK while it is under way; another code
      // means that the attempt has already ended.
      if (error != WSAEWOULDBLOCK) {
        result = FromError(error);
      } else if ((result = WaitFor(s, true, deadline)) == ec::IoResult::Ok) {
        // select also returns Ok when the attempt failed, so the socket's own error decides: 0 is
        // connected, WSAECONNREFUSED becomes Refused.
        int socketError = 0;
        int length = sizeof socketError;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socketError), &length) != 0) {
          result = ec::IoResult::Failed;
        } else if (socketError != 0) {
          result = FromError(socketError);
        }
      }
    }
    if (result != ec::IoResult::Ok) {
      closesocket(s);
      return result;
    }
    socket_ = s;
    return result;
  }

  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace

std::unique_ptr<ec::Transport> MakeSocketTransport() { return std::make_unique<WinsockTransport>(); }

}  // namespace hx
