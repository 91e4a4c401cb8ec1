#include "watch/logind_sdbus.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace hx::watch {
namespace {

constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";
constexpr char kSystemd[] = "org.freedesktop.systemd1";
constexpr char kSystemdPath[] = "/org/freedesktop/systemd1";
constexpr char kSystemdManager[] = "org.freedesktop.systemd1.Manager";

std::string ErrorText(const sd_bus_error& error, int status) {
  if (error.message != nullptr) return error.message;
  if (error.name != nullptr) return error.name;
  return std::strerror(status < 0 ? -status : status);
}

std::uint64_t NowUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

}  // namespace

SystemBus::SystemBus() = default;

SystemBus::~SystemBus() {
  if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
}

sd_bus* SystemBus::Get(std::string& error) {
  if (bus_ != nullptr) return bus_;
  const int status = sd_bus_open_system(&bus_);
  if (status < 0) {
    bus_ = nullptr;
    error = std::string("system bus: ") + std::strerror(-status);
  }
  return bus_;
}

LogindMethods MethodsFor(PowerAction action) noexcept {
  switch (action) {
    case PowerAction::PowerOff: return {"CanPowerOff", "PowerOff"};
    case PowerAction::Reboot: return {"CanReboot", "Reboot"};
    case PowerAction::Sleep: return {"CanSuspend", "Suspend"};
    case PowerAction::Hibernate: return {"CanHibernate", "Hibernate"};
  }
  return {"CanPowerOff", "PowerOff"};
}

// ---- inhibitor ----

SdInhibitor::SdInhibitor(SystemBus& bus, std::string reason, bool dryRun, LogLine log)
    : bus_(bus), reason_(std::move(reason)), dryRun_(dryRun), log_(std::move(log)) {}

SdInhibitor::~SdInhibitor() {
  if (fd_ >= 0) ::close(fd_);
}

void SdInhibitor::SetHeld(bool held) {
  if (dryRun_) {
    log_(held ? "dry run: Inhibit(sleep:idle, block)" : "dry run: inhibitor let go");
    return;
  }
  if (!held) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  if (fd_ >= 0) return;
  std::string error;
  sd_bus* bus = bus_.Get(error);
  sd_bus_error busError = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int status = bus == nullptr ? -ENOTCONN
                              : sd_bus_call_method(bus, kLogind, kLogindPath, kLogindManager, "Inhibit", &busError, &reply,
                                                   "ssss", "sleep:idle", "Harlomyx", reason_.c_str(), "block");
  int fd = -1;
  if (status >= 0) status = sd_bus_message_read(reply, "h", &fd);
  // The descriptor belongs to the message: a copy of our own outlives it.
  if (status >= 0 && (fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) status = -errno;
  if (status < 0 && !logged_) {
    logged_ = true;
    log_("inhibitor: " + (bus == nullptr ? error : ErrorText(busError, status)));
  }
  sd_bus_error_free(&busError);
  sd_bus_message_unref(reply);
}

// ---- power ----

SdPowerControl::SdPowerControl(SystemBus& bus, SdInhibitor& inhibitor, bool dryRun, LogLine log)
    : bus_(bus), inhibitor_(inhibitor), dryRun_(dryRun), log_(std::move(log)) {}

PowerOutcome SdPowerControl::Request(PowerAction action) {
  if (accepted_) return PowerOutcome::Done();  // never a second request
  const LogindMethods methods = MethodsFor(action);
  if (dryRun_) {
    log_(std::string("dry run: ") + methods.can + "() then " + methods.call + "(false)");
    accepted_ = true;
    return PowerOutcome::Done();
  }
  std::string error;
  sd_bus* bus = bus_.Get(error);
  if (bus == nullptr) return PowerOutcome::Failed(std::wstring(error.begin(), error.end()));
  sd_bus_error busError = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const char* answer = nullptr;
  int status = sd_bus_call_method(bus, kLogind, kLogindPath, kLogindManager, methods.can, &busError, &reply, "");
  if (status >= 0) status = sd_bus_message_read(reply, "s", &answer);
  std::string why;
  if (status < 0) {
    why = std::string(methods.can) + ": " + ErrorText(busError, status);
  } else if (std::strcmp(answer, "yes") != 0 && std::strcmp(answer, "challenge") != 0) {
    why = std::string(methods.can) + " answered " + answer;
  }
  sd_bus_error_free(&busError);
  sd_bus_message_unref(reply);
  reply = nullptr;
  if (!why.empty()) return PowerOutcome::Failed(std::wstring(why.begin(), why.end()));

  // The lock would stand in the way of a sleep, and means nothing once the system goes down.
  inhibitor_.SetHeld(false);
  status = sd_bus_call_method(bus, kLogind, kLogindPath, kLogindManager, methods.call, &busError, &reply, "b", 0);
  if (status < 0) why = std::string(methods.call) + ": " + ErrorText(busError, status);
  sd_bus_error_free(&busError);
  sd_bus_message_unref(reply);
  if (!why.empty()) return PowerOutcome::Failed(std::wstring(why.begin(), why.end()));
  accepted_ = true;
  return PowerOutcome::Done();
}

// ---- the client's unit ----

namespace {

struct JobWait {
  std::string path;
  bool removed = false;
  std::string result;
};

int OnJobRemoved(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& wait = *static_cast<JobWait*>(data);
  std::uint32_t id = 0;
  const char* path = nullptr;
  const char* unit = nullptr;
  const char* result = nullptr;
  if (sd_bus_message_read(message, "uoss", &id, &path, &unit, &result) >= 0 && path != nullptr && wait.path == path) {
    wait.removed = true;
    wait.result = result != nullptr ? result : "";
  }
  return 0;
}

}  // namespace

std::string StopUnit(SystemBus& bus, const std::string& unit, int timeoutMs) {
  std::string error;
  sd_bus* connection = bus.Get(error);
  if (connection == nullptr) return error;
  JobWait wait;
  sd_bus_slot* slot = nullptr;
  // The match comes first, so that a job ending at once is not missed.
  int status = sd_bus_match_signal(connection, &slot, kSystemd, kSystemdPath, kSystemdManager, "JobRemoved", OnJobRemoved, &wait);
  if (status < 0) return std::string("JobRemoved: ") + std::strerror(-status);
  sd_bus_error busError = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  status = sd_bus_call_method(connection, kSystemd, kSystemdPath, kSystemdManager, "StopUnit", &busError, &reply, "ss",
                              unit.c_str(), "replace");
  const char* job = nullptr;
  if (status >= 0) status = sd_bus_message_read(reply, "o", &job);
  if (status < 0) {
    error = "StopUnit: " + ErrorText(busError, status);
  } else {
    wait.path = job;
    const std::uint64_t deadline = NowUs() + static_cast<std::uint64_t>(timeoutMs) * 1000U;
    while (!wait.removed) {
      const std::uint64_t now = NowUs();
      if (now >= deadline) {
        error = "still stopping after " + std::to_string(timeoutMs / 1000) + " s";
        break;
      }
      status = sd_bus_process(connection, nullptr);
      if (status < 0) {
        error = std::string("bus: ") + std::strerror(-status);
        break;
      }
      if (status == 0 && (status = sd_bus_wait(connection, deadline - now)) < 0) {
        error = std::string("bus: ") + std::strerror(-status);
        break;
      }
    }
    if (wait.removed && wait.result != "done") error = "job " + wait.result;
  }
  sd_bus_error_free(&busError);
  sd_bus_message_unref(reply);
  sd_bus_slot_unref(slot);
  return error;
}

}  // namespace hx::watch
