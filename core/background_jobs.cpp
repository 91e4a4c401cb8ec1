#include "core/background_jobs.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace hx {

// Lives as long as the runner or any of its threads, whichever is last.
struct BackgroundJobs::Shared {
  struct Job {
    StagedWork work;
    std::shared_ptr<std::atomic<bool>> abandoned;
  };

  std::function<void()> finishedCallback;
  std::mutex mutex;
  std::condition_variable wake;                // a job for an idle thread, or the runner is gone
  std::deque<Job> waiting;                     // guarded by mutex: jobs handed to idle threads
  std::size_t idle = 0;                        // guarded by mutex: idle threads not yet given a job
  struct Done {
    std::function<void()> closure;
    std::shared_ptr<std::atomic<bool>> abandoned;
  };
  std::deque<Done> finished;  // guarded by mutex
  bool closed = false;                         // guarded by mutex: the runner is gone
  std::atomic<std::size_t> running{0};
};

BackgroundJobs::BackgroundJobs(std::function<void()> finished) : shared_(std::make_shared<Shared>()) {
  shared_->finishedCallback = std::move(finished);
}

BackgroundJobs::~BackgroundJobs() {
  std::deque<Shared::Done> dropped;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    dropped.swap(shared_->finished);
  }
  shared_->wake.notify_all();  // idle threads end
  // `dropped` goes here, on the window's thread, never while the lock is held.
}

namespace {

// A thread that has finished its job waits this long for another before it ends.
constexpr auto kIdleThreadLife = std::chrono::seconds(30);

void RunJob(const std::shared_ptr<BackgroundJobs::Shared>& shared, BackgroundJobs::Shared::Job& job) {
  std::function<void()> done;
  try {
    done = job.work(job.abandoned, BackgroundJobs::Outbox(shared, job.abandoned));
  } catch (...) {
    // The work reports its own failures through its result; nothing may escape the thread.
  }
  {
    const std::lock_guard lock(shared->mutex);
    if (!shared->closed && done && !job.abandoned->load()) {
      shared->finished.push_back({std::move(done), job.abandoned});
      // Under the lock: once the runner has closed, the window may be gone.
      if (shared->finishedCallback) shared->finishedCallback();
    }
  }
  // A closure that was not handed over is released here; it owns nothing of the window's.
  done = nullptr;
  job.work = nullptr;
  --shared->running;
}

// Runs `first`, then the jobs handed to it while idle, until it has idled too long or the runner is
// gone. Starting a thread costs milliseconds under some systems; a tick a second reuses one.
void WorkerLoop(const std::shared_ptr<BackgroundJobs::Shared>& shared, BackgroundJobs::Shared::Job first) {
  RunJob(shared, first);
  for (;;) {
    BackgroundJobs::Shared::Job next;
    {
      std::unique_lock lock(shared->mutex);
      ++shared->idle;
      const bool given = shared->wake.wait_for(lock, kIdleThreadLife, [&] { return !shared->waiting.empty() || shared->closed; });
      if (!given || shared->waiting.empty()) {
        --shared->idle;  // nothing was handed to this thread: it ends
        return;
      }
      // Start already counted this thread as taken.
      next = std::move(shared->waiting.front());
      shared->waiting.pop_front();
    }
    RunJob(shared, next);
  }
}

}  // namespace

void BackgroundJobs::Outbox::Post(std::function<void()> closure) const {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->closed || !closure || abandoned_->load()) return;
  shared_->finished.push_back({std::move(closure), abandoned_});
  if (shared_->finishedCallback) shared_->finishedCallback();
}

JobHandle BackgroundJobs::Start(Work work) {
  return Start(StagedWork([work = std::move(work)](const Abandoned& abandoned, const Outbox&) { return work(abandoned); }));
}

JobHandle BackgroundJobs::Start(StagedWork work) {
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  ++shared_->running;
  Shared::Job job{std::move(work), abandoned};
  {
    // An idle thread takes the job; a stuck one never holds up a new job, which then gets a thread
    // of its own.
    const std::lock_guard lock(shared_->mutex);
    if (shared_->idle > 0) {
      --shared_->idle;
      shared_->waiting.push_back(std::move(job));
      shared_->wake.notify_one();
      return JobHandle(std::move(abandoned));
    }
  }
  auto first = std::make_shared<Shared::Job>(std::move(job));
  try {
    std::thread([shared = shared_, first] { WorkerLoop(shared, std::move(*first)); }).detach();
  } catch (const std::exception&) {
    // No thread to be had (the process is out of resources): the work runs here instead. The window
    // then waits for it, as it did before jobs ran elsewhere; its result still arrives by message.
    RunJob(shared_, *first);
  }
  return JobHandle(std::move(abandoned));
}

void BackgroundJobs::Deliver() {
  for (;;) {
    Shared::Done next;
    {
      const std::lock_guard lock(shared_->mutex);
      if (shared_->finished.empty()) return;
      next = std::move(shared_->finished.front());
      shared_->finished.pop_front();
    }
    // Abandoned after its work was done: still not wanted.
    if (!next.abandoned->load()) next.closure();  // may open a box and come back here: the queue is never held meanwhile
  }
}

std::size_t BackgroundJobs::Running() const noexcept { return shared_->running.load(); }

}  // namespace hx
