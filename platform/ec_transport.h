// The platform's TCP sockets as a transport for amuled's External Connections.
#pragma once

#include <memory>

#include "core/ec_client.h"

namespace hx {

// A new, unconnected socket transport. Connecting resolves the host (a numeric address needs no
// look-up; a name is looked up without a time limit, so the link's host is best given as an
// address), then waits at most the time given for each call.
std::unique_ptr<ec::Transport> MakeSocketTransport();

}  // namespace hx
