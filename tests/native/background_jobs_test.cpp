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

#include "tests/native/sync_fakes.h"

namespace hx {
namespace {

using namespace std::chrono_literals;

using fakes::Announcements;
using fakes::Gate;

// A job counts as running until just after its result was announced.
bool WaitUntilRunning(const BackgroundJobs& jobs, std::size_t count) {
  for (int i = 0; i < 1000 && jobs.Running() != count; ++i) std::this_thread::sleep_for(10ms);
  return jobs.Running() == count;
}
bool WaitUntilIdle(const BackgroundJobs& jobs) { return WaitUntilRunning(jobs, 0); }

BackgroundJobs::Work Returning(std::vector<std::string>& log, std::string name, Gate* gate = nullptr) {
  return [&log, name, gate](const BackgroundJobs::Abandoned&) {
    if (gate != nullptr) gate->Pass();
    return std::function<void()>([&log, name] { log.push_back(name); });
  };
}

TEST(BackgroundJobs, AStuckJobHoldsUpNeitherTheCallerNorALaterJob) {
  Announcements finished;
  BackgroundJobs jobs([&] { finished.Announce(); });
  std::vector<std::string> log;  // touched only on this thread, by the delivered closures
  Gate stuck;
  stuck.Close();
  const JobHandle stuckJob = jobs.Start(Returning(log, "stuck", &stuck));
  const JobHandle quickJob = jobs.Start(Returning(log, "quick"));
  ASSERT_TRUE(finished.WaitFor(1));
  EXPECT_TRUE(log.empty()) << "results run only when the window delivers them";
  jobs.Deliver();
  EXPECT_EQ(log, (std::vector<std::string>{"quick"}));
  EXPECT_TRUE(WaitUntilRunning(jobs, 1));

  stuck.Open();
  ASSERT_TRUE(finished.WaitFor(2));
  jobs.Deliver();
  jobs.Deliver();  // nothing twice
  EXPECT_EQ(log, (std::vector<std::string>{"quick", "stuck"}));
  EXPECT_TRUE(WaitUntilIdle(jobs));
}

TEST(BackgroundJobs, AnAbandonedJobSeesItAndItsResultNeverRuns) {
  Announcements finished;
  BackgroundJobs jobs([&] { finished.Announce(); });
  std::vector<std::string> log;
  Gate gate;
  gate.Close();
  bool sawAbandoned = false;
  auto abandoned = jobs.Start([&](const BackgroundJobs::Abandoned& flag) {
    gate.Pass();
    sawAbandoned = flag->load();
    return std::function<void()>([&] { log.push_back("abandoned"); });
  });
  abandoned.Reset();
  EXPECT_FALSE(abandoned.Active());
  gate.Open();
  const JobHandle later = jobs.Start(Returning(log, "later"));
  ASSERT_TRUE(finished.WaitFor(1));
  ASSERT_TRUE(WaitUntilIdle(jobs));
  jobs.Deliver();
  EXPECT_TRUE(sawAbandoned);
  EXPECT_EQ(log, (std::vector<std::string>{"later"}));
  EXPECT_EQ(finished.Count(), 1) << "an abandoned result is not announced";

  // Abandoned once done, before the window took it: dropped all the same.
  auto late = jobs.Start(Returning(log, "abandoned late"));
  ASSERT_TRUE(finished.WaitFor(2));
  late = JobHandle();  // replaced by nothing: abandoned as well
  jobs.Deliver();
  EXPECT_EQ(log, (std::vector<std::string>{"later"}));
}

TEST(BackgroundJobs, FailingWorkAndAGoneRunnerDeliverNothing) {
  Announcements finished;
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto gate = std::make_shared<Gate>();  // shared: the orphaned job may outlive this test's frame
  gate->Close();
  JobHandle failing, orphan;  // still out when the runner goes
  {
    BackgroundJobs jobs([&] { finished.Announce(); });
    failing =
        jobs.Start([](const BackgroundJobs::Abandoned&) -> std::function<void()> { throw std::runtime_error("disk"); });
    ASSERT_TRUE(WaitUntilIdle(jobs));
    orphan = jobs.Start([ran, gate](const BackgroundJobs::Abandoned&) {
      gate->Pass();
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
