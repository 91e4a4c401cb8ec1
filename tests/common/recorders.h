// Stand-ins for the power control, the keep-awake lock and the OnDone runner that record what they
// are asked; the native, Linux and Qt tests share them.
#pragma once

#include <functional>
#include <vector>

#include "core/command_runner.h"
#include "core/power.h"

namespace hx::fakes {

// Records every power request and answers each with `outcome`.
class RecordingPower final : public PowerControl {
 public:
  std::vector<PowerAction> requests;
  PowerOutcome outcome = PowerOutcome::Done();
  std::function<void()> onRequest;  // sees the world as it is when the request is made

  PowerOutcome Request(PowerAction action) override {
    requests.push_back(action);
    if (onRequest) onRequest();
    return outcome;
  }
};

// Records every change of the keep-awake lock.
class RecordingKeepAwake final : public KeepAwake {
 public:
  bool held = false;
  std::vector<bool> calls;  // each SetHeld, in order

  void SetHeld(bool h) override {
    calls.push_back(h);
    held = h;
  }
};

// Records the OnDone commands run, each with what it was given; `running` is what Running() says.
class RecordingRunner final : public CommandRunner {
 public:
  std::vector<DoneCommand> runs;
  bool running = false;

  void Run(const DoneCommand& done) noexcept override { runs.push_back(done); }
  bool Running() const noexcept override { return running; }
};

}  // namespace hx::fakes
