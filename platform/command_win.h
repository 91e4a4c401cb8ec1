// The settings' OnDone command on Windows: started without cmd.exe, held in a job so that the time
// limit ends whatever it started, its output and its end written to the program's log.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/command_runner.h"

namespace hx::win {

// The longest an OnDone command may run before it is stopped, counted from its start.
inline constexpr std::chrono::milliseconds kOnDoneTimeout{60000};

// Whether a command is held in a job of its own. Windows 7 puts no job in another, so a program
// started inside one (a launcher's) runs its commands without: None stands for that case in tests.
enum class CommandJob { Own, None };

// Runs `words` (the program first: as given when its name has a folder in it, else found on PATH;
// no shell) with `environment`'s variables
// set on top of the program's own environment, no window, its output and errors handed to
// `line` one line each; ends it, and every process it started, `timeout` after its start. It is over
// when its process ends: a process it started and left running holds nothing up, its output
// included. The exit status, or nullopt with `error` when it could not start or was stopped.
std::optional<unsigned long> RunCommand(const std::vector<std::wstring>& words,
                                        const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                                        std::chrono::milliseconds timeout,
                                        const std::function<void(const std::wstring&)>& line, std::wstring& error,
                                        CommandJob job = CommandJob::Own);

// The Windows program's log: the debugger's output (DebugView shows it without one).
void DebugLog(const std::wstring& line);

// OnDone for the Windows program: the command runs on a thread of its own (the window goes on
// answering; the program's exit does not wait for it), with the variables it is given set; what it
// prints, how it ended, or why it could not start goes to `log` (called on that thread), one line
// each.
class WinCommandRunner final : public CommandRunner {
 public:
  explicit WinCommandRunner(std::function<void(const std::wstring&)> log, std::chrono::milliseconds timeout = kOnDoneTimeout)
      : log_(std::move(log)), timeout_(timeout) {}
  void Run(const DoneCommand& done) noexcept override;
  bool Running() const noexcept override { return running_->load() > 0; }

 private:
  std::function<void(const std::wstring&)> log_;
  std::chrono::milliseconds timeout_;
  // Shared with the commands' threads, which the program's exit does not wait for.
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace hx::win
