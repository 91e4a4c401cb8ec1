// systemd-logind and systemd over sd-bus (libsystemd), for the headless watcher: the power request,
// the inhibitor that keeps the server awake while it waits, and the clean stop of the download
// client's unit. No Qt. The bus is the system bus as libsystemd finds it (DBUS_SYSTEM_BUS_ADDRESS
// first), so tests point it at a private one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <systemd/sd-bus.h>

#include "core/power.h"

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

// StopUnit(unit, "replace") on systemd's manager, followed until its job is gone, without ever
// waiting: the caller's loop polls Descriptor() for Events() (at the latest after TimeoutMs()) and
// calls Process() when it is ready, until Finished(). Destroying it stops following; systemd goes
// on with the job.
class UnitStop {
 public:
  // Nullptr with `error` when the request could not be sent.
  static std::unique_ptr<UnitStop> Start(SystemBus& bus, const std::string& unit, std::chrono::milliseconds timeout,
                                         std::string& error);
  UnitStop(const UnitStop&) = delete;
  UnitStop& operator=(const UnitStop&) = delete;
  ~UnitStop();

  int Descriptor() const noexcept;
  short Events() const noexcept;
  // Until the bus wants to be looked at again or the stop's time is up; -1 for never.
  int TimeoutMs() const noexcept;
  // Reads what the bus has; the stop's time is checked too.
  void Process();
  bool Finished() const noexcept { return finished_; }
  // Once finished: empty when the job was done, otherwise what went wrong.
  const std::string& Error() const noexcept { return error_; }

 private:
  UnitStop(sd_bus* bus, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds timeout) noexcept
      : bus_(bus), deadline_(deadline), timeout_(timeout) {}
  static int OnReply(sd_bus_message* message, void* data, sd_bus_error* error);
  static int OnJobRemoved(sd_bus_message* message, void* data, sd_bus_error* error);
  void Finish(std::string error);
  void JobEnded(const std::string& result);

  sd_bus* bus_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds timeout_;
  sd_bus_slot* match_ = nullptr;
  sd_bus_slot* call_ = nullptr;
  std::string job_;  // the job's path, once StopUnit answered
  // Jobs seen removed before StopUnit's answer named ours: path → result.
  std::vector<std::pair<std::string, std::string>> removedEarly_;
  bool finished_ = false;
  std::string error_;
};

}  // namespace hx::watch
