/*
 * Gives callers blocking transfers with a time limit on top of one non-blocking TCP socket.
 * Connect resolves the host and tries its addresses in turn, and the first that answers leaves its
 * descriptor in fd_ for Send and Receive. Those two try the system call first and wait in poll
 * only when it would block. Results carry no byte count, so after a transfer that did not end in
 * Ok the caller cannot tell how much of the stream has moved.
 */
#include "platform/ec_transport.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace hx {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Cut off at 0 because poll takes a negative timeout as "wait for ever". Fractions are dropped:
// with 0.9 ms left this gives 0, and poll then checks once without waiting.
int LeftMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is ready for `events` or the deadline passes.
ec::IoResult WaitFor(int fd, short events, Clock::time_point deadline) {
  // A signal starts the wait again with the time left worked out afresh, so repeated signals do
  // not lengthen it.
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, LeftMs(deadline));
    if (ready > 0) return ec::IoResult::Ok;  // errors and hang-ups show in the call that follows
    if (ready == 0) return ec::IoResult::TimedOut;
    if (errno != EINTR) return ec::IoResult::Failed;
  }
}

class SocketTransport final : public ec::Transport {
 public:
  ~SocketTransport() override { Close(); }

  ec::IoResult Connect(const std::string& host, std::uint16_t port, milliseconds timeout) override {
    Close();
    // Taken before the look-up, so a slow look-up uses up time that the connection attempts would
    // have had.
    const Clock::time_point deadline = Clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
      return ec::IoResult::Failed;
    }
    ec::IoResult result = ec::IoResult::Failed;
    for (const addrinfo* address = found; address; address = address->ai_next) {
      result = ConnectTo(*address, deadline);
      // A refused or failed address lets the next one be tried. A timeout ends the loop, since all
      // the addresses share the one deadline. When none connects, the caller gets the result of
      // the last one tried.
      if (result == ec::IoResult::Ok || result == ec::IoResult::TimedOut) break;
    }
    freeaddrinfo(found);
    return result;
  }

  ec::IoResult Send(std::span<const std::uint8_t> bytes, milliseconds timeout) override {
    if (fd_ < 0) return ec::IoResult::Failed;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE would by
      // default end the process.
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (const ec::IoResult waited = WaitFor(fd_, POLLOUT, deadline); waited != ec::IoResult::Ok) return waited;
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else {
        return errno == EPIPE || errno == ECONNRESET ? ec::IoResult::Closed : ec::IoResult::Failed;
      }
    }
    return ec::IoResult::Ok;
  }

  ec::IoResult Receive(std::span<std::uint8_t> into, milliseconds timeout) override {
    if (fd_ < 0) return ec::IoResult::Failed;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!into.empty()) {
      const ssize_t got = recv(fd_, into.data(), into.size(), 0);
      if (got > 0) {
        into = into.subspan(static_cast<std::size_t>(got));
      } else if (got == 0) {
        // The request is never empty here, so 0 can only mean that the peer has ended its side.
        return ec::IoResult::Closed;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (const ec::IoResult waited = WaitFor(fd_, POLLIN, deadline); waited != ec::IoResult::Ok) return waited;
      } else if (errno != EINTR) {
        return errno == ECONNRESET ? ec::IoResult::Closed : ec::IoResult::Failed;
      }
    }
    return ec::IoResult::Ok;
  }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  ec::IoResult ConnectTo(const addrinfo& address, Clock::time_point deadline) {
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return ec::IoResult::Failed;
    ec::IoResult result = ec::IoResult::Ok;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
      if (errno == ECONNREFUSED) {
        result = ec::IoResult::Refused;
      } else if (errno != EINPROGRESS && errno != EINTR) {
        result = ec::IoResult::Failed;
      } else if ((result = WaitFor(fd, POLLOUT, deadline)) == ec::IoResult::Ok) {
        // Writable only says that the attempt is over; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
          result = ec::IoResult::Failed;
        } else if (error == ECONNREFUSED) {
          result = ec::IoResult::Refused;
        } else if (error != 0) {
          result = ec::IoResult::Failed;
        }
      }
    }
    if (result != ec::IoResult::Ok) {
      close(fd);
      return result;
    }
    // Stored only on success, so fd_ never holds a half-connected socket; the other outcomes have
    // closed theirs above.
    fd_ = fd;
    return result;
  }

  int fd_ = -1;
};

}  // namespace

std::unique_ptr<ec::Transport> MakeSocketTransport() { return std::make_unique<SocketTransport>(); }

}  // namespace hx
