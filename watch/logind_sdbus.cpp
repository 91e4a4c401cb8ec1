/*
 * Talks to logind and systemd over one system bus connection, which SystemBus opens on first use
 * and the other classes borrow, so it must outlive them. SdInhibitor holds a sleep and idle lock
 * as a file descriptor, and SdPowerControl lets that lock go just before it sends the power
 * request. Those calls block until answered, while UnitStop sends its stop request asynchronously:
 * the caller polls with Descriptor, Events and TimeoutMs, then calls Process until the stop has
 * finished. A UnitStop ends on the job's result, an error or its deadline, whichever is seen
 * first.
 */
#include "watch/logind_sdbus.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// Takes the most telling text there is: the bus error's message, then its name, then the errno
// text. The status may have either sign, since sd-bus returns negative errno values and
// sd_bus_message_get_errno positive ones.
std::string ErrorText(const sd_bus_error& error, int status) {
  if (error.message != nullptr) return error.message;
  if (error.name != nullptr) return error.name;
  return std::strerror(status < 0 ? -status : status);
}

// Must read the same clock as sd_bus_get_timeout, whose absolute time TimeoutMs subtracts this
// from.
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

// Returns the shared connection, which callers must not unref. On failure it returns null and
// fills `error`; on success `error` is left untouched.
sd_bus* SystemBus::Get(std::string& error) {
  if (bus_ != nullptr) return bus_;
  const int status = sd_bus_open_system(&bus_);
  if (status < 0) {
    // Staying null makes the next call try to connect again.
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
  // Reached just for a value outside the enumeration, which is treated as a power-off.
  return {"CanPowerOff", "PowerOff"};
}

// ---- inhibitor ----

SdInhibitor::SdInhibitor(SystemBus& bus, std::string reason, bool dryRun, LogLine log)
    : bus_(bus), reason_(std::move(reason)), dryRun_(dryRun), log_(std::move(log)) {}

SdInhibitor::~SdInhibitor() {
  // logind keeps the lock as long as a descriptor for it is open, so closing it is the release.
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
  // A lock already held is kept; asking again would overwrite fd_ and leak the first descriptor.
  if (fd_ >= 0) return;
  std::string error;
  sd_bus* bus = bus_.Get(error);
  sd_bus_error busError = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int status = bus == nullptr ? -ENOTCONN
                              : sd_bus_call_method(bus, kLogind, kLogindPath, kLogindManager, "Inhibit", &busError, &reply,
                                                   "ssss", "sleep:idle", "Harlomyx", reason_.c_str(), "block");
  // `fd` is borrowed from the reply, so it is duplicated before the reply is released below. The
  // copy is close-on-exec, so a program started later does not inherit the lock and keep it alive,
  // and it is numbered 3 or higher, clear of the standard streams.
  int fd = -1;
  if (status >= 0) status = sd_bus_message_read(reply, "h", &fd);
  // The descriptor belongs to the message: a copy of our own outlives it.
  if (status >= 0 && (fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) status = -errno;
  // Just the first failure is logged. fd_ stays at -1 then, so a later SetHeld(true) tries again.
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
    // A dry run counts as accepted too, so later requests return Done without another log line.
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
  // Built before the reply is released, because `answer` points into that message.
  std::string why;
  if (status < 0) {
    why = std::string(methods.can) + ": " + ErrorText(busError, status);
  } else if (std::strcmp(answer, "yes") != 0 && std::strcmp(answer, "challenge") != 0) {
    why = std::string(methods.can) + " answered " + answer;
  }
  // Freeing also resets the error to empty, which lets the second call reuse it.
  sd_bus_error_free(&busError);
  sd_bus_message_unref(reply);
  reply = nullptr;
  if (!why.empty()) return PowerOutcome::Failed(std::wstring(why.begin(), why.end()));

  // The lock would stand in the way of a sleep, and means nothing once the system goes down.
  inhibitor_.SetHeld(false);
  // The false argument forbids an interactive password prompt, so after a "challenge" answer the
  // call may still be refused; that comes back as Failed and leaves accepted_ unset.
  status = sd_bus_call_method(bus, kLogind, kLogindPath, kLogindManager, methods.call, &busError, &reply, "b", 0);
  if (status < 0) why = std::string(methods.call) + ": " + ErrorText(busError, status);
  sd_bus_error_free(&busError);
  sd_bus_message_unref(reply);
  if (!why.empty()) return PowerOutcome::Failed(std::wstring(why.begin(), why.end()));
  accepted_ = true;
  return PowerOutcome::Done();
}

// ---- the client's unit ----

std::unique_ptr<UnitStop> UnitStop::Start(SystemBus& bus, const std::string& unit, std::chrono::milliseconds timeout,
                                          std::string& error) {
  sd_bus* connection = bus.Get(error);
  if (connection == nullptr) return nullptr;
  // The deadline runs from here, before the request is sent. On the early returns below the
  // unique_ptr destroys the object and with it the slots already made.
  std::unique_ptr<UnitStop> stop(new UnitStop(connection, std::chrono::steady_clock::now() + timeout, timeout));
  // The match comes first, so that a job ending at once is not missed.
  int status = sd_bus_match_signal(connection, &stop->match_, kSystemd, kSystemdPath, kSystemdManager, "JobRemoved",
                                   &UnitStop::OnJobRemoved, stop.get());
  if (status < 0) {
    error = std::string("JobRemoved: ") + std::strerror(-status);
    return nullptr;
  }
  // Only queued here: the answer reaches OnReply through Process. "replace" lets the stop job
  // displace a conflicting job already queued for the unit.
  status = sd_bus_call_method_async(connection, &stop->call_, kSystemd, kSystemdPath, kSystemdManager, "StopUnit",
                                    &UnitStop::OnReply, stop.get(), "ss", unit.c_str(), "replace");
  if (status < 0) {
    error = std::string("StopUnit: ") + std::strerror(-status);
    return nullptr;
  }
  return stop;
}

UnitStop::~UnitStop() {
  // Dropping the slots unregisters both callbacks, which hold a raw pointer to this object. Either
  // slot may be null when Start failed halfway.
  sd_bus_slot_unref(call_);
  sd_bus_slot_unref(match_);
}

int UnitStop::Descriptor() const noexcept { return sd_bus_get_fd(bus_); }

short UnitStop::Events() const noexcept {
  const int events = sd_bus_get_events(bus_);
  // An error from the bus becomes an empty event mask, since a negative number would set
  // meaningless poll bits.
  return static_cast<short>(events < 0 ? 0 : events);
}

int UnitStop::TimeoutMs() const noexcept {
  // For poll, -1 means no time limit: a finished stop asks for no wake-up.
  if (finished_) return -1;
  const auto now = std::chrono::steady_clock::now();
  // The cast drops fractions, so one millisecond is added: with 0.4 ms left the wait is 1, not 0,
  // and the caller does not spin until the deadline. 5 ms past it gives -4, which the clamp makes
  // 0.
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count() + 1;
  std::uint64_t busUs = 0;  // absolute, on CLOCK_MONOTONIC; UINT64_MAX for none
  if (sd_bus_get_timeout(bus_, &busUs) >= 0 && busUs != UINT64_MAX) {
    const std::uint64_t nowUs = NowUs();
    // Rounded up for the same reason: 1500 µs gives 2499 / 1000 = 2 ms. A time already past gives
    // 0.
    const auto busWait = static_cast<std::int64_t>(busUs > nowUs ? (busUs - nowUs + 999) / 1000 : 0);
    wait = std::min<std::int64_t>(wait, busWait);
  }
  return static_cast<int>(std::clamp<std::int64_t>(wait, 0, 60000));
}

void UnitStop::Process() {
  while (!finished_) {
    // One call handles at most one message, hence the loop until it returns 0. A callback run
    // inside it may set finished_, which ends the loop as well.
    const int status = sd_bus_process(bus_, nullptr);
    if (status < 0) return Finish(std::string("bus: ") + std::strerror(-status));
    if (status == 0) break;
  }
  // Checked after the queue is drained, so a result that has already arrived wins over the
  // timeout.
  if (!finished_ && std::chrono::steady_clock::now() >= deadline_) {
    Finish("still stopping after " + std::to_string(timeout_.count() / 1000) + " s");
  }
}

void UnitStop::Finish(std::string error) {
  // The first outcome stands; later ones are ignored. An empty error means success.
  if (finished_) return;
  finished_ = true;
  error_ = std::move(error);
}

// Any result but "done" is an error: "failed" becomes "job failed".
void UnitStop::JobEnded(const std::string& result) { Finish(result == "done" ? std::string() : "job " + result); }

int UnitStop::OnReply(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& stop = *static_cast<UnitStop*>(data);
  if (stop.finished_) return 0;
  if (const sd_bus_error* error = sd_bus_message_get_error(message); error != nullptr) {
    stop.Finish("StopUnit: " + ErrorText(*error, sd_bus_message_get_errno(message)));
    return 0;
  }
  const char* job = nullptr;
  if (const int status = sd_bus_message_read(message, "o", &job); status < 0 || job == nullptr) {
    stop.Finish(std::string("StopUnit: ") + std::strerror(status < 0 ? -status : EBADMSG));
    return 0;
  }
  stop.job_ = job;
  // The job's end may have been handled before this reply named the job. If job/7 was removed
  // early with "done", the pair is waiting here and ends the stop at once; otherwise OnJobRemoved
  // matches it later by job_.
  for (const auto& [path, result] : stop.removedEarly_) {
    if (path == stop.job_) {
      stop.JobEnded(result);
      break;
    }
  }
  stop.removedEarly_.clear();
  return 0;
}

int UnitStop::OnJobRemoved(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& stop = *static_cast<UnitStop*>(data);
  std::uint32_t id = 0;
  const char* path = nullptr;
  const char* unit = nullptr;
  const char* result = nullptr;
  if (sd_bus_message_read(message, "uoss", &id, &path, &unit, &result) < 0 || path == nullptr) return 0;
  const std::string ended = result != nullptr ? result : "";
  if (stop.finished_) return 0;
  // The signal arrives for other units' jobs too, and an empty job_ means StopUnit has not
  // answered, so path and result are kept for OnReply to compare.
  if (stop.job_.empty()) {
    // Not ours yet: ours may be among them once StopUnit answers (a few at most are kept).
    if (stop.removedEarly_.size() < 64) stop.removedEarly_.emplace_back(path, ended);
  } else if (stop.job_ == path) {
    stop.JobEnded(ended);
  }
  return 0;
}

}  // namespace hx::watch
