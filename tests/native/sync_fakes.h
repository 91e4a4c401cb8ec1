// Stand-ins for what other threads wait on and announce, for tests of work off the window's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "core/live_link.h"

namespace hx::fakes {

// A gate in front of the file system: while closed, every call waits at it, as calls do on a share
// whose server went away.
class Gate {
 public:
  void Close() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Calls that have come to the gate so far (waiting or let through).
  int Arrived() {
    const std::lock_guard lock(mutex_);
    return arrived_;
  }
  // Calls waiting at the gate now.
  int Waiting() {
    const std::lock_guard lock(mutex_);
    return waiting_;
  }
  // Waits (at most a generous while, so that a fault fails instead of hanging) until `count` calls
  // wait at the gate.
  bool WaitForWaiting(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= count; });
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int arrived_ = 0;
  int waiting_ = 0;
};

// Counts announcements made on other threads (a runner's "a job has finished").
class Announcements {
 public:
  void Announce() {
    const std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // Waits (at most a generous while, so that a fault fails instead of hanging) for `count` of them.
  bool WaitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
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

// A link answering what the test sets, perhaps held at a gate; it counts questions and how many
// ran at once.
class FakeLink final : public LiveLink {
 public:
  explicit FakeLink(std::shared_ptr<Gate> gate = nullptr) : gate_(std::move(gate)) {}
  void Set(LiveAnswer answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  int Asked() const { return asked_; }
  int MostAtOnce() const { return mostAtOnce_; }

  LiveAnswer Query() override {
    const int now = ++running_;
    ++asked_;
    int most = mostAtOnce_;
    while (now > most && !mostAtOnce_.compare_exchange_weak(most, now)) {
    }
    if (gate_) gate_->Pass();
    LiveAnswer answer;
    {
      const std::lock_guard lock(mutex_);
      answer = answer_;
    }
    --running_;
    return answer;
  }

 private:
  std::shared_ptr<Gate> gate_;
  std::mutex mutex_;
  LiveAnswer answer_;
  std::atomic<int> asked_{0};
  std::atomic<int> running_{0};
  std::atomic<int> mostAtOnce_{0};
};

// A fixture's stand-in shared with work off the window's thread while the fixture owns it (the
// fixture waits for that work before it goes).
template <typename T>
std::shared_ptr<T> Borrowed(T& object) {
  return std::shared_ptr<T>(&object, [](T*) {});
}

}  // namespace hx::fakes
