// The process behind a TCP port of this machine, found through /proc, so that a client asked to end
// can be waited for until it has.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ec_client.h"

namespace hx::lnx {

// The process that listens on TCP `port` (on any address of this machine, IPv4 or IPv6), as a test
// of whether it still runs: false once it has ended (a zombie included) or its number belongs to
// another process. Empty when no listener is found or its process cannot be seen (another user's,
// whose descriptors /proc does not show).
std::function<bool()> ListenerProcess(std::uint16_t port);

// This machine's interface addresses, IPv4 and IPv6, numeric (for ec::LinkSettings::OnThisMachine):
// an aMule bound to any of them is a process here. Empty when they cannot be listed.
std::vector<std::string> LocalAddresses();

// The process of the aMule at the link's other end, as ListenerProcess, when the link goes to an
// address of this machine (LinkSettings::OnThisMachine with LocalAddresses()); empty otherwise.
std::function<bool()> LinkProcess(const ec::LinkSettings& link);

}  // namespace hx::lnx
