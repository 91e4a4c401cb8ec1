// The watcher's ties to the system: the cancel socket's credential check, the message to terminals
// (a pseudo-terminal opened here), systemd's notification socket; and the command run when done
// (platform/command_linux, which the windowed program shares).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/pidfd.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_linux.h"
#include "platform/text_linux.h"
#include "platform/unique_fd_linux.h"
#include "tests/watch/temp_folder.h"
#include "watch/watch_services.h"
#include "watch/watch_system.h"

using namespace hx::watch;

namespace {

using TempDir = hx::testing::TempFolder;

// --cancel from another process, as `uid`; its exit status is SendCancel's.
int CancelAs(const std::string& dir, uid_t uid) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (uid != ::getuid() && ::setuid(uid) != 0) ::_exit(100);
    ::_exit(SendCancel({dir + "/missing", dir}));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The watcher's loop in small: polls the socket's set and serves it until it answers something or
// `within` has passed.
std::vector<CancelSocket::Request> Serve(CancelSocket& socket, std::chrono::milliseconds within = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return {};
    std::vector<pollfd> set = socket.PollSet();
    const int due = socket.TimeoutMs();
    if (::poll(set.data(), set.size(), due >= 0 ? std::min<int>(due, static_cast<int>(left)) : static_cast<int>(left)) < 0) {
      return {};
    }
    std::vector<CancelSocket::Request> requests = socket.Serve(set);
    if (!requests.empty()) return requests;
  }
}

// A connection that says nothing, made with the test's effective user.
hx::lnx::UniqueFd Silent(const std::string& path) {
  hx::lnx::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (fd && ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.Reset();
  return fd;
}

// What a connection is told before its end ("" when it is ended without a word), waiting at most
// 10 s for it.
std::string Told(const hx::lnx::UniqueFd& fd) {
  std::string said;
  pollfd ready{fd.Get(), POLLIN, 0};
  char buffer[64];
  ssize_t got = 0;
  while (::poll(&ready, 1, 10000) == 1 && (got = ::read(fd.Get(), buffer, sizeof buffer)) > 0) said.append(buffer, got);
  return got == 0 ? said : "(still open)";
}

TEST(CancelSocket, OnlyRootAndTheOwnUserMayCancel) {
  TempDir temp;
  const std::string dir = temp.path + "/run";
  std::string error;
  std::optional<CancelSocket> socket = CancelSocket::Open(dir, error);
  ASSERT_TRUE(socket) << error;
  // A second watcher on the same folder finds the first one alive.
  EXPECT_FALSE(CancelSocket::Open(dir, error));
  EXPECT_NE(error.find("another harlomyx-watch"), std::string::npos);
  EXPECT_TRUE(Serve(*socket, std::chrono::milliseconds(300)).empty());  // its look said nothing

  // The client blocks until the watcher answers, so it runs beside this thread.
  int status = -1;
  std::thread own([&] { status = CancelAs(dir, ::getuid()); });
  const std::vector<CancelSocket::Request> taken = Serve(*socket);
  own.join();
  ASSERT_EQ(taken.size(), 1U);
  EXPECT_TRUE(taken[0].allowed);
  EXPECT_EQ(taken[0].uid, ::getuid());
  EXPECT_EQ(status, 0);

  // Every user reaches the socket, whatever the umask: the peer check refuses, and says so, so that
  // --cancel can tell "refused" from "no watcher".
  struct stat info {};
  ASSERT_EQ(::stat((dir + "/" + kSocketName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666U);
  if (::getuid() != 0) GTEST_SKIP() << "another user's cancel needs root to become that user";
  // The temporary folder stands for /run; the socket's own folder and mode are the watcher's.
  ASSERT_EQ(::chmod(temp.path.c_str(), 0755), 0);
  std::thread other([&] { status = CancelAs(dir, 65534); });
  const std::vector<CancelSocket::Request> refused = Serve(*socket);
  other.join();
  ASSERT_EQ(refused.size(), 1U) << "the other user's cancel did not reach the watcher; --cancel gave " << status;
  EXPECT_FALSE(refused[0].allowed);
  EXPECT_EQ(refused[0].uid, 65534U);
  EXPECT_EQ(status, 3);
}

// Connections that say nothing never hold the watcher: another user's are refused from their
// credentials at once, without a word read; the own user's wait in the poll set, a few at a time,
// and are dropped after the bound; a cancel behind them all is taken. One wake-up takes a bounded
// number of connections.
TEST(CancelSocket, SilentConnectionsNeverHoldIt) {
  TempDir temp;
  ASSERT_EQ(::chmod(temp.path.c_str(), 0755), 0);
  const std::string dir = temp.path + "/run", path = dir + "/" + kSocketName;
  std::string error;
  std::optional<CancelSocket> socket = CancelSocket::Open(dir, error, std::chrono::milliseconds(200));
  ASSERT_TRUE(socket) << error;

  std::vector<hx::lnx::UniqueFd> own, others;
  for (std::size_t i = 0; i < CancelSocket::kPeersWaiting + 2; ++i) own.push_back(Silent(path));
  const bool root = ::getuid() == 0;
  if (root) {
    // SO_PEERCRED keeps the effective user of the connect.
    ASSERT_EQ(::setegid(65534), 0);
    ASSERT_EQ(::seteuid(65534), 0);
    for (std::size_t i = 0; i < CancelSocket::kAcceptsPerWake + 4 - own.size(); ++i) others.push_back(Silent(path));
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_EQ(::setegid(0), 0);
  }
  for (const auto& fd : own) ASSERT_TRUE(fd);
  for (const auto& fd : others) ASSERT_TRUE(fd);

  // One wake-up: the first kAcceptsPerWake connections, the rest at the next.
  std::vector<pollfd> set = socket->PollSet();
  ASSERT_EQ(::poll(set.data(), set.size(), 10000), 1);
  std::vector<CancelSocket::Request> first = socket->Serve(set);
  EXPECT_EQ(socket->PollSet().size(), 1 + CancelSocket::kPeersWaiting) << "the own user's silent peers wait in the poll set";
  EXPECT_GE(socket->TimeoutMs(), 0);
  EXPECT_LE(socket->TimeoutMs(), 200);
  if (root) {
    EXPECT_EQ(first.size(), CancelSocket::kAcceptsPerWake - own.size());
    set = socket->PollSet();
    ASSERT_GE(::poll(set.data(), set.size(), 10000), 1);
    const std::vector<CancelSocket::Request> second = socket->Serve(set);
    EXPECT_EQ(first.size() + second.size(), others.size());
    for (const auto& request : first) EXPECT_FALSE(request.allowed);
    for (const auto& request : second) EXPECT_FALSE(request.allowed);
    for (const auto& fd : others) EXPECT_EQ(Told(fd), "denied\n") << "refused without a word said";
  } else {
    EXPECT_TRUE(first.empty());
  }
  // The oldest of the own user's peers made room for the newer ones, unanswered.
  EXPECT_EQ(Told(own[0]), "");
  EXPECT_EQ(Told(own[1]), "");

  // A cancel behind them is taken.
  int status = -1;
  std::thread cancel([&] { status = CancelAs(dir, ::getuid()); });
  const std::vector<CancelSocket::Request> taken = Serve(*socket);
  cancel.join();
  ASSERT_EQ(taken.size(), 1U);
  EXPECT_TRUE(taken[0].allowed);
  EXPECT_EQ(status, 0);

  // The silent ones are dropped after their bound, unanswered.
  EXPECT_TRUE(Serve(*socket, std::chrono::seconds(2)).empty());
  EXPECT_EQ(socket->PollSet().size(), 1U);
  EXPECT_EQ(socket->TimeoutMs(), -1);
  for (std::size_t i = 2; i < own.size(); ++i) EXPECT_EQ(Told(own[i]), "") << i;
}

TEST(CancelSocket, NoWatcherAnswers) {
  TempDir temp;
  EXPECT_EQ(SendCancel({temp.path}), 1);
}

// A watcher that hangs does not hang --cancel: neither one that never reads what is sent, nor one
// whose queue of waiting connections is full (connect itself would wait there).
TEST(CancelSocket, AStuckWatcherIsNotWaitedForEver) {
  TempDir temp;
  const std::string path = temp.path + "/" + kSocketName;
  const int stuck = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(stuck, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(stuck, 0), 0);  // room for one connection that is never accepted
  EXPECT_EQ(SendCancel({temp.path}, std::chrono::milliseconds(200)), 1);
  // Whether the first cancel's connection still waits in the queue or not, the queue is full now.
  const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(filler, 0);
  const bool queued = ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ASSERT_TRUE(queued || errno == EAGAIN) << std::strerror(errno);
  EXPECT_EQ(SendCancel({temp.path}, std::chrono::milliseconds(200)), 1);
  ::close(filler);
  ::close(stuck);
}

TEST(Terminals, TheMessageReachesATerminalAndNothingElse) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  TempDir temp;
  const std::string plain = temp.path + "/not-a-terminal";
  ASSERT_EQ(::close(::open(plain.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  EXPECT_EQ(WriteToTerminals({name, plain, temp.path + "/missing"}, "power off in 30 seconds"), 1);
  std::string seen;
  pollfd ready{master, POLLIN, 0};
  while (seen.find("30 seconds") == std::string::npos && ::poll(&ready, 1, 5000) == 1) {
    char buffer[512];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_NE(seen.find("harlomyx-watch"), std::string::npos) << seen;
  EXPECT_NE(seen.find("power off in 30 seconds"), std::string::npos) << seen;
  struct stat info {};
  ASSERT_EQ(::stat(plain.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  ::close(master);
  ::close(slave);
}

// A terminal in raw mode moves down on LF without going back to the line's start: the message's
// lines (the translated warning has two) must end in CR LF as they arrive, each once.
TEST(Terminals, EveryLineEndsInCrLfOnARawTerminal) {
  int master = -1, slave = -1;
  char name[256];
  termios raw{};
  ::cfmakeraw(&raw);
  ASSERT_EQ(::openpty(&master, &slave, name, &raw, nullptr), 0);
  EXPECT_EQ(WriteToTerminals({name}, "first\nsecond\r\nthird"), 1);
  std::string seen;
  pollfd ready{master, POLLIN, 0};
  while (seen.find("third\r\n\r\n") == std::string::npos && ::poll(&ready, 1, 5000) == 1) {
    char buffer[512];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_NE(seen.find("\r\n\r\nfirst\r\nsecond\r\nthird\r\n\r\n"), std::string::npos) << testing::PrintToString(seen);
  ::close(master);
  ::close(slave);
}

TEST(Terminals, TheListCanBeGiven) {
  ::setenv("HARLOMYX_WATCH_TERMINALS", "/dev/pts/7::/dev/tty3", 1);
  EXPECT_EQ(LoggedInTerminals(), (std::vector<std::string>{"/dev/pts/7", "/dev/tty3"}));
  ::unsetenv("HARLOMYX_WATCH_TERMINALS");
}

TEST(RunCommand, NoShellTheEnvironmentAndEveryLine) {
  std::vector<std::string> lines;
  std::string error;
  // The words reach the program as they are: no shell expands "$HOME" or splits "a b".
  const auto status = hx::lnx::RunCommand({"sh", "-c", "printf '%s|%s\\n' \"$HX_NAMES\" \"$1\"; echo err >&2; exit 3", "sh", "a b $HOME"},
                                 {{"HX_NAMES", "one\ntwo"}}, std::chrono::seconds(30),
                                 [&](const std::string& line) { lines.push_back(line); }, error);
  ASSERT_TRUE(status) << error;
  EXPECT_EQ(*status, 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two|a b $HOME", "err"}));
}

TEST(RunCommand, FailuresAreReportedNotThrown) {
  std::string error;
  EXPECT_FALSE(hx::lnx::RunCommand({"/nonexistent/hx-command"}, {}, std::chrono::seconds(5), [](const std::string&) {}, error));
  EXPECT_NE(error.find("/nonexistent/hx-command"), std::string::npos);
  // Held past its time: stopped, with whatever it started.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hx::lnx::RunCommand({"sh", "-c", "sleep 60 & sleep 60"}, {}, std::chrono::seconds(1), [](const std::string&) {}, error));
  EXPECT_EQ(error, "timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// A command that closes its output but goes on running is still held to its limit, counted from
// its start, and stopped with what it started.
TEST(RunCommand, TheLimitHoldsWhenTheOutputIsClosed) {
  std::string error;
  std::vector<std::string> lines;
  const auto status = hx::lnx::RunCommand({"sh", "-c", "sleep 30 >/dev/null 2>&1 & echo $!; exec >&- 2>&-; wait"}, {},
                                          std::chrono::milliseconds(1000),
                                          [&](const std::string& line) { lines.push_back(line); }, error);
  EXPECT_FALSE(status) << "exit status " << *status;
  EXPECT_EQ(error, "timeout");
  ASSERT_EQ(lines.size(), 1u);
  // The background sleep went with the group: its end comes now, not in 30 s.
  const int sleeper = ::pidfd_open(std::stoi(lines[0]), 0);
  if (sleeper >= 0) {
    pollfd ended{sleeper, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 10000), 1) << "the command's background process still runs";
    ::close(sleeper);
  } else {
    EXPECT_EQ(errno, ESRCH);
  }
}

// True once `pid` has ended (or is gone already), waiting at most 10 s for it; one still running
// then is killed, so that a failed test leaves nothing behind.
bool EndsSoon(pid_t pid) {
  const int process = ::pidfd_open(pid, 0);
  if (process < 0) return errno == ESRCH;
  pollfd ended{process, POLLIN, 0};
  const bool gone = ::poll(&ended, 1, 10000) == 1;
  if (!gone) ::pidfd_send_signal(process, SIGKILL, nullptr, 0);
  ::close(process);
  return gone;
}

// Past its limit nothing of the command's group runs on, however each of its processes answers
// SIGTERM: the group gets SIGKILL after the grace also when its first process ended at once.
TEST(RunCommand, NothingOfTheGroupOutlivesTheLimit) {
  const struct {
    const char* name;
    const char* script;  // starts a `sleep 300` in the group and prints its pid once it is set up
  } cases[] = {
      {"the leader and its child end on SIGTERM", "sleep 300 & echo $!; wait"},
      {"the leader ignores SIGTERM", "trap '' TERM; sleep 300 & echo $!; wait"},
      {"the leader ends on SIGTERM, its child ignores it", "(trap '' TERM; exec sh -c 'echo $$; exec sleep 300') & wait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::vector<std::string> lines;
    const auto status = hx::lnx::RunCommand({"sh", "-c", c.script}, {}, std::chrono::seconds(1),
                                            [&](const std::string& line) { lines.push_back(line); }, error);
    EXPECT_FALSE(status) << "exit status " << *status;
    EXPECT_EQ(error, "timeout");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsSoon(std::stoi(lines[0]))) << "the command's child still runs";
  }
}

// The watcher's loop reads a command's output and end as they come, and may stop it at any time.
TEST(RunningCommand, OutputEndAndStopWithoutWaiting) {
  std::string error;
  auto command = hx::lnx::RunningCommand::Start({"sh", "-c", "echo one; echo two; exit 4"}, {}, error);
  ASSERT_TRUE(command) << error;
  std::vector<std::string> lines;
  std::optional<int> status;
  while (command->Running()) {
    pollfd fds[2] = {{command->OutputDescriptor(), POLLIN, 0}, {command->EndDescriptor(), POLLIN, 0}};
    ASSERT_GT(::poll(fds, 2, 10000), 0);
    const bool ended = fds[1].revents != 0;
    command->ReadOutput([&](const std::string& line) { lines.push_back(line); }, ended);
    if (ended) status = command->Ended(error);
  }
  EXPECT_EQ(status, 4) << error;
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));

  // Stopped: SIGTERM to the group ends it before the grace is over (which is waited out all the
  // same, for what it may have started).
  auto waiting = hx::lnx::RunningCommand::Start({"sleep", "30"}, {}, error);
  ASSERT_TRUE(waiting) << error;
  EXPECT_FALSE(waiting->Ended(error));
  EXPECT_TRUE(error.empty()) << error;
  pollfd end{waiting->EndDescriptor(), POLLIN, 0};
  EXPECT_EQ(::poll(&end, 1, 0), 0);
  EXPECT_TRUE(waiting->Stop(hx::lnx::kStopGrace));
  EXPECT_FALSE(waiting->Running());
  // One that ignores SIGTERM is killed after the grace.
  auto stubborn = hx::lnx::RunningCommand::Start({"sh", "-c", "trap '' TERM; echo ready; sleep 30"}, {}, error);
  ASSERT_TRUE(stubborn) << error;
  pollfd ready{stubborn->OutputDescriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 10000), 1);  // the trap is set
  EXPECT_FALSE(stubborn->Stop(std::chrono::milliseconds(100)));
  EXPECT_FALSE(stubborn->Running());
}

// The watcher's own stop after the limit: Terminate(), then Kill() once the grace is over. The
// command's end on SIGTERM is held back meanwhile (not reaped, its descriptor gone from the loop),
// and the kill still reaches what it started.
TEST(RunningCommand, AfterTerminateTheKillReachesTheGroupWhenItsLeaderHasEnded) {
  std::string error;
  // The child tells its pid once it ignores SIGTERM.
  auto command =
      hx::lnx::RunningCommand::Start({"sh", "-c", "(trap '' TERM; exec sh -c 'echo $$; exec sleep 300') & wait"}, {}, error);
  ASSERT_TRUE(command) << error;
  std::vector<std::string> lines;
  while (lines.empty()) {
    pollfd output{command->OutputDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&output, 1, 10000), 1);
    command->ReadOutput([&](const std::string& line) { lines.push_back(line); });
  }
  const pid_t child = std::stoi(lines[0]);
  const int childEnd = ::pidfd_open(child, 0);
  ASSERT_GE(childEnd, 0) << std::strerror(errno);

  command->Terminate();
  pollfd end{command->EndDescriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&end, 1, 10000), 1);  // the shell ends on SIGTERM
  EXPECT_FALSE(command->Ended(error));
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(command->Running());
  EXPECT_EQ(command->EndDescriptor(), -1);
  pollfd childEnded{childEnd, POLLIN, 0};
  EXPECT_EQ(::poll(&childEnded, 1, 0), 0);  // its child ignores SIGTERM

  command->Kill();
  pollfd killed{command->EndDescriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&killed, 1, 10000), 1);
  EXPECT_FALSE(command->Ended(error));
  EXPECT_EQ(error, "ended by signal 15");
  EXPECT_FALSE(command->Running());
  EXPECT_EQ(::poll(&childEnded, 1, 10000), 1) << "the child outlived the kill";
  ::pidfd_send_signal(childEnd, SIGKILL, nullptr, 0);
  ::close(childEnd);
}

// The windowed program's OnDone: the runner owns its commands, and when it goes (the program ends)
// every one still running goes with its group, before the destructor returns.
TEST(LinuxCommandRunner, CommandsStillRunningEndWithTheRunner) {
  struct Log {
    std::mutex mutex;
    std::condition_variable added;
    std::vector<std::string> lines;
  };
  const auto log = std::make_shared<Log>();  // the runner's threads may call it as long as they run
  std::vector<int> ends;                     // pidfds of each command's shell and of the sleep it started
  {
    hx::lnx::LinuxCommandRunner runner([log](const std::string& line) {
      const std::lock_guard lock(log->mutex);
      log->lines.push_back(line);
      log->added.notify_all();
    });
    for (const wchar_t* command : {L"sh -c \"sleep 300 & echo $$ $!; wait\"", L"sh -c \"sleep 301 & echo $$ $!; wait\""}) {
      std::unique_lock lock(log->mutex);
      const std::size_t before = log->lines.size();
      lock.unlock();
      runner.Run({command, {}});
      lock.lock();
      ASSERT_TRUE(log->added.wait_for(lock, std::chrono::seconds(10), [&] { return log->lines.size() > before; }));
      pid_t shell = 0, sleeper = 0;
      ASSERT_EQ(std::sscanf(log->lines.back().c_str(), "OnDone: %d %d", &shell, &sleeper), 2) << log->lines.back();
      for (const pid_t pid : {shell, sleeper}) {
        ends.push_back(::pidfd_open(pid, 0));
        ASSERT_GE(ends.back(), 0) << std::strerror(errno);
      }
    }
  }
  for (std::size_t i = 0; i < ends.size(); ++i) {
    pollfd ended{ends[i], POLLIN, 0};
    // The shells were waited for; the sleeps were killed with them, and their end follows at once.
    EXPECT_EQ(::poll(&ended, 1, i % 2 == 0 ? 0 : 10000), 1) << (i % 2 == 0 ? "shell " : "sleep ") << i / 2 << " still runs";
    ::pidfd_send_signal(ends[i], SIGKILL, nullptr, 0);
    ::close(ends[i]);
  }
  const std::lock_guard lock(log->mutex);
  EXPECT_EQ(log->lines.size(), 4u);  // each command's pids and how it ended
}

// Running() holds from Run until the command has ended: here one held up by its own log, whose
// first line waits until the test lets it go.
TEST(LinuxCommandRunner, RunningUntilTheCommandEnds) {
  struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    bool released = false;
  };
  const auto log = std::make_shared<Log>();
  hx::lnx::LinuxCommandRunner runner([log](const std::string& line) {
    std::unique_lock lock(log->mutex);
    log->lines.push_back(line);
    log->changed.notify_all();
    log->changed.wait(lock, [&] { return log->released; });
  });
  EXPECT_FALSE(runner.Running());
  runner.Run({L"echo held", {}});
  EXPECT_TRUE(runner.Running());
  std::unique_lock lock(log->mutex);
  ASSERT_TRUE(log->changed.wait_for(lock, std::chrono::seconds(10), [&] { return !log->lines.empty(); }));
  EXPECT_EQ(log->lines[0], "OnDone: held");
  EXPECT_TRUE(runner.Running()) << "its output is still being read";
  log->released = true;
  log->changed.notify_all();
  ASSERT_TRUE(log->changed.wait_for(lock, std::chrono::seconds(10), [&] { return log->lines.size() == 2; }));
  EXPECT_EQ(log->lines[1], "OnDone: exit status 0");
  EXPECT_FALSE(runner.Running());
}

// Holds `pid` at its exit: a tracer stops it there (PTRACE_O_TRACEEXIT) and never lets it on, so
// that SIGKILL does not end it, as a process in an uninterruptible sleep (a file system that does
// not answer) is not ended until the sleep is over. Here that is when the tracer goes. Without
// `atExit` the process ends, but its end is the tracer's to take first: its parent sees it ended
// and cannot reap it.
class ExitHolder {
 public:
  explicit ExitHolder(pid_t pid, bool atExit = true) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    tracer_ = ::fork();
    if (tracer_ == 0) {
      const long options = atExit ? PTRACE_O_TRACEEXIT : 0;
      const char answer = ::ptrace(PTRACE_SEIZE, pid, nullptr, reinterpret_cast<void*>(options)) == 0 ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    held_ = tracer_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~ExitHolder() { Release(); }
  ExitHolder(const ExitHolder&) = delete;
  ExitHolder& operator=(const ExitHolder&) = delete;
  bool Held() const { return held_; }
  void Release() {
    if (tracer_ <= 0) return;
    ::kill(tracer_, SIGKILL);
    while (::waitpid(tracer_, nullptr, 0) < 0 && errno == EINTR) {
    }
    tracer_ = -1;
  }

 private:
  pid_t tracer_ = -1;
  bool held_ = false;
};

// The state letter /proc gives `pid` ('t' stopped by its tracer, 'Z' ended and not reaped); 0 once
// it is gone.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  const std::size_t close = text.rfind(") ");
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// True once `pid` has been reaped, waiting at most 10 s for it.
bool ReapedSoon(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The action's hold ends at the command's limit, also when its process does not end on SIGKILL
// (held at its exit, as by an uninterruptible sleep): Running() is false and the command's end is
// logged while the process is still there, and it is reaped once it ends.
TEST(LinuxCommandRunner, PastItsLimitAProcessThatDoesNotEndHoldsNothing) {
  struct Log {
    std::mutex mutex;
    std::condition_variable added;
    std::vector<std::string> lines;
  };
  const auto log = std::make_shared<Log>();
  hx::lnx::LinuxCommandRunner runner(
      [log](const std::string& line) {
        const std::lock_guard lock(log->mutex);
        log->lines.push_back(line);
        log->added.notify_all();
      },
      std::chrono::milliseconds(3000));
  std::optional<ExitHolder> holder;  // gone before the runner, which waits for its threads
  runner.Run({L"sh -c \"echo $$; exec sleep 300\"", {}});
  std::unique_lock lock(log->mutex);
  ASSERT_TRUE(log->added.wait_for(lock, std::chrono::seconds(10), [&] { return !log->lines.empty(); }));
  const pid_t pid = std::stoi(log->lines[0].substr(std::strlen("OnDone: ")));
  lock.unlock();
  holder.emplace(pid);
  if (!holder->Held()) GTEST_SKIP() << "no ptrace here: a process that SIGKILL does not end cannot be made";

  for (int i = 0; i < 2000 && runner.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(runner.Running()) << "the action is held past the command's limit";
  lock.lock();
  EXPECT_TRUE(log->added.wait_for(lock, std::chrono::seconds(20), [&] { return log->lines.size() == 2; }))
      << "the runner waits for a process that does not end";
  if (log->lines.size() == 2) {
    EXPECT_EQ(log->lines[1], "OnDone: sh: timeout");
  }
  lock.unlock();
  EXPECT_EQ(ProcessState(pid), 't') << "the process was not held as it should";

  holder->Release();
  EXPECT_TRUE(ReapedSoon(pid)) << "left unreaped once it ended";
}

// The watcher's loop: past the limit the command holds the action no longer, and a process that
// SIGKILL does not end, or that has ended but cannot be reaped, is let go after the grace, with the
// loop asleep between its steps.
TEST(LoopCommandRunner, PastItsLimitTheLoopNeitherWaitsNorSpins) {
  const struct {
    const char* name;
    bool atExit;  // ExitHolder's
    char state;   // the process's, once let go
  } cases[] = {
      {"SIGKILL does not end it", true, 't'},
      {"ended, not to be reaped", false, 'Z'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    bool timedOut = false, told = false;
    LoopCommandRunner runner(LoopCommandRunner::Events{
                                 [](const std::string&) {},
                                 [&](const std::string& line) { lines.push_back(line); },
                                 [&](int) { told = true; },
                                 [&](const std::string&) { told = true; },
                                 [&] { timedOut = true; },
                                 [&] { told = true; },
                             },
                             std::chrono::milliseconds(3000));
    std::optional<ExitHolder> holder;  // gone before the runner, whose end stops what is left
    runner.Run({L"sh -c \"echo $$; exec sleep 300\"", {}});
    ASSERT_TRUE(runner.Running());
    pid_t pid = 0;
    int wakeups = 0;
    bool runningPastLimit = false;
    for (;;) {
      const int timeout = runner.TimeoutMs();
      pollfd fds[2] = {{runner.OutputDescriptor(), POLLIN, 0}, {runner.EndDescriptor(), POLLIN, 0}};
      if (timeout < 0 && fds[0].fd < 0 && fds[1].fd < 0) break;  // nothing left to wait for
      ASSERT_LT(++wakeups, 100) << "the loop spins";
      ASSERT_GE(::poll(fds, 2, timeout < 0 ? 30000 : timeout), 0);
      runner.Process(fds[0].revents != 0, fds[1].revents != 0);
      if (pid == 0 && !lines.empty()) {
        pid = std::stoi(lines[0]);
        holder.emplace(pid, c.atExit);
        if (!holder->Held()) GTEST_SKIP() << "no ptrace here: a process that SIGKILL does not end cannot be made";
      }
      if (timedOut && runner.Running()) runningPastLimit = true;
    }
    ASSERT_NE(pid, 0) << "the command printed nothing";
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(runningPastLimit) << "the action is held past the command's limit";
    EXPECT_FALSE(runner.Running());
    EXPECT_FALSE(told) << "only the timeout is told";
    EXPECT_EQ(ProcessState(pid), c.state) << "the process was not held as it should";

    holder->Release();
    EXPECT_TRUE(ReapedSoon(pid)) << "left unreaped once it ended";
  }
}

TEST(NotifySystemd, WritesToTheSocketNamed) {
  TempDir temp;
  const std::string path = temp.path + "/notify";
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
  NotifySystemd("READY=1\nSTATUS=watching 2");
  ::unsetenv("NOTIFY_SOCKET");
  char buffer[256] = {};
  pollfd ready{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 5000), 1);
  ASSERT_GT(::recv(fd, buffer, sizeof buffer - 1, 0), 0);
  EXPECT_STREQ(buffer, "READY=1\nSTATUS=watching 2");
  ::close(fd);
}

}  // namespace

// The action waits while OnDone runs: the runner says so from the moment Run returns until the
// command has ended, also for one that cannot start.
TEST(LinuxCommandRunner, RunningLastsFromRunUntilTheCommandEnds) {
  hx::lnx::LinuxCommandRunner runner([](const std::string&) {});
  EXPECT_FALSE(runner.Running());
  const auto ended = [&runner] {
    for (int i = 0; i < 1000 && runner.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !runner.Running();
  };
  TempDir temp;
  ASSERT_FALSE(temp.path.empty());
  const std::string go = temp.path + "/go";
  // Ends once told to, however slow the machine.
  runner.Run({hx::lnx::FromUtf8("sh -c \"while [ ! -e " + go + " ]; do sleep 0.05; done\""), {}});
  EXPECT_TRUE(runner.Running());
  EXPECT_TRUE(runner.Running()) << "still, until it is told";
  std::fclose(std::fopen(go.c_str(), "w"));
  EXPECT_TRUE(ended());
  runner.Run({L"hx-no-such-program-anywhere", {}});
  EXPECT_TRUE(ended());
}
