// The download client asked to save and end before the action, so that what it has not yet written
// (part data, progress, its lists) survives the power-off. Each platform closes its client its own
// way; the controller decides when, waits without blocking (a look each second) and gives up the
// wait when the user cancels or quits.
#pragma once

#include "core/power.h"

namespace hx {

class ClientCloser {
 public:
  virtual ~ClientCloser() = default;
  // Asks the running client to save and end before `action`. True when there is an end to wait
  // for; false when there is no client, or the asking failed (the closer says why, wherever it
  // tells such things). Never blocks.
  virtual bool Start(PowerAction action) noexcept = 0;
  // True once the client has ended, or once the closer's own bound on the wait is over (it says
  // so); the action follows either way.
  virtual bool Finished() noexcept = 0;
  // The action is off (cancelled, or the program ends): the wait is given up, nothing more asked.
  virtual void Abandon() noexcept = 0;
};

}  // namespace hx
