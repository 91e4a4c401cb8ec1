#include "core/link_closer.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace hx {

namespace {

enum class Link {
  None,        // no connection
  Up,          // logged in
  TurnedDown,  // aMule answered, but would not have us (password, protocol, no MD5 here)
};

Link LinkAfter(ec::Failure failure) {
  switch (failure) {
    case ec::Failure::None: return Link::Up;
    case ec::Failure::Refused:
    case ec::Failure::TimedOut:
    case ec::Failure::NetworkError: return Link::None;
    case ec::Failure::BadSettings:
    case ec::Failure::Denied:
    case ec::Failure::WrongPassword:
    case ec::Failure::ProtocolError:
    case ec::Failure::SystemError: break;
  }
  return Link::TurnedDown;
}

}  // namespace

struct LinkCloser::Shared {
  SettingsSource settings;
  TransportMaker transport;
  ec::Md5Function md5;
  ProcessWatch process;
  LinkCloserTiming timing;

  std::mutex mutex;
  std::condition_variable wake;  // the closer is gone, or a close was asked or abandoned
  // Guarded by mutex.
  bool stop = false;
  Link link = Link::None;
  std::uint64_t close = 0;    // the close asked last (each Start that says Closing counts one)
  bool wanted = false;        // that close is still waited for (not abandoned)
  std::uint64_t closed = 0;   // the last close that is over

  // Whether close `which` is still the one asked and waited for.
  bool Wanted(std::uint64_t which) {
    const std::lock_guard lock(mutex);
    return !stop && wanted && close == which;
  }
  // Waits up to `time`, or until the closer is gone or a close is asked; whether it is gone.
  bool Pause(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, time, [&] { return stop || (wanted && close != closed); });
    return stop;
  }
  // Waits up to `time` while close `which` is the one waited for; whether the closer is gone.
  bool PauseWhile(std::uint64_t which, std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, time, [&] { return stop || !wanted || close != which; });
    return stop;
  }
  void SetLink(Link state) {
    const std::lock_guard lock(mutex);
    link = state;
  }
};

namespace {

using Shared = LinkCloser::Shared;

// Wakes an aMule that has taken the request: amuled 2.3.3 leaves its loop only when something
// wakes it, and a connection coming in does (it is closed at once, before any login).
void Nudge(Shared& shared, const ec::LinkSettings& settings) {
  try {
    const std::unique_ptr<ec::Transport> other = shared.transport();
    if (!other) return;
    other->Connect(settings.host, settings.port, shared.timing.slice);
    other->Close();
  } catch (const std::exception&) {
  }
}

// After the request: waits for the connection to drop (unless it already has) and then for the
// process to end, while the close is still wanted. The close is over then.
void AwaitEnd(Shared& shared, ec::Transport& connection, const ec::LinkSettings& settings, std::uint64_t which,
              const std::function<bool()>& running, bool dropped) {
  while (!dropped && shared.Wanted(which)) {
    // aMule sends its answer (EC_OP_NOOP) and nothing else; the bytes are read one at a time so that
    // a look that ends midway loses nothing, and only the drop counts.
    std::array<std::uint8_t, 1> byte{};
    const ec::IoResult io = connection.Receive(byte, shared.timing.slice);
    if (io == ec::IoResult::Closed || io == ec::IoResult::Failed) {
      dropped = true;
    } else if (io == ec::IoResult::TimedOut) {
      Nudge(shared, settings);
    }
  }
  connection.Close();
  shared.SetLink(Link::None);
  if (!dropped) return;  // abandoned, or the closer is gone
  // Without a watch (aMule on another machine, or another user's process) the drop is all there is
  // to wait for; the controller's bound then covers the saving that follows it.
  while (running && shared.Wanted(which)) {
    bool runs = false;
    try {
      runs = running();
    } catch (const std::exception&) {
      runs = false;  // no longer watchable: the drop has to do
    }
    if (!runs) break;
    if (shared.PauseWhile(which, shared.timing.slice)) return;
  }
  const std::lock_guard lock(shared.mutex);
  if (shared.close == which) shared.closed = which;
}

// Connects and logs in; the connection, or none.
std::unique_ptr<ec::Transport> Connect(Shared& shared, std::optional<ec::LinkSettings>& settings) {
  Link link = Link::None;
  std::unique_ptr<ec::Transport> connection;
  settings = shared.settings ? shared.settings() : std::nullopt;
  std::unique_ptr<ec::Transport> transport = settings && shared.transport ? shared.transport() : nullptr;
  if (transport) {
    link = LinkAfter(ec::OpenSession(*transport, *settings, shared.md5, shared.timing.exchange).failure);
    if (link == Link::Up) connection = std::move(transport);
  }
  shared.SetLink(link);
  if (!connection && shared.Pause(link == Link::TurnedDown ? shared.timing.turnedDownRetry : shared.timing.retry)) {
    return nullptr;
  }
  return connection;
}

// One round of the closer's thread: a connection made, a close carried out, or a look at the
// connection. False once the closer is gone.
bool Round(Shared& shared, std::unique_ptr<ec::Transport>& connection, std::optional<ec::LinkSettings>& settings) {
  std::uint64_t asked = 0;
  {
    const std::lock_guard lock(shared.mutex);
    if (shared.stop) return false;
    if (shared.wanted && shared.close != shared.closed) asked = shared.close;
  }
  if (!connection) {
    connection = Connect(shared, settings);
    if (!connection && asked != 0) {
      // The connection dropped after the look that said it was up (aMule went on its own), and none
      // can be made again: there is no aMule left to ask or to wait for.
      const std::lock_guard lock(shared.mutex);
      if (shared.close == asked) shared.closed = asked;
    }
    return true;
  }
  if (asked != 0) {
    // The process is looked for while aMule still listens; then the request.
    std::function<bool()> running;
    try {
      if (shared.process) running = shared.process(*settings);
    } catch (const std::exception&) {
      running = nullptr;
    }
    // A connection that fails under the request: aMule is going or gone, and its end is waited for
    // as after a drop.
    const bool sent = connection->Send(ec::ShutdownRequest(), shared.timing.exchange) == ec::IoResult::Ok;
    AwaitEnd(shared, *connection, *settings, asked, running, !sent);
    connection.reset();
    return true;
  }
  // Idle: a look at the connection, which aMule may close (it ends, or drops a client).
  std::array<std::uint8_t, 1> byte{};
  const ec::IoResult io = connection->Receive(byte, shared.timing.slice);
  if (io == ec::IoResult::Closed || io == ec::IoResult::Failed) {
    connection.reset();
    shared.SetLink(Link::None);
  }
  return true;
}

void Run(const std::shared_ptr<Shared>& shared) {
  std::unique_ptr<ec::Transport> connection;
  std::optional<ec::LinkSettings> settings;
  for (;;) {
    try {
      if (!Round(*shared, connection, settings)) return;
    } catch (const std::exception&) {
      // No memory, no socket: the connection is given up and made again later.
      connection.reset();
      shared->SetLink(Link::None);
      if (shared->Pause(shared->timing.retry)) return;
    }
  }
}

}  // namespace

LinkCloser::LinkCloser(SettingsSource settings, TransportMaker transport, ec::Md5Function md5, ProcessWatch process,
                       LinkCloserTiming timing)
    : shared_(std::make_shared<Shared>()) {
  shared_->settings = std::move(settings);
  shared_->transport = std::move(transport);
  shared_->md5 = std::move(md5);
  shared_->process = std::move(process);
  shared_->timing = timing;
  try {
    std::thread([shared = shared_] { Run(shared); }).detach();
  } catch (const std::system_error&) {
    // No thread: no link, and every close finds no client.
  }
}

LinkCloser::~LinkCloser() {
  const std::lock_guard lock(shared_->mutex);
  shared_->stop = true;
  shared_->wake.notify_all();
}

ClientCloser::Started LinkCloser::Start(PowerAction) noexcept {
  const std::lock_guard lock(shared_->mutex);
  switch (shared_->link) {
    case Link::None: return Started::NoClient;
    case Link::TurnedDown: return Started::NotAsked;
    case Link::Up: break;
  }
  ++shared_->close;
  shared_->wanted = true;
  shared_->wake.notify_all();
  return Started::Closing;
}

bool LinkCloser::Finished() noexcept {
  const std::lock_guard lock(shared_->mutex);
  return shared_->closed == shared_->close;
}

void LinkCloser::Abandon() noexcept {
  const std::lock_guard lock(shared_->mutex);
  shared_->wanted = false;
  shared_->wake.notify_all();
}

}  // namespace hx
