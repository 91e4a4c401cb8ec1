// Commands run without a shell on Linux: the settings' OnDone command, for the windowed program and
// the headless watcher alike.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/command_runner.h"
#include "platform/unique_fd_linux.h"

namespace hx::lnx {

// A command started (found on PATH, no shell) in a process group of its own, its output and errors
// on one pipe. Nothing here blocks but Stop(): a loop polls OutputDescriptor() and
// EndDescriptor() and calls ReadOutput() and Ended() when they are ready. Destroying one that still
// runs stops it.
class RunningCommand {
 public:
  // `environment` is added to the program's own. Nullopt with `error` when it could not start.
  static std::optional<RunningCommand> Start(const std::vector<std::string>& argv,
                                             const std::vector<std::pair<std::string, std::string>>& environment,
                                             std::string& error);
  RunningCommand(RunningCommand&& other) noexcept;
  RunningCommand& operator=(RunningCommand&& other) noexcept;
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;
  ~RunningCommand();

  // Readable while there is output to read; -1 once it has ended.
  int OutputDescriptor() const noexcept { return output_.Get(); }
  // Readable once the process has ended; -1 while a stop holds its end back (see Terminate).
  int EndDescriptor() const noexcept { return held_ ? -1 : end_.Get(); }
  // Reads what is there without waiting, handing each whole line to `line` (a very long one is cut);
  // at the output's end, the rest too. `ended`: the process is gone, and what it left is the last
  // read (something it started may hold the output open).
  void ReadOutput(const std::function<void(const std::string&)>& line, bool ended = false);
  // Once the process has ended: its exit status, or nullopt with `error` (ended by a signal). Before
  // that, nullopt with `error` empty; so too between Terminate() and Kill(), ended or not.
  std::optional<int> Ended(std::string& error);
  bool Running() const noexcept { return pid_ > 0; }
  // Signals the whole group (whatever the command started too).
  void Signal(int signal) const noexcept;
  // A stop in two steps, for a loop that does not wait: SIGTERM to the group now, and Kill() once
  // the grace is over. In between the process is not reaped even when it ends (its pid keeps the
  // group's id from going to another process), and once Ended() has seen its end EndDescriptor()
  // is -1: what it started may still run, and Kill() is still due.
  void Terminate() noexcept;
  // SIGKILL to the whole group, whether or not the process has ended; its end then comes as usual.
  // (It may not come at once: a process in an uninterruptible sleep ends when the sleep does.)
  void Kill() noexcept;
  // After Kill(), for a loop that waits no longer: the process is let go, reaped now when it has
  // ended, else by a thread of its own once it does. Running() is false then.
  void LetGo() noexcept;
  // Terminate(), `grace`, Kill() (the whole grace, for what the process started may outlive it),
  // then waits for its end at most `grace` more, and lets it go. False when the process itself had
  // not ended within the first grace.
  bool Stop(std::chrono::milliseconds grace);

 private:
  RunningCommand(pid_t pid, UniqueFd output, UniqueFd end) noexcept
      : pid_(pid), output_(std::move(output)), end_(std::move(end)) {}
  void CloseOutput() noexcept;
  void Release() noexcept;

  pid_t pid_ = -1;
  UniqueFd output_;
  UniqueFd end_;  // a pidfd
  bool terminating_ = false;  // between Terminate() and Kill()
  bool held_ = false;         // ended meanwhile, not reaped
  std::string pending_;
};

// Runs `argv` like RunningCommand and waits for it, its output handed to `line` one line each; stops
// the whole command once `timeout` has passed since its start, also when it has closed its output,
// or as soon as `stop` (a descriptor, -1 for none) becomes readable. `limitReached`, when given, is
// called as the time is up, before the stop (which takes the grace, and more for a process that
// SIGKILL does not end at once). The exit status, or nullopt with `error` when it could not start or
// was stopped ("timeout", "stopped").
std::optional<int> RunCommand(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
                              std::chrono::milliseconds timeout, const std::function<void(const std::string&)>& line,
                              std::string& error, int stop = -1, const std::function<void()>& limitReached = {});

// The longest an OnDone command may run before it is stopped.
inline constexpr std::chrono::seconds kOnDoneTimeout{60};
// How long a command that is stopped has to end after SIGTERM before SIGKILL.
inline constexpr std::chrono::milliseconds kStopGrace{2000};

// OnDone for the windowed program: the command runs on a thread of its own (the window goes on
// answering), with the variables it is given set, for `timeout` at most (Running() is false from
// then on, while it is stopped); what it prints, how it ended, or why it could not start goes to
// `log` (called on that thread), one line each. The commands are the runner's: when it goes (the
// program ends), those still running go too.
class LinuxCommandRunner final : public CommandRunner {
 public:
  explicit LinuxCommandRunner(std::function<void(const std::string&)> log,
                              std::chrono::milliseconds timeout = kOnDoneTimeout);
  // Stops every command still running, each with its whole group (SIGTERM, the grace, SIGKILL),
  // and waits for their threads (a process that SIGKILL does not end at once is let go).
  ~LinuxCommandRunner() override;
  LinuxCommandRunner(const LinuxCommandRunner&) = delete;
  LinuxCommandRunner& operator=(const LinuxCommandRunner&) = delete;
  void Run(const DoneCommand& done) noexcept override;
  bool Running() const noexcept override { return running_->load() > 0; }

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  std::function<void(const std::string&)> log_;
  std::chrono::milliseconds timeout_;
  UniqueFd stop_;  // an eventfd, readable once the runner goes
  std::mutex mutex_;
  std::vector<Job> jobs_;
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace hx::lnx
