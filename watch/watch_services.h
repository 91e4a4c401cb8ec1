// What the watcher hands the controller to run on its poll loop: the OnDone command and the stop of
// the download client's unit. Neither decides anything (the controller says when) nor waits: the
// loop polls their descriptors and calls Process(). What happens is told through callbacks, which
// the watcher words for its log.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/client_closer.h"
#include "core/command_runner.h"
#include "platform/command_linux.h"
#include "watch/logind_sdbus.h"

namespace hx::watch {

// OnDone as a child of the loop: bounded by kOnDoneTimeout (then SIGTERM to its group and, after
// the grace, SIGKILL), its output handed on line by line. Running() is false once the time is up:
// the stop goes on in the loop, and a process that SIGKILL does not end within another grace is let
// go (reaped by a thread of its own once it ends).
class LoopCommandRunner final : public CommandRunner {
 public:
  struct Events {
    std::function<void(const std::string& command)> started;
    std::function<void(const std::string& line)> output;
    std::function<void(int status)> ended;
    std::function<void(const std::string& error)> failed;  // could not start, or ended by a signal
    std::function<void()> timedOut;
    std::function<void()> stopped;  // the run ended while it ran
  };
  explicit LoopCommandRunner(Events events, std::chrono::milliseconds limit = lnx::kOnDoneTimeout)
      : events_(std::move(events)), limit_(limit) {}
  ~LoopCommandRunner() override { Stop(); }

  void Run(const DoneCommand& done) noexcept override;
  bool Running() const noexcept override { return command_.has_value() && !killAt_; }

  int OutputDescriptor() const noexcept { return command_ ? command_->OutputDescriptor() : -1; }
  int EndDescriptor() const noexcept { return command_ ? command_->EndDescriptor() : -1; }
  // Until its next step in time (the limit, the kill, letting it go); -1 when nothing runs.
  int TimeoutMs() const noexcept;
  // Reads its output, takes its end, and keeps its time limit.
  void Process(bool outputReady, bool endReady);
  // The run is over: the command goes with its whole group (SIGTERM, the grace, SIGKILL).
  void Stop() noexcept;

 private:
  Events events_;
  std::chrono::milliseconds limit_;
  std::optional<lnx::RunningCommand> command_;
  std::chrono::steady_clock::time_point deadline_;
  std::optional<std::chrono::steady_clock::time_point> killAt_;  // stopped after its time: SIGKILL then
  bool killed_ = false;
};

// The client's systemd unit stopped (StopUnit, followed on the loop), so that it saves its
// downloads before the action.
class UnitCloser final : public ClientCloser {
 public:
  struct Told {
    std::function<void()> stopping;
    std::function<void()> stopped;
    std::function<void(const std::string& error)> notStopped;
  };
  UnitCloser(SystemBus& bus, std::string unit, bool dryRun, std::chrono::milliseconds timeout, Told told)
      : bus_(bus), unit_(std::move(unit)), dryRun_(dryRun), timeout_(timeout), told_(std::move(told)) {}

  Started Start(PowerAction action) noexcept override;
  bool Finished() noexcept override;
  void Abandon() noexcept override { stop_.reset(); }

  int Descriptor() const noexcept { return stop_ ? stop_->Descriptor() : -1; }
  short Events() const noexcept { return stop_ ? stop_->Events() : short{0}; }
  int TimeoutMs() const noexcept { return stop_ ? stop_->TimeoutMs() : -1; }
  void Process();

 private:
  SystemBus& bus_;
  std::string unit_;
  bool dryRun_;
  std::chrono::milliseconds timeout_;
  Told told_;
  std::unique_ptr<UnitStop> stop_;
};

}  // namespace hx::watch
