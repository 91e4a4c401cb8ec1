#include "platform/background_win.h"

#include <windows.h>

#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace hx::win {

// Lives as long as the runner or any of its threads, whichever is last.
struct BackgroundJobs::Shared {
  HWND window = nullptr;
  UINT message = 0;
  std::mutex mutex;
  std::deque<std::function<void()>> finished;  // guarded by mutex
  bool closed = false;                         // guarded by mutex: the runner is gone
  std::atomic<std::size_t> running{0};
};

BackgroundJobs::BackgroundJobs(HWND window, UINT message) : shared_(std::make_shared<Shared>()) {
  shared_->window = window;
  shared_->message = message;
}

BackgroundJobs::~BackgroundJobs() {
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    dropped.swap(shared_->finished);
  }
  // `dropped` goes here, on the window's thread, never while the lock is held.
}

namespace {

// Runs one job's work and hands its closure over (on whichever thread runs it).
void RunJob(const std::shared_ptr<BackgroundJobs::Shared>& shared, BackgroundJobs::Work& work,
            const std::shared_ptr<std::atomic<bool>>& abandoned);

}  // namespace

std::shared_ptr<std::atomic<bool>> BackgroundJobs::Start(Work work) {
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  ++shared_->running;
  auto job = std::make_shared<Work>(std::move(work));
  try {
    std::thread([shared = shared_, job, abandoned] { RunJob(shared, *job, abandoned); }).detach();
  } catch (const std::exception&) {
    // No thread to be had (the process is out of resources): the work runs here instead. The window
    // then waits for it, as it did before jobs ran elsewhere; its result still arrives by message.
    RunJob(shared_, *job, abandoned);
  }
  return abandoned;
}

namespace {

void RunJob(const std::shared_ptr<BackgroundJobs::Shared>& shared, BackgroundJobs::Work& work,
            const std::shared_ptr<std::atomic<bool>>& abandoned) {
  std::function<void()> done;
  try {
    done = work(abandoned);
  } catch (...) {
    // The work reports its own failures through its result; nothing may escape the thread.
  }
  bool post = false;
  {
    const std::lock_guard lock(shared->mutex);
    if (!shared->closed && done && !abandoned->load()) {
      shared->finished.push_back(std::move(done));
      post = true;
    }
  }
  // A closure that was not handed over is released here; it owns nothing of the window's.
  done = nullptr;
  work = nullptr;
  if (post) ::PostMessageW(shared->window, shared->message, 0, 0);
  --shared->running;
}

}  // namespace

void BackgroundJobs::Deliver() {
  for (;;) {
    std::function<void()> next;
    {
      const std::lock_guard lock(shared_->mutex);
      if (shared_->finished.empty()) return;
      next = std::move(shared_->finished.front());
      shared_->finished.pop_front();
    }
    next();  // may open a box and so come back here: the queue is never held meanwhile
  }
}

std::size_t BackgroundJobs::Running() const noexcept { return shared_->running.load(); }

}  // namespace hx::win
