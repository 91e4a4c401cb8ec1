#include "platform/command_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/pidfd.h>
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

// Reaps `pid` once it has ended, on a thread of its own when it has not yet.
void ReapLater(pid_t pid) noexcept {
  pid_t got;
  while ((got = ::waitpid(pid, nullptr, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != 0) return;
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // (no thread) a zombie until the program ends, rather than a wait without end
  }
}

}  // namespace

std::optional<RunningCommand> RunningCommand::Start(const std::vector<std::string>& argv,
                                                   const std::vector<std::pair<std::string, std::string>>& environment,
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
  UniqueFd output(pipeFds[0]);
  UniqueFd input(pipeFds[1]);  // the command's end
  // Our end never blocks: the reader is a poll loop.
  if (::fcntl(output.Get(), F_SETFL, O_NONBLOCK) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, input.Get(), 1);
  posix_spawn_file_actions_adddup2(&actions, input.Get(), 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that a stop ends whatever it started too.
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
  input.Reset();
  if (spawned != 0) {
    error = argv[0] + ": " + std::strerror(spawned);
    return std::nullopt;
  }
  // Its end as a descriptor, for the poll loop. (It is our child and not yet waited for, so the
  // number cannot have been reused.)
  UniqueFd end(::pidfd_open(pid, 0));
  if (!end) {
    error = std::string("pidfd_open: ") + std::strerror(errno);
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  return RunningCommand(pid, std::move(output), std::move(end));
}

RunningCommand::RunningCommand(RunningCommand&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::move(other.output_)),
      end_(std::move(other.end_)),
      terminating_(std::exchange(other.terminating_, false)),
      held_(std::exchange(other.held_, false)),
      pending_(std::move(other.pending_)) {}

RunningCommand& RunningCommand::operator=(RunningCommand&& other) noexcept {
  if (this != &other) {
    Release();
    pid_ = std::exchange(other.pid_, -1);
    output_ = std::move(other.output_);
    end_ = std::move(other.end_);
    terminating_ = std::exchange(other.terminating_, false);
    held_ = std::exchange(other.held_, false);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

RunningCommand::~RunningCommand() { Release(); }

void RunningCommand::Release() noexcept {
  if (pid_ > 0) {
    try {
      Stop(kStopGrace);
    } catch (...) {
      // (no memory) the group was told to end all the same
    }
  }
  CloseOutput();
  end_.Reset();
}

void RunningCommand::CloseOutput() noexcept { output_.Reset(); }

void RunningCommand::ReadOutput(const std::function<void(const std::string&)>& line, bool ended) {
  // A share at a time: a command that writes without pause does not hold its reader's loop; at
  // its end, what the pipe holds is read whole.
  constexpr int kReadsAtOnce = 32;  // 128 KiB, more than a pipe holds
  for (int reads = 0; output_; ++reads) {
    if (reads == kReadsAtOnce) {
      if (!ended) return;
      CloseOutput();  // what it started may write on; no more is read
      break;
    }
    char buffer[4096];
    const ssize_t got = ::read(output_.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !ended) return;
    if (got <= 0) {
      CloseOutput();
      break;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) line(pending_.substr(0, end));
    if (pending_.size() > 4096) line(pending_), pending_.clear();  // a very long line is cut, not held
  }
  if (!pending_.empty()) line(pending_), pending_.clear();
}

std::optional<int> RunningCommand::Ended(std::string& error) {
  error.clear();
  if (pid_ <= 0) return std::nullopt;
  if (terminating_) {
    // Reaped only after the group's SIGKILL.
    pollfd ended{end_.Get(), POLLIN, 0};
    held_ = held_ || ::poll(&ended, 1, 0) == 1;
    return std::nullopt;
  }
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == 0) {
    // Not reaped though its descriptor says it has ended: something else holds its end back (a
    // tracer). Left out of the loop's poll from now on, as after Terminate().
    pollfd ended{end_.Get(), POLLIN, 0};
    held_ = ::poll(&ended, 1, 0) == 1;
    return std::nullopt;
  }
  pid_ = -1;
  if (got < 0) {
    error = std::string("waitpid: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  error = std::string("ended by signal ") + std::to_string(WTERMSIG(status));
  return std::nullopt;
}

void RunningCommand::Signal(int signal) const noexcept {
  if (pid_ > 0) ::kill(-pid_, signal);
}

void RunningCommand::Terminate() noexcept {
  if (pid_ <= 0) return;
  terminating_ = true;
  Signal(SIGTERM);
}

void RunningCommand::Kill() noexcept {
  if (pid_ <= 0) return;
  // The process, ended or not, is not reaped yet: the group's id cannot name another group.
  Signal(SIGKILL);
  terminating_ = false;
  held_ = false;
}

void RunningCommand::LetGo() noexcept {
  if (pid_ <= 0) return;
  ReapLater(pid_);
  pid_ = -1;
  terminating_ = false;
  held_ = false;
  CloseOutput();
  end_.Reset();
}

bool RunningCommand::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return true;
  Terminate();
  bool inTime = false;
  std::int64_t deadline = NowMs() + grace.count();
  for (std::int64_t left; (left = deadline - NowMs()) > 0;) {
    // Once the process has ended, the rest of the grace is for what it started.
    pollfd ended{inTime ? -1 : end_.Get(), POLLIN, 0};
    const int polled = ::poll(&ended, 1, static_cast<int>(left));
    if (polled > 0) inTime = true;
    if (polled < 0 && errno != EINTR) break;
  }
  if (!inTime) {
    pollfd ended{end_.Get(), POLLIN, 0};
    inTime = ::poll(&ended, 1, 0) == 1;
  }
  Kill();
  // Its end, which SIGKILL brings at once unless the process sleeps where no signal reaches it.
  deadline = NowMs() + grace.count();
  for (std::int64_t left; (left = deadline - NowMs()) > 0;) {
    pollfd ended{end_.Get(), POLLIN, 0};
    const int polled = ::poll(&ended, 1, static_cast<int>(left));
    if (polled > 0 || (polled < 0 && errno != EINTR)) break;
  }
  LetGo();
  return inTime;
}

std::optional<int> RunCommand(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
                              std::chrono::milliseconds timeout, const std::function<void(const std::string&)>& line,
                              std::string& error, int stop, const std::function<void()>& limitReached) {
  std::optional<RunningCommand> command = RunningCommand::Start(argv, environment, error);
  if (!command) return std::nullopt;
  // The limit counts from the start, whatever the command does with its output.
  const std::int64_t deadline = NowMs() + timeout.count();
  for (std::int64_t left; (left = deadline - NowMs()) > 0;) {
    pollfd fds[3] = {{command->OutputDescriptor(), POLLIN, 0}, {command->EndDescriptor(), POLLIN, 0}, {stop, POLLIN, 0}};
    const int polled = ::poll(fds, 3, static_cast<int>(left));
    if (polled < 0 && errno != EINTR) {
      error = std::string("poll: ") + std::strerror(errno);
      return std::nullopt;  // the command is stopped as it goes
    }
    if (polled <= 0) continue;
    if (fds[2].revents != 0) {
      command->Stop(kStopGrace);
      error = "stopped";
      return std::nullopt;
    }
    if (fds[0].revents != 0) command->ReadOutput(line);
    if (fds[1].revents != 0) {
      command->ReadOutput(line, true);  // what it wrote before its end
      const std::optional<int> status = command->Ended(error);
      if (!command->Running()) return status;
    }
  }
  if (limitReached) limitReached();
  command->Stop(kStopGrace);
  error = "timeout";
  return std::nullopt;
}

LinuxCommandRunner::LinuxCommandRunner(std::function<void(const std::string&)> log, std::chrono::milliseconds timeout)
    : log_(std::move(log)), timeout_(timeout), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LinuxCommandRunner::~LinuxCommandRunner() {
  if (stop_) {
    const std::uint64_t one = 1;
    // Left unread: it stays readable for every command's loop. It cannot fail short of a counter
    // at its limit, which one write never reaches.
    [[maybe_unused]] const ssize_t written = ::write(stop_.Get(), &one, sizeof one);
  }
  for (Job& job : jobs_) job.thread.join();
}

void LinuxCommandRunner::Run(const DoneCommand& done) noexcept {
  try {
    const std::optional<std::vector<std::string>> argv = SplitCommandLine(ToUtf8(done.command));
    if (!argv || argv->empty()) {
      log_("OnDone: not a command line: " + ToUtf8(done.command));
      return;
    }
    if (!stop_) {
      // Without it the command could outlive the program.
      log_("OnDone: " + (*argv)[0] + ": eventfd failed, not run");
      return;
    }
    std::vector<std::pair<std::string, std::string>> environment;
    for (const auto& [name, value] : done.environment) environment.emplace_back(ToUtf8(name), ToUtf8(value));
    const std::lock_guard lock(mutex_);
    // The threads of commands that have ended are let go here.
    std::erase_if(jobs_, [](Job& job) {
      if (!job.finished->load()) return false;
      job.thread.join();
      return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    jobs_.reserve(jobs_.size() + 1);  // the push below cannot throw once the thread runs
    jobs_.push_back({std::thread([argv = *argv, environment = std::move(environment), log = log_, timeout = timeout_,
                                  stop = stop_.Get(), finished, ticket = RunningTicket(running_)]() mutable {
                       std::string error;
                       // Past its time the command holds nothing up, however long its stop takes.
                       const std::optional<int> status = RunCommand(
                           argv, environment, timeout, [&](const std::string& line) { log("OnDone: " + line); }, error,
                           stop, [&ticket] { const RunningTicket over = std::move(ticket); });
                       { const RunningTicket ended = std::move(ticket); }  // over: a slow log holds nothing up
                       log(status ? "OnDone: exit status " + std::to_string(*status) : "OnDone: " + argv[0] + ": " + error);
                       finished->store(true);
                     }),
                     finished});
  } catch (...) {
    // (no thread, no memory) the command is not run
  }
}

}  // namespace hx::lnx
