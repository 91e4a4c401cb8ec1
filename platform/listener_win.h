// The process behind a TCP port of this machine, found in the TCP table, so that a client asked to
// end can be waited for until it has.
#pragma once

#include <cstdint>
#include <functional>

namespace hx::win {

// The process that listens on TCP `port` (IPv4 or IPv6), as a test of whether it still runs: false
// once it has ended. Empty when no listener is found or its process cannot be opened.
std::function<bool()> ListenerProcess(std::uint16_t port);

}  // namespace hx::win
