// What the program asks of the operating system when the downloads are done, and what it hears
// back. The front ends carry a request out (Windows: privilege steps and ExitWindowsEx; Linux:
// logind); the decisions about the answer live here and in the warning countdown.
#pragma once

#include <string>
#include <utility>

namespace hx {

enum class PowerAction {
  PowerOff,   // switch the computer off, closing programs without asking them
  Reboot,
  Sleep,
  Hibernate,
};

struct PowerOutcome {
  enum class Kind {
    Done,     // the request was accepted; the system is on its way
    Refused,  // the request was made and turned down for now (it may be accepted a moment later)
    Failed,   // the request could not be made at all; asking again would not help
  };
  Kind kind = Kind::Failed;
  std::wstring reason;  // for Refused and Failed: what went wrong (not shown to the user)

  static PowerOutcome Done() { return {Kind::Done, {}}; }
  static PowerOutcome Refused(std::wstring why) { return {Kind::Refused, std::move(why)}; }
  static PowerOutcome Failed(std::wstring why) { return {Kind::Failed, std::move(why)}; }
};

// The operating system's side of a power request.
class PowerControl {
 public:
  virtual ~PowerControl() = default;
  // Makes the request for `action` now. Never throws for a refusal or a failure of the system:
  // those are outcomes.
  virtual PowerOutcome Request(PowerAction action) = 0;
};

// Keeps the computer from sleeping while the program watches, shares or counts down.
class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  virtual void SetHeld(bool held) = 0;
};

}  // namespace hx
