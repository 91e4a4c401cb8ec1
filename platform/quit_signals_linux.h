// SIGTERM and SIGHUP (systemd ending the session, logind powering off, a closed terminal) lead to an
// orderly end instead of a sudden one: the signals are turned into a readable file descriptor that
// the program's event loop watches.
#pragma once

#include <optional>

namespace hx::lnx {

// Installs the handlers once; the descriptor becomes readable when SIGTERM or SIGHUP has arrived.
// nullopt when the pipe or a handler cannot be set up (the signals then end the program as before).
std::optional<int> QuitSignalDescriptor();
// Empties the descriptor after it became readable.
void DrainQuitSignals(int descriptor);

}  // namespace hx::lnx
