// The runner of work off the window's thread: results come back only through Deliver, in the order
// the jobs finished; a job stuck in the file system holds up nothing; abandoned or orphaned results
// never run.
#include "core/background_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace hx {
namespace {

using namespace std::chrono_literals;

// A gate a job's work waits at until the test opens it.
class Gate {
 public:
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Counts the runner's "a job has finished" calls, as the window's message queue would.
class Finished {
 public:
  void Notify() {
    const std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // Waits (at most a generous while, so that a fault fails instead of hanging) for `count` calls.
  bool WaitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return count_ >= count; });
  }
  int Count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

bool WaitUntilIdle(const BackgroundJobs& jobs) {
  for (int i = 0; i < 1000 && jobs.Running() != 0; ++i) std::this_thread::sleep_for(10ms);
  return jobs.Running() == 0;
}

BackgroundJobs::Work Returning(std::vector<std::string>& log, std::string name, Gate* gate = nullptr) {
  return [&log, name, gate](const BackgroundJobs::Abandoned&) {
    if (gate != nullptr) gate->Wait();
    return std::function<void()>([&log, name] { log.push_back(name); });
  };
}

TEST(BackgroundJobs, AStuckJobHoldsUpNeitherTheCallerNorALaterJob) {
  Finished finished;
  BackgroundJobs jobs([&] { finished.Notify(); });
  std::vector<std::string> log;  // touched only on this thread, by the delivered closures
  Gate stuck;
  jobs.Start(Returning(log, "stuck", &stuck));
  jobs.Start(Returning(log, "quick"));
  ASSERT_TRUE(finished.WaitFor(1));
  EXPECT_TRUE(log.empty()) << "results run only when the window delivers them";
  jobs.Deliver();
  EXPECT_EQ(log, (std::vector<std::string>{"quick"}));
  EXPECT_EQ(jobs.Running(), 1u);

  stuck.Open();
  ASSERT_TRUE(finished.WaitFor(2));
  jobs.Deliver();
  jobs.Deliver();  // nothing twice
  EXPECT_EQ(log, (std::vector<std::string>{"quick", "stuck"}));
  EXPECT_TRUE(WaitUntilIdle(jobs));
}

TEST(BackgroundJobs, AnAbandonedJobSeesItAndItsResultNeverRuns) {
  Finished finished;
  BackgroundJobs jobs([&] { finished.Notify(); });
  std::vector<std::string> log;
  Gate gate;
  bool sawAbandoned = false;
  auto abandoned = jobs.Start([&](const BackgroundJobs::Abandoned& flag) {
    gate.Wait();
    sawAbandoned = flag->load();
    return std::function<void()>([&] { log.push_back("abandoned"); });
  });
  *abandoned = true;
  gate.Open();
  jobs.Start(Returning(log, "later"));
  ASSERT_TRUE(finished.WaitFor(1));
  ASSERT_TRUE(WaitUntilIdle(jobs));
  jobs.Deliver();
  EXPECT_TRUE(sawAbandoned);
  EXPECT_EQ(log, (std::vector<std::string>{"later"}));
  EXPECT_EQ(finished.Count(), 1) << "an abandoned result is not announced";
}

TEST(BackgroundJobs, FailingWorkAndAGoneRunnerDeliverNothing) {
  Finished finished;
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto gate = std::make_shared<Gate>();  // shared: the orphaned job may outlive this test's frame
  {
    BackgroundJobs jobs([&] { finished.Notify(); });
    jobs.Start([](const BackgroundJobs::Abandoned&) -> std::function<void()> { throw std::runtime_error("disk"); });
    ASSERT_TRUE(WaitUntilIdle(jobs));
    jobs.Start([ran, gate](const BackgroundJobs::Abandoned&) {
      gate->Wait();
      return std::function<void()>([ran] { *ran = true; });
    });
    // The runner goes while its job is still out: nothing waits for the job.
  }
  gate->Open();
  std::this_thread::sleep_for(100ms);  // time for the orphan to finish (and, wrongly, to announce it)
  EXPECT_EQ(finished.Count(), 0);
  EXPECT_FALSE(*ran);
}

}  // namespace
}  // namespace hx
