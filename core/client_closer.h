// The download client asked to save and end before the action, so that what it has not yet written
// (part data, progress, its lists) survives the power-off. Each platform closes its client its own
// way; the controller decides when, waits without blocking (a look each second) and gives up the
// wait when the user cancels or quits.
#pragma once

#include "core/power.h"

namespace hx {

class ClientCloser {
 public:
  enum class Started {
    Closing,   // asked; its end is to be waited for
    NoClient,  // no running client was found: nothing to close
    NotAsked,  // a client, but the asking failed (a closer that logs says why)
  };
  virtual ~ClientCloser() = default;
  // Asks the running client to save and end before `action`. Never blocks.
  virtual Started Start(PowerAction action) noexcept = 0;
  // True once the client has ended, or once the closer's own bound on the wait is over; the action
  // follows either way. The controller bounds the wait as well (CloseClientSeconds).
  virtual bool Finished() noexcept = 0;
  // The action is off (cancelled, or the program ends): the wait is given up, nothing more asked.
  virtual void Abandon() noexcept = 0;
};

}  // namespace hx
