#include "platform/command_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/text_linux.h"

extern char** environ;

namespace hx::lnx {
namespace {

std::int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::optional<int> RunCommand(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
                              std::chrono::seconds timeout, const std::function<void(const std::string&)>& line,
                              std::string& error) {
  if (argv.empty()) {
    error = "no command";
    return std::nullopt;
  }
  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string item(*entry);
    const std::string name = item.substr(0, item.find('='));
    bool replaced = false;
    for (const auto& [key, value] : environment) replaced = replaced || key == name;
    if (!replaced) envStrings.push_back(item);
  }
  for (const auto& [key, value] : environment) envStrings.push_back(key + "=" + value);
  std::vector<char*> envp, args;
  for (std::string& item : envStrings) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopies(argv);
  for (std::string& arg : argCopies) args.push_back(arg.data());
  args.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that a timeout stops whatever it started too.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    error = argv[0] + ": " + std::strerror(spawned);
    return std::nullopt;
  }

  const std::int64_t deadline = NowMs() + std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
  std::string pending;
  bool timedOut = false;
  for (;;) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd ready{pipeFds[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) line(pending.substr(0, end));
    if (pending.size() > 4096) line(pending), pending.clear();  // a very long line is cut, not held
  }
  ::close(pipeFds[0]);
  if (!pending.empty()) line(pending);
  if (timedOut) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    error = "timeout";
    return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  error = std::string("ended by signal ") + std::to_string(WTERMSIG(status));
  return std::nullopt;
}

void LinuxCommandRunner::Run(const std::wstring& command, const std::vector<std::wstring>& downloads) noexcept {
  try {
    const std::optional<std::vector<std::string>> argv = SplitCommandLine(ToUtf8(command));
    if (!argv || argv->empty()) {
      log_("OnDone: not a command line: " + ToUtf8(command));
      return;
    }
    std::string names;
    for (const std::wstring& name : downloads) names += (names.empty() ? "" : "\n") + ToUtf8(name);
    std::thread([argv = *argv, names = std::move(names), log = log_] {
      std::string error;
      const std::optional<int> status = RunCommand(
          argv, {{"HARLOMYX_DOWNLOADS", names}}, kOnDoneTimeout, [&](const std::string& line) { log("OnDone: " + line); },
          error);
      log(status ? "OnDone: exit status " + std::to_string(*status) : "OnDone: " + argv[0] + ": " + error);
    }).detach();
  } catch (...) {
    // (no thread, no memory) the command is let go
  }
}

}  // namespace hx::lnx
