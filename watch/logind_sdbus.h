// systemd-logind and systemd over sd-bus (libsystemd), for the headless watcher: the power request,
// the inhibitor that keeps the server awake while it waits, and the clean stop of the download
// client's unit. No Qt. The bus is the system bus as libsystemd finds it (DBUS_SYSTEM_BUS_ADDRESS
// first), so tests point it at a private one.
#pragma once

#include <functional>
#include <string>

#include "core/power.h"

struct sd_bus;

namespace hx::watch {

// Receives one log line.
using LogLine = std::function<void(const std::string& line)>;

class SystemBus {
 public:
  SystemBus();  // connects lazily, on first use
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;
  ~SystemBus();
  // The connection, or nullptr with `error` set.
  sd_bus* Get(std::string& error);

 private:
  sd_bus* bus_ = nullptr;
};

// Inhibit("sleep:idle", "Harlomyx", <reason>, "block") while held; closing the descriptor lets go.
// Dry run: logs what it would do and asks nothing.
class SdInhibitor final : public KeepAwake {
 public:
  SdInhibitor(SystemBus& bus, std::string reason, bool dryRun, LogLine log);
  ~SdInhibitor() override;
  void SetHeld(bool held) override;
  bool Holding() const noexcept { return fd_ >= 0; }

 private:
  SystemBus& bus_;
  std::string reason_;
  bool dryRun_;
  LogLine log_;
  int fd_ = -1;
  bool logged_ = false;  // a failure to take the lock is logged once
};

// Can<Action> first ("yes" or "challenge" go on, anything else fails), then <Action>(false): never
// interactive, so a server with no one to type a password gets a clear refusal instead of a wait.
// Once a request was accepted every later one sends nothing and reports Done. The inhibitor is let
// go before the call. Dry run: logs both calls and reports Done.
class SdPowerControl final : public PowerControl {
 public:
  SdPowerControl(SystemBus& bus, SdInhibitor& inhibitor, bool dryRun, LogLine log);
  PowerOutcome Request(PowerAction action) override;
  bool Accepted() const noexcept { return accepted_; }

 private:
  SystemBus& bus_;
  SdInhibitor& inhibitor_;
  bool dryRun_;
  LogLine log_;
  bool accepted_ = false;
};

// logind's method names for the action: {"CanPowerOff", "PowerOff"}, … {"CanSuspend", "Suspend"}.
struct LogindMethods {
  const char* can;
  const char* call;
};
LogindMethods MethodsFor(PowerAction action) noexcept;

// StopUnit(unit, "replace") on systemd's manager, then waits until the job is gone or `timeoutMs`
// has passed. Empty on success; otherwise what went wrong.
std::string StopUnit(SystemBus& bus, const std::string& unit, int timeoutMs);

}  // namespace hx::watch
