/*
 * Runs the Windows program on the system's real power calls, returning its exit code.
 */
#include <windows.h>

#include <memory>

#include "app/app_win.h"
#include "platform/power_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return hx::RunHarlomyx(instance, std::make_unique<hx::win::SystemPowerCalls>());
}
