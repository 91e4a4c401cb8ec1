// Start-up of the program: title, main window, hidden warning window, message loop.
#pragma once

#include <windows.h>

#include <memory>

#include "core/power_off.h"

namespace hx {

// Runs the program until it is told to end; returns the process exit code.
int RunHarlomyx(HINSTANCE instance, std::unique_ptr<PowerApi> powerApi);

}  // namespace hx
