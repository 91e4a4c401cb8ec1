// aMule closed through its External Connections: a connection kept logged in beside the window, so
// that at the warning's end it is known at once whether there is an aMule to close, and the
// shutdown request goes over it without a wait. aMule drops the connection early in its shutdown and
// writes its downloads' files after; the close is over when the connection has dropped and, where
// the process can be watched, the process has ended.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/client_closer.h"
#include "core/ec_client.h"

namespace hx {

struct LinkCloserTiming {
  // The longest one look at the connection takes: how soon a close asked, a drop or the process's
  // end is seen, and how often a waiting aMule is woken.
  std::chrono::milliseconds slice{500};
  // Between two tries while aMule does not answer (not running, External Connections off).
  std::chrono::milliseconds retry{5000};
  // Between two tries after aMule turned the login down (a wrong password in amule.conf): each try
  // is a line in aMule's log.
  std::chrono::milliseconds turnedDownRetry{60000};
  // Connecting and logging in, and sending the request.
  std::chrono::milliseconds exchange{2000};
};

class LinkCloser final : public ClientCloser {
 public:
  using SettingsSource = std::function<std::optional<ec::LinkSettings>()>;
  using TransportMaker = std::function<std::unique_ptr<ec::Transport>()>;
  // Whether the aMule at the link's other end still runs, asked again until it says no; an empty
  // function when its process cannot be known (another machine, another user's process). Found
  // before the request, while aMule still listens.
  using ProcessWatch = std::function<std::function<bool()>(const ec::LinkSettings& settings)>;

  // `settings` is asked before each connection (amule.conf may change while the program runs); the
  // connection, its tries and the waits run on a thread of the closer's own, which ends soon after
  // the closer (it never holds up the program's end).
  LinkCloser(SettingsSource settings, TransportMaker transport, ec::Md5Function md5, ProcessWatch process = {},
             LinkCloserTiming timing = {});
  ~LinkCloser() override;
  LinkCloser(const LinkCloser&) = delete;
  LinkCloser& operator=(const LinkCloser&) = delete;

  // Closing when the connection is logged in (the request goes out from the closer's thread at
  // once); NotAsked when aMule answers but turned the login down; NoClient otherwise (no
  // connection: aMule not running, or its External Connections off).
  Started Start(PowerAction action) noexcept override;
  bool Finished() noexcept override;
  void Abandon() noexcept override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace hx
