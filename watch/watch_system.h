// The headless watcher's ties to the system around it: the cancel socket in its runtime directory,
// the message to logged-in terminals and systemd's notification socket.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd_linux.h"

namespace hx::watch {

// The socket's folder: $RUNTIME_DIRECTORY (systemd's RuntimeDirectory=), else
// $XDG_RUNTIME_DIR/harlomyx-watch, else /run/harlomyx-watch.
std::vector<std::string> RuntimeDirectories();
inline constexpr char kSocketName[] = "control";

// The watcher's end: a stream socket only root and the watcher's own user may use. Every user can
// connect; the peer's credentials decide at once. A peer that may not cancel is answered "denied"
// without a word read from it; one that may is read as its word comes, through the caller's poll,
// and dropped when it says nothing within `wordBound`. Nothing here ever waits: a local user's
// silent connections cannot hold the loop.
class CancelSocket {
 public:
  static constexpr std::chrono::milliseconds kWordBound{1000};
  // New connections taken at one wake-up: the rest wait for the next turn of the loop, after its
  // signals and timers.
  static constexpr std::size_t kAcceptsPerWake = 16;
  // Allowed peers waiting for their word at once; a newer one drops the oldest.
  static constexpr std::size_t kPeersWaiting = 4;

  // Creates the folder when needed and binds "<dir>/control"; nullopt with `error` when it cannot.
  static std::optional<CancelSocket> Open(const std::string& dir, std::string& error,
                                          std::chrono::milliseconds wordBound = kWordBound);
  CancelSocket(CancelSocket&& other) noexcept = default;
  CancelSocket& operator=(CancelSocket&&) = delete;
  ~CancelSocket();

  // What to poll: the listening socket first, then each allowed peer not heard yet.
  std::vector<pollfd> PollSet() const;
  // Milliseconds until the first waiting peer is dropped; -1 when none waits.
  int TimeoutMs() const;

  // A connection answered: its user's id, and whether it asked to cancel and may.
  struct Request {
    uid_t uid = 0;
    bool allowed = false;
  };
  // After a poll of PollSet() (`polled`: what it said, in that order): reads the waiting peers that
  // wrote and drops those past their bound, then takes at most kAcceptsPerWake new connections. Every
  // refusal, and a cancel that is allowed, in the order answered.
  std::vector<Request> Serve(std::span<const pollfd> polled);

 private:
  struct Peer {
    lnx::UniqueFd fd;
    uid_t uid = 0;
    std::chrono::steady_clock::time_point deadline;
    std::string word;  // what it said so far
  };
  // What a peer has said by now.
  enum class Said { Cancel, NotYet, Else };
  static Said Hear(Peer& peer);

  CancelSocket(lnx::UniqueFd fd, std::string path, std::chrono::milliseconds wordBound)
      : fd_(std::move(fd)), path_(std::move(path)), wordBound_(wordBound) {}
  lnx::UniqueFd fd_;
  std::string path_;
  std::chrono::milliseconds wordBound_;
  std::vector<Peer> peers_;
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
