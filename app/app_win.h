// Start-up of the program: title, main window, hidden warning window, message loop.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/power_win.h"

namespace hx {

// Runs the program until it is told to end; returns the process exit code. Power requests go through
// `powerCalls` (the real Windows calls, or a recording stand-in for the end-to-end tests).
int RunHarlomyx(HINSTANCE instance, std::unique_ptr<win::PowerCalls> powerCalls);

}  // namespace hx
