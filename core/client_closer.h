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
    Closing,   // asked, or still being looked for; its end (or what the look comes to) is waited for
    NoClient,  // no running client was found: nothing to close
    NotAsked,  // a client, but the asking failed (a closer that logs says why)
  };
  // What a finished close came to: a closer that goes on looking for its client after Start, or
  // hears a refusal, tells it here.
  enum class Outcome {
    Ended,     // the clients asked have ended, or the closer's own bound on the wait is over
    NoClient,  // the look went on after Start and found no running client after all
    NotAsked,  // a client, but the asking failed
    Refused,   // a client turned the end down: it is not waited for, the action ends it
    Denied,    // a client the system would not let be asked (one run as administrator?)
  };
  virtual ~ClientCloser() = default;
  // Asks the running client to save and end before `action`. Never blocks.
  virtual Started Start(PowerAction action) noexcept = 0;
  // True once the client has ended (or refused, or the look found none: see Result), or once the
  // closer's own bound on the wait is over; the action follows either way. The controller bounds
  // the wait as well (CloseClientSeconds).
  virtual bool Finished() noexcept = 0;
  // What the close came to, once Finished() has said true.
  virtual Outcome Result() noexcept { return Outcome::Ended; }
  // The action is off (cancelled, or the program ends): the wait is given up, nothing more asked.
  virtual void Abandon() noexcept = 0;
};

}  // namespace hx
