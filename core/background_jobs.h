// Jobs run off the window's thread, their results handed back to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace hx {

// Each job runs on a thread of its own, so a job stuck in the file system (a share whose server went
// away, a stalling USB drive) holds up neither the window nor a later job; a thread whose job is done
// waits a while for the next one instead of ending. A job's work returns a closure; it runs on the
// window's thread when the window calls Deliver(), which the window does once it has been told by
// `finished` that a job is done. Nothing ever waits for a job: a runner destroyed while jobs are
// still out abandons them (their closures never run), and a thread stuck in a system call ends with
// the process.
// A job that is out. Abandoning it (Reset, or the handle replaced or destroyed) tells its work that
// its result is no longer wanted and drops its answer, also one already waiting for Deliver(). This
// is the one way a newer job, a stop or the program's end makes older work stale.
class JobHandle {
 public:
  JobHandle() = default;
  explicit JobHandle(std::shared_ptr<std::atomic<bool>> abandoned) noexcept : abandoned_(std::move(abandoned)) {}
  JobHandle(JobHandle&& other) noexcept = default;
  JobHandle& operator=(JobHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      abandoned_ = std::move(other.abandoned_);
    }
    return *this;
  }
  JobHandle(const JobHandle&) = delete;
  JobHandle& operator=(const JobHandle&) = delete;
  ~JobHandle() { Reset(); }

  // The job is out: started, and neither answered nor abandoned yet.
  bool Active() const noexcept { return abandoned_ != nullptr; }
  void Reset() noexcept {
    if (abandoned_) *abandoned_ = true;
    abandoned_.reset();
  }

 private:
  std::shared_ptr<std::atomic<bool>> abandoned_;
};

class BackgroundJobs {
 public:
  // What a job's work sees: whether its result is still wanted.
  using Abandoned = std::shared_ptr<const std::atomic<bool>>;
  using Work = std::function<std::function<void()>(const Abandoned& abandoned)>;
  struct Shared;  // shared by the runner and its threads
  // Hands a part of a job's result to the window's thread before the work is over: its closure
  // runs on Deliver() like the final one, in the order posted, and is dropped alike once the job is
  // abandoned. Each post tells `finished`, so a job posts parts, not items.
  class Outbox {
   public:
    Outbox(std::shared_ptr<Shared> shared, std::shared_ptr<std::atomic<bool>> abandoned)
        : shared_(std::move(shared)), abandoned_(std::move(abandoned)) {}
    void Post(std::function<void()> closure) const;

   private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<std::atomic<bool>> abandoned_;
  };
  using StagedWork = std::function<std::function<void()>(const Abandoned& abandoned, const Outbox& outbox)>;

  // `finished` runs on a job's thread, with the runner's lock held, whenever a job has finished and
  // its closure waits for Deliver(); never after the runner is gone. It must only post a message or
  // an event to the window's thread, never call back into the runner.
  explicit BackgroundJobs(std::function<void()> finished);
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;
  ~BackgroundJobs();

  // Starts `work` on a new thread (on this one when no thread can be had). Abandoning the returned
  // handle tells the work that its result is no longer wanted; its closure is then dropped, also when
  // the work had already finished. A closure that runs should reset the handle it came from.
  [[nodiscard]] JobHandle Start(Work work);
  // The same for work that hands parts of its result over as it goes.
  [[nodiscard]] JobHandle Start(StagedWork work);
  // Runs, in the order they finished, the closures of the jobs that have finished since the last call
  // (and were not abandoned).
  void Deliver();
  // Jobs whose work has not finished yet (stuck ones included).
  std::size_t Running() const noexcept;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace hx
