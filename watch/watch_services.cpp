#include "watch/watch_services.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/text_linux.h"

namespace hx::watch {

void LoopCommandRunner::Run(const DoneCommand& done) noexcept {
  try {
    Stop();  // one at a time; the controller runs one a completion
    const std::string line = lnx::ToUtf8(done.command);
    events_.started(line);
    const std::optional<std::vector<std::string>> argv = SplitCommandLine(line);
    std::string error = "not a command line";
    std::vector<std::pair<std::string, std::string>> environment;
    for (const auto& [name, value] : done.environment) environment.emplace_back(lnx::ToUtf8(name), lnx::ToUtf8(value));
    if (argv && !argv->empty()) command_ = lnx::RunningCommand::Start(*argv, environment, error);
    if (!command_) return events_.failed(error);
    deadline_ = std::chrono::steady_clock::now() + limit_;
    killAt_.reset();
    killed_ = false;
  } catch (...) {
    // (no memory) the command is let go; the road goes on
    command_.reset();
  }
}

int LoopCommandRunner::TimeoutMs() const noexcept {
  if (!command_) return -1;
  const auto next = !killAt_ ? deadline_ : killed_ ? *killAt_ + lnx::kStopGrace : *killAt_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left + 1, 0, 60000));
}

void LoopCommandRunner::Process(bool outputReady, bool endReady) {
  if (!command_) return;
  const auto output = [this](const std::string& line) { events_.output(line); };
  if (outputReady && !endReady) command_->ReadOutput(output);
  if (endReady) {
    command_->ReadOutput(output, true);
    std::string error;
    const std::optional<int> status = command_->Ended(error);
    if (!command_->Running()) {
      // One stopped after its time was told then.
      if (!killAt_) status ? events_.ended(*status) : events_.failed(error);
      command_.reset();
      return;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  if (!killAt_ && now >= deadline_) {
    events_.timedOut();
    command_->Terminate();  // its end, should it come, is held back until the kill
    killAt_ = now + lnx::kStopGrace;
  } else if (killAt_ && !killed_ && now >= *killAt_) {
    command_->Kill();  // the whole group, also when the command itself has ended
    killed_ = true;    // its end comes
  } else if (killed_ && now >= *killAt_ + lnx::kStopGrace) {
    // Not ended by SIGKILL (an uninterruptible sleep): the loop waits for it no longer.
    command_->LetGo();
    command_.reset();
  }
}

void LoopCommandRunner::Stop() noexcept {
  if (!command_) return;
  if (command_->Running()) {
    try {
      events_.stopped();
    } catch (...) {
    }
    command_->Stop(lnx::kStopGrace);
  }
  command_.reset();
}

ClientCloser::Started UnitCloser::Start(PowerAction) noexcept {
  try {
    told_.stopping();
    if (dryRun_) return Started::NotAsked;
    std::string error;
    stop_ = UnitStop::Start(bus_, unit_, timeout_, error);
    if (stop_) return Started::Closing;
    // The action goes on: the downloads are done, and a stop that failed saved what it could.
    told_.notStopped(error);
  } catch (...) {
    stop_.reset();
  }
  return Started::NotAsked;
}

void UnitCloser::Process() {
  if (stop_) stop_->Process();
}

bool UnitCloser::Finished() noexcept {
  if (!stop_) return true;
  if (!stop_->Finished()) return false;
  try {
    if (stop_->Error().empty()) told_.stopped();
    else told_.notStopped(stop_->Error());
  } catch (...) {
  }
  stop_.reset();
  return true;
}

}  // namespace hx::watch
