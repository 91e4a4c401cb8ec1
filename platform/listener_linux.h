// The process behind a TCP port of this machine, found through /proc, so that a client asked to end
// can be waited for until it has.
#pragma once

#include <cstdint>
#include <functional>

namespace hx::lnx {

// The process that listens on TCP `port` (on any address of this machine, IPv4 or IPv6), as a test
// of whether it still runs: false once it has ended (a zombie included) or its number belongs to
// another process. Empty when no listener is found or its process cannot be seen (another user's,
// whose descriptors /proc does not show).
std::function<bool()> ListenerProcess(std::uint16_t port);

}  // namespace hx::lnx
