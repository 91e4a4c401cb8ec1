#include "watch/watch_system.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>
#include <utmpx.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace hx::watch {
namespace {

// The connections the kernel keeps waiting for accept.
constexpr int kQueueLength = 64;

bool FillAddress(sockaddr_un& address, const std::string& path) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::vector<std::string> RuntimeDirectories() {
  std::vector<std::string> dirs;
  if (const char* runtime = std::getenv("RUNTIME_DIRECTORY"); runtime != nullptr && runtime[0] != '\0') {
    // systemd may list several, separated by ":"; the first is ours.
    dirs.emplace_back(std::string(runtime).substr(0, std::string(runtime).find(':')));
  }
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] != '\0') {
    dirs.push_back(std::string(xdg) + "/harlomyx-watch");
  }
  dirs.emplace_back("/run/harlomyx-watch");
  return dirs;
}

// ---- cancel ----

std::optional<CancelSocket> CancelSocket::Open(const std::string& dir, std::string& error,
                                               std::chrono::milliseconds wordBound) {
  // Every user may reach the socket, whatever the umask: the peer check decides, and answers a
  // refusal, so that --cancel can tell "refused" from "no watcher".
  if (::mkdir(dir.c_str(), 0755) == 0) {
    if (::chmod(dir.c_str(), 0755) != 0) {
      error = dir + ": " + std::strerror(errno);
      return std::nullopt;
    }
  } else if (errno != EEXIST) {
    error = dir + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string path = dir + "/" + kSocketName;
  sockaddr_un address;
  if (!FillAddress(address, path)) {
    error = path + ": name too long";
    return std::nullopt;
  }
  lnx::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    error = std::string("socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  // A socket left by a watcher that did not end cleanly; a live one answers connect, or has its
  // queue full (EAGAIN: never waited for, whatever fills it).
  if (const lnx::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); probe) {
    if (::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN) {
      error = path + ": another harlomyx-watch is running";
      return std::nullopt;
    }
  }
  ::unlink(path.c_str());
  const mode_t old = ::umask(0077);
  const bool bound = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(old);
  // Room for a burst of connections: each is answered at once, a few at each turn of the loop.
  if (!bound || ::chmod(path.c_str(), 0666) != 0 || ::listen(fd.Get(), kQueueLength) != 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return CancelSocket(std::move(fd), path, wordBound);
}

CancelSocket::~CancelSocket() {
  if (!fd_) return;
  fd_.Reset();
  ::unlink(path_.c_str());
}

std::vector<pollfd> CancelSocket::PollSet() const {
  std::vector<pollfd> set{{fd_.Get(), POLLIN, 0}};
  for (const Peer& peer : peers_) set.push_back({peer.fd.Get(), POLLIN, 0});
  return set;
}

int CancelSocket::TimeoutMs() const {
  if (peers_.empty()) return -1;
  const auto now = std::chrono::steady_clock::now();
  auto first = peers_.front().deadline;
  for (const Peer& peer : peers_) first = std::min(first, peer.deadline);
  if (first <= now) return 0;
  // Rounded up: a poll that wakes early would find the peer not yet due.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(first - now).count());
}

CancelSocket::Said CancelSocket::Hear(Peer& peer) {
  static constexpr std::string_view kWord = "cancel";
  char buffer[16];
  const ssize_t got = ::recv(peer.fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Said::NotYet : Said::Else;
  if (got == 0) return Said::Else;  // gone without its word
  peer.word.append(buffer, std::min(static_cast<std::size_t>(got), kWord.size() - peer.word.size()));
  if (peer.word.size() < kWord.size()) return kWord.starts_with(peer.word) ? Said::NotYet : Said::Else;
  return peer.word == kWord ? Said::Cancel : Said::Else;
}

std::vector<CancelSocket::Request> CancelSocket::Serve(std::span<const pollfd> polled) {
  std::vector<Request> requests;
  const auto answer = [&](Peer& peer) {
    [[maybe_unused]] const ssize_t sent = ::send(peer.fd.Get(), "ok\n", 3, MSG_DONTWAIT | MSG_NOSIGNAL);
    requests.push_back({peer.uid, true});
  };
  // The peers that were polled come first in peers_, in the poll set's order after the socket.
  const auto now = std::chrono::steady_clock::now();
  std::vector<Peer> waiting;
  for (std::size_t i = 0; i < peers_.size(); ++i) {
    Peer& peer = peers_[i];
    const bool stirred = i + 1 < polled.size() && polled[i + 1].fd == peer.fd.Get() && polled[i + 1].revents != 0;
    const Said said = stirred ? Hear(peer) : Said::NotYet;
    if (said == Said::Cancel) {
      answer(peer);
    } else if (said == Said::NotYet && now < peer.deadline) {
      waiting.push_back(std::move(peer));
    }
  }
  peers_ = std::move(waiting);
  if (polled.empty() || polled[0].fd != fd_.Get() || polled[0].revents == 0) return requests;

  for (std::size_t taken = 0; taken < kAcceptsPerWake; ++taken) {
    lnx::UniqueFd client(::accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client) break;  // none left (or none to take now): the next wake-up tries again
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(client.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) continue;
    if (credentials.uid != 0 && credentials.uid != ::getuid()) {
      // Its credentials are the whole answer: nothing it sends is read.
      [[maybe_unused]] const ssize_t sent = ::send(client.Get(), "denied\n", 7, MSG_DONTWAIT | MSG_NOSIGNAL);
      requests.push_back({credentials.uid, false});
      continue;
    }
    Peer peer{std::move(client), credentials.uid, now + wordBound_, {}};
    // --cancel writes its word at once: it is often there already.
    const Said said = Hear(peer);
    if (said == Said::Cancel) {
      answer(peer);
    } else if (said == Said::NotYet) {
      if (peers_.size() == kPeersWaiting) peers_.erase(peers_.begin());  // the oldest, silent longest
      peers_.push_back(std::move(peer));
    }
  }
  return requests;
}

int SendCancel(const std::vector<std::string>& dirs, std::chrono::milliseconds timeout) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const timeval limit{static_cast<time_t>(seconds.count()),
                      static_cast<suseconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds).count())};
  for (const std::string& dir : dirs) {
    sockaddr_un address;
    if (!FillAddress(address, dir + "/" + kSocketName)) continue;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 1;
    // A watcher whose queue of connections is full would hold connect: SO_SNDTIMEO bounds it.
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
      ::close(fd);
      return 1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      continue;
    }
    char answer[16] = {};
    // A watcher may refuse from the credentials alone, and close before the word is sent: its
    // answer is read all the same.
    [[maybe_unused]] const bool sent = ::send(fd, "cancel\n", 7, MSG_NOSIGNAL) == 7;
    pollfd ready{fd, POLLIN, 0};
    const bool answered = ::poll(&ready, 1, static_cast<int>(timeout.count())) == 1 &&
                          ::read(fd, answer, sizeof answer - 1) > 0;
    ::close(fd);
    if (!answered) return 1;
    if (std::strncmp(answer, "ok\n", 3) == 0) return 0;
    return std::strncmp(answer, "denied\n", 7) == 0 ? 3 : 1;
  }
  return 1;
}

// ---- terminals ----

std::vector<std::string> LoggedInTerminals() {
  std::vector<std::string> terminals;
  if (const char* given = std::getenv("HARLOMYX_WATCH_TERMINALS"); given != nullptr) {
    std::string list(given);
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t end = std::min(list.find(':', start), list.size());
      if (end > start) terminals.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    return terminals;
  }
  ::setutxent();
  while (const utmpx* entry = ::getutxent()) {
    if (entry->ut_type != USER_PROCESS || entry->ut_line[0] == '\0') continue;
    const std::string line(entry->ut_line, ::strnlen(entry->ut_line, sizeof entry->ut_line));
    if (line.find('/') != std::string::npos && line.rfind("pts/", 0) != 0) continue;  // only /dev's own names
    if (line.find("..") != std::string::npos) continue;
    terminals.push_back("/dev/" + line);
  }
  ::endutxent();
  return terminals;
}

int WriteToTerminals(const std::vector<std::string>& terminals, const std::string& message) {
  // A terminal may take its output raw: each line of the message ends in CR LF, as the banner's do.
  std::string lines;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r')) lines += '\r';
    lines += message[i];
  }
  const std::string text = "\a\r\nBroadcast message from harlomyx-watch:\r\n\r\n" + lines + "\r\n\r\n";
  int reached = 0;
  for (const std::string& terminal : terminals) {
    const int fd = ::open(terminal.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Only terminals: a path that names anything else is not written to.
    if (::isatty(fd) && ::write(fd, text.data(), text.size()) > 0) ++reached;
    ::close(fd);
  }
  return reached;
}

void NotifySystemd(const std::string& state) {
  if (std::getenv("NOTIFY_SOCKET") != nullptr) sd_notify(0, state.c_str());
}

}  // namespace hx::watch
