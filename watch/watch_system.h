// The headless watcher's ties to the system around it: the cancel socket in its runtime directory,
// the message to logged-in terminals and systemd's notification socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hx::watch {

// The socket's folder: $RUNTIME_DIRECTORY (systemd's RuntimeDirectory=), else
// $XDG_RUNTIME_DIR/harlomyx-watch, else /run/harlomyx-watch.
std::vector<std::string> RuntimeDirectories();
inline constexpr char kSocketName[] = "control";

// The watcher's end: a stream socket only root and the watcher's own user may use. Every user can
// connect; the peer credentials are checked on every connection, and a refusal is answered.
class CancelSocket {
 public:
  // Creates the folder when needed and binds "<dir>/control"; nullopt with `error` when it cannot.
  static std::optional<CancelSocket> Open(const std::string& dir, std::string& error);
  CancelSocket(CancelSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  CancelSocket& operator=(CancelSocket&&) = delete;
  ~CancelSocket();
  int Descriptor() const noexcept { return fd_; }
  // One waiting connection: its user's id and whether it asked to cancel and may. nullopt when
  // nothing was waiting or it said nothing that counts.
  struct Request {
    uid_t uid = 0;
    bool allowed = false;
  };
  std::optional<Request> Accept();

 private:
  CancelSocket(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// --cancel: 0 when a watcher took it, 3 when one refused, 1 when none answered ("ok" or "denied")
// within `timeout`, which bounds the connect as well as the wait for the answer.
int SendCancel(const std::vector<std::string>& dirs, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The terminals of logged-in users: $HARLOMYX_WATCH_TERMINALS (paths separated by ":") when set,
// else the USER_PROCESS entries of utmp.
std::vector<std::string> LoggedInTerminals();
// Writes the message to each terminal, as wall does (a bell, a banner line, CR LF, the message's own
// lines ending in CR LF too); never blocks on a stuck terminal. The number reached.
int WriteToTerminals(const std::vector<std::string>& terminals, const std::string& message);

// sd_notify when NOTIFY_SOCKET is set; nothing otherwise.
void NotifySystemd(const std::string& state);

}  // namespace hx::watch
