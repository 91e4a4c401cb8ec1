// Commands run without a shell on Linux: the settings' OnDone command, for the windowed program and
// the headless watcher alike.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/command_runner.h"

namespace hx::lnx {

// Runs `argv` (found on PATH, no shell) with `environment` added to the watcher's own, its output
// and errors handed to `line` one line each; stops it after `timeout`. The exit status, or nullopt
// with `error` when it could not start or was stopped.
std::optional<int> RunCommand(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
                              std::chrono::seconds timeout, const std::function<void(const std::string&)>& line,
                              std::string& error);

// The longest an OnDone command may run before it is stopped.
inline constexpr std::chrono::seconds kOnDoneTimeout{60};

// OnDone for the windowed program: the command runs on a thread of its own (the window goes on
// answering), with the downloads' names one a line in HARLOMYX_DOWNLOADS; what it prints, how it
// ended, or why it could not start goes to `log` (called on that thread), one line each.
class LinuxCommandRunner final : public CommandRunner {
 public:
  explicit LinuxCommandRunner(std::function<void(const std::string&)> log) : log_(std::move(log)) {}
  void Run(const std::wstring& command, const std::vector<std::wstring>& downloads) noexcept override;

 private:
  std::function<void(const std::string&)> log_;
};

}  // namespace hx::lnx
