// Work handed off the window's thread, and the one rule for its results: only the answer to the job
// still wanted is used.
#pragma once

#include <cstdint>

namespace hx {

// One kind of job at a time (a listing, a probe round). Each job gets a generation number when it
// begins; cancelling it, or beginning a newer one, makes every earlier generation stale, and the
// result of a stale job is dropped. A job that never comes back (a probe stuck on a share whose
// server went away) therefore holds up nothing: the next one simply begins.
class JobSlot {
 public:
  // A job has begun and its result has not been taken yet (nor was it cancelled).
  bool Busy() const noexcept { return busy_; }
  std::uint64_t Generation() const noexcept { return generation_; }

  // Begins a job; any job still out becomes stale. Returns the new job's generation.
  std::uint64_t Begin() noexcept {
    busy_ = true;
    return ++generation_;
  }
  // Makes the job that is out stale; afterwards none is out.
  void Cancel() noexcept {
    if (!busy_) return;
    busy_ = false;
    ++generation_;
  }
  // Takes the result of job `generation`: true (and the job is over) when it is the job that is out;
  // false for a stale or unknown one, which changes nothing.
  bool Finish(std::uint64_t generation) noexcept {
    if (!busy_ || generation != generation_) return false;
    busy_ = false;
    return true;
  }

 private:
  std::uint64_t generation_ = 0;
  bool busy_ = false;
};

}  // namespace hx
