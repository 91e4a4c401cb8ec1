// The watcher's ties to the system: the cancel socket's credential check, the message to terminals
// (a pseudo-terminal opened here), systemd's notification socket; and the command run when done
// (platform/command_linux, which the windowed program shares).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_linux.h"
#include "watch/watch_system.h"

using namespace hx::watch;

namespace {

struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/hx-watch-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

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

TEST(CancelSocket, OnlyRootAndTheOwnUserMayCancel) {
  TempDir temp;
  const std::string dir = temp.path + "/run";
  std::string error;
  std::optional<CancelSocket> socket = CancelSocket::Open(dir, error);
  ASSERT_TRUE(socket) << error;
  // A second watcher on the same folder finds the first one alive.
  EXPECT_FALSE(CancelSocket::Open(dir, error));
  EXPECT_NE(error.find("another harlomyx-watch"), std::string::npos);
  EXPECT_FALSE(socket->Accept());  // its look said nothing

  // The client blocks until the watcher answers, so it runs beside this thread.
  int status = -1;
  std::thread own([&] { status = CancelAs(dir, ::getuid()); });
  pollfd ready{socket->Descriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 10000), 1);
  const auto request = socket->Accept();
  own.join();
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->allowed);
  EXPECT_EQ(request->uid, ::getuid());
  EXPECT_EQ(status, 0);

  if (::getuid() != 0) GTEST_SKIP() << "another user's cancel needs root to become that user";
  // The socket's folder must let the other user reach it for the peer check to be what refuses.
  ASSERT_EQ(::chmod(temp.path.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir + "/" + kSocketName).c_str(), 0666), 0);
  std::thread other([&] { status = CancelAs(dir, 65534); });
  ASSERT_EQ(::poll(&ready, 1, 10000), 1);
  const auto refused = socket->Accept();
  other.join();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->allowed);
  EXPECT_EQ(refused->uid, 65534U);
  EXPECT_EQ(status, 3);
}

TEST(CancelSocket, NoWatcherAnswers) {
  TempDir temp;
  EXPECT_EQ(SendCancel({temp.path}), 1);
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
