/*
 * A signal handler writes a byte into a non-blocking pipe, and the event loop watches the read end
 * and drains it.
 */
#include "platform/quit_signals_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace hx::lnx {

namespace {

int writeEnd = -1;

void OnQuitSignal(int) {
  // The interrupted code may be about to check errno, which write can change.
  const int saved = errno;
  const char byte = 1;
  // Async-signal-safe; a full pipe already says enough.
  [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

std::optional<int> QuitSignalDescriptor() {
  // Runs once: later calls return the same descriptor, or the same nullopt without retrying.
  static const std::optional<int> descriptor = []() -> std::optional<int> {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
    // Set before sigaction, as a signal may arrive at once.
    writeEnd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGHUP, &action, nullptr) != 0) {
      ::signal(SIGTERM, SIG_DFL);
      ::signal(SIGHUP, SIG_DFL);
      ::close(fds[0]);
      ::close(fds[1]);
      writeEnd = -1;
      return std::nullopt;
    }
    return fds[0];
  }();
  return descriptor;
}

void DrainQuitSignals(int descriptor) {
  char bytes[64];
  // Ends only because the pipe is non-blocking: 100 pending bytes give 64, 36, then -1.
  while (::read(descriptor, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace hx::lnx
