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

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hx::watch {
namespace {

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

std::optional<CancelSocket> CancelSocket::Open(const std::string& dir, std::string& error) {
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
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  // A socket left by a watcher that did not end cleanly; a live one answers connect.
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      ::close(probe);
      ::close(fd);
      error = path + ": another harlomyx-watch is running";
      return std::nullopt;
    }
    ::close(probe);
  }
  ::unlink(path.c_str());
  const mode_t old = ::umask(0077);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(old);
  if (!bound || ::chmod(path.c_str(), 0666) != 0 || ::listen(fd, 4) != 0) {
    error = path + ": " + std::strerror(errno);
    ::close(fd);
    return std::nullopt;
  }
  return CancelSocket(fd, path);
}

CancelSocket::~CancelSocket() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

std::optional<CancelSocket::Request> CancelSocket::Accept() {
  // Every connection waiting: one that says nothing (a second watcher's look whether this one is
  // alive) does not hide the one behind it.
  for (;;) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return std::nullopt;
    ucred peer{};
    socklen_t length = sizeof peer;
    std::optional<Request> request;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0) {
      // The client writes its word at once; a silent one is not waited for long.
      pollfd ready{client, POLLIN, 0};
      char word[16] = {};
      if (::poll(&ready, 1, 1000) == 1 && ::read(client, word, sizeof word - 1) > 0 && std::strncmp(word, "cancel", 6) == 0) {
        request = Request{peer.uid, peer.uid == 0 || peer.uid == ::getuid()};
        const char* answer = request->allowed ? "ok\n" : "denied\n";
        [[maybe_unused]] const ssize_t sent = ::send(client, answer, std::strlen(answer), MSG_NOSIGNAL);
      }
    }
    ::close(client);
    if (request) return request;
  }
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
    const bool sent = ::send(fd, "cancel\n", 7, MSG_NOSIGNAL) == 7;
    pollfd ready{fd, POLLIN, 0};
    const bool answered = sent && ::poll(&ready, 1, static_cast<int>(timeout.count())) == 1 &&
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
