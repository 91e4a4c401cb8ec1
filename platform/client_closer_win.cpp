#include "platform/client_closer_win.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <iterator>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <utility>
#include <vector>

#include "core/power_action.h"

namespace hx::win {

namespace {

using Log = std::function<void(const std::wstring&)>;
using Outcome = ClientCloser::Outcome;

void Tell(const Log& log, const std::wstring& line) noexcept {
  try {
    if (log) log(L"CloseClient: " + line);
  } catch (...) {
    // (no memory) the line is let go
  }
}

std::wstring ErrorNumber(DWORD error) { return L"error " + std::to_wstring(error); }

std::wstring ProcessWords(DWORD id) { return L"process " + std::to_wstring(id); }

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The "are you eMule?" messages that could be registered; an empty list when none could.
std::vector<UINT> EmuleMessages() {
  std::vector<UINT> messages;
  for (const wchar_t* guid : kEmuleGuids) {
    if (const UINT message = ::RegisterWindowMessageW(guid); message != 0) messages.push_back(message);
  }
  return messages;
}

BOOL CALLBACK AddWindow(HWND window, LPARAM param) {
  try {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
  } catch (...) {
    return FALSE;  // (no memory) the look goes by those listed
  }
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  // EnumWindows reports FALSE when the callback stops it as well: what was listed is asked.
  ::EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// What one window said to "are you eMule?".
enum class Answer {
  Client,  // answered with the message's own value
  Other,   // answered otherwise: another program
  Busy,    // did not answer in time: maybe the client, asked again
  Denied,  // the system would not let the message through
  Gone,    // closed meanwhile, or no message reaches it
};

Answer Ask(HWND window, const std::vector<UINT>& messages, const ProbeSend& send, bool first) {
  // At the first look SMTO_ABORTIFHUNG skips a hung window at once; later a client that saves for
  // longer than the system calls hung is waited for as any other.
  const UINT flags = SMTO_BLOCK | (first ? SMTO_ABORTIFHUNG : 0);
  const UINT milliseconds = first ? kEmuleProbeMilliseconds : kEmuleRetryMilliseconds;
  for (const UINT message : messages) {
    DWORD_PTR answer = 0;
    switch (send(window, message, flags, milliseconds, answer)) {
      case ERROR_SUCCESS:
        if (answer == message) return Answer::Client;
        break;
      case ERROR_TIMEOUT:
        return Answer::Busy;
      case ERROR_ACCESS_DENIED:
        return Answer::Denied;
      default:
        return Answer::Gone;
    }
  }
  return Answer::Other;
}

// Whether a program whose windows the system would not let be asked may be the client: eMule and
// its mods go by names with "mule" in them (an administrator's Task Manager does not), and a
// program whose name cannot be read may be anything.
bool MaybeClient(DWORD id, std::wstring& name) {
  const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process) return true;
  wchar_t path[MAX_PATH * 2];
  DWORD size = static_cast<DWORD>(std::size(path));
  if (::QueryFullProcessImageNameW(process.get(), 0, path, &size) == 0) return true;
  name.assign(path, size);
  std::wstring file = name.substr(name.find_last_of(L"\\/") + 1);
  std::transform(file.begin(), file.end(), file.begin(), [](wchar_t c) { return std::towlower(c); });
  return file.find(L"mule") != std::wstring::npos;
}

// On an asking thread: what Windows sends each top-level window at a shutdown. A client that hangs
// is asked nothing more: the action's own force ends it after the wait. True when the client
// turned the end down.
bool AskToEnd(HWND window, DWORD id, const Log& log, const std::stop_token& stop) {
  const std::wstring client = L"the client (" + ProcessWords(id) + L")";
  DWORD_PTR agreed = 0;
  if (::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kEndSessionMilliseconds,
                            &agreed) == 0) {
    const DWORD error = ::GetLastError();
    Tell(log, client + L" did not answer WM_QUERYENDSESSION (" + ErrorNumber(error) + L")");
    return false;
  }
  if (agreed == FALSE) {
    Tell(log, client + L" turned WM_QUERYENDSESSION down: it is not waited for");
    return true;
  }
  // Given up meanwhile (cancelled, or the program ends): the client hears that the session goes on.
  const bool ending = !stop.stop_requested();
  DWORD_PTR ignored = 0;
  if (::SendMessageTimeoutW(window, WM_ENDSESSION, ending ? TRUE : FALSE, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                            kEndSessionMilliseconds, &ignored) != 0) {
    Tell(log, client + (ending ? L" took WM_ENDSESSION" : L" was told the session goes on"));
    return false;
  }
  const DWORD error = ::GetLastError();
  // eMule answers once it has saved: a time-out only means it is still at it.
  if (error == ERROR_TIMEOUT || error == ERROR_SUCCESS) {
    Tell(log, client + L" is still saving");
  } else {
    Tell(log, L"WM_ENDSESSION could not be sent to " + client + L" (" + ErrorNumber(error) + L")");
  }
  return false;
}

}  // namespace

DWORD SendProbe(HWND window, UINT message, UINT flags, UINT milliseconds, DWORD_PTR& answer) noexcept {
  ::SetLastError(ERROR_SUCCESS);
  if (::SendMessageTimeoutW(window, message, 0, 0, flags, milliseconds, &answer) != 0) return ERROR_SUCCESS;
  const DWORD error = ::GetLastError();
  // A time-out may leave the last error as it was.
  return error == ERROR_SUCCESS ? ERROR_TIMEOUT : error;
}

struct EmuleCloser::Look {
  struct Client {
    DWORD id = 0;
    Handle process;  // until it has ended, or the wait is given up
    bool refused = false;
  };

  std::mutex mutex;
  bool looking = true;
  bool givenUp = false;  // Abandon, or the closer's end: what is found now is not asked
  std::vector<Client> clients;
  bool denied = false;    // a window that may be the client's would not let the message through
  bool notAsked = false;  // a client whose process could not be opened
};

namespace {

// A copy of the client found: its process opened (so that the one waited for is the one asked,
// whatever ends meanwhile) and asked from a thread of its own.
void Found(EmuleCloser::Look& look, const std::shared_ptr<EmuleCloser::Look>& shared, HWND window, DWORD id,
           PowerAction action, const Log& log, const std::stop_token& stop) {
  Handle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process) {
    const DWORD error = ::GetLastError();
    Tell(log, L"the client's " + ProcessWords(id) + L" cannot be opened (" + ErrorNumber(error) + L")");
    const std::lock_guard lock(look.mutex);
    look.notAsked = true;
    return;
  }
  {
    const std::lock_guard lock(look.mutex);
    if (look.givenUp) return;
    look.clients.push_back({id, std::move(process), false});
  }
  Tell(log, L"asking the client (" + ProcessWords(id) + L") to save and end before " + ActionSettingValue(action));
  const auto ask = [shared, window, id, log, stop] {
    try {
      if (!AskToEnd(window, id, log, stop)) return;
      const std::lock_guard lock(shared->mutex);
      for (EmuleCloser::Look::Client& client : shared->clients) {
        if (client.id == id) client.refused = true;
      }
    } catch (...) {
      // (no memory for a log line) what was sent stays sent
    }
  };
  try {
    std::thread(ask).detach();
  } catch (const std::system_error&) {
    ask();  // (no thread) asked from the look's own
  }
}

// The look's thread: every top-level window of another process is asked whether it is eMule's,
// then those that did not answer in time again, until all have answered or the bound is over.
void LookForClients(const std::shared_ptr<EmuleCloser::Look>& shared, const std::vector<UINT>& messages,
                    const ProbeSend& send, PowerAction action, const Log& log, const std::stop_token& stop) {
  EmuleCloser::Look& look = *shared;
  const DWORD self = ::GetCurrentProcessId();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEmuleLookMilliseconds);
  std::vector<HWND> settled;  // answered, or gone
  std::vector<DWORD> clients, denied;
  std::size_t unanswered = 0;
  for (bool first = true;; first = false) {
    unanswered = 0;
    for (const HWND window : TopLevelWindows()) {
      if (stop.stop_requested()) return;
      if (std::find(settled.begin(), settled.end(), window) != settled.end()) continue;
      // Many windows slow to answer do not stretch a round past the bound.
      if (!first && std::chrono::steady_clock::now() >= end) {
        ++unanswered;
        continue;
      }
      DWORD owner = 0;
      if (::GetWindowThreadProcessId(window, &owner) == 0 || owner == self ||
          std::find(clients.begin(), clients.end(), owner) != clients.end()) {
        settled.push_back(window);
        continue;
      }
      const Answer answer = Ask(window, messages, send, first);
      if (answer == Answer::Busy) {
        ++unanswered;
        continue;
      }
      settled.push_back(window);
      if (answer == Answer::Client) {
        clients.push_back(owner);
        Found(look, shared, window, owner, action, log, stop);
      } else if (answer == Answer::Denied && std::find(denied.begin(), denied.end(), owner) == denied.end()) {
        denied.push_back(owner);
        std::wstring name;
        const bool maybe = MaybeClient(owner, name);
        const std::wstring program = ProcessWords(owner) + (name.empty() ? L"" : L" (" + name + L")");
        Tell(log, L"the system would not let a window of " + program + L" be asked whether it is the client's" +
                      (maybe ? L": is the client running as administrator?" : L""));
        if (maybe) {
          const std::lock_guard lock(look.mutex);
          look.denied = true;
        }
      }
    }
    if (unanswered == 0 || std::chrono::steady_clock::now() >= end) break;
    // A pause between the rounds, so that a window the system calls hung (it fails at once) is not
    // asked in a spin.
    for (int slice = 0; slice < 4 && !stop.stop_requested(); ++slice) ::Sleep(50);
  }
  if (unanswered != 0) {
    Tell(log, std::to_wstring(unanswered) + L" window(s) never answered whether they are the client's");
  }
}

}  // namespace

EmuleCloser::EmuleCloser(std::function<void(const std::wstring&)> log, ProbeSend send)
    : log_(std::move(log)), send_(std::move(send)) {}

EmuleCloser::~EmuleCloser() { Release(true); }

void EmuleCloser::Say(const std::wstring& line) const noexcept { Tell(log_, line); }

ClientCloser::Started EmuleCloser::Start(PowerAction action) noexcept {
  Release(true);
  result_ = Outcome::Ended;
  try {
    std::vector<UINT> messages = EmuleMessages();
    if (messages.empty()) {
      const DWORD error = ::GetLastError();
      Say(L"the client's message cannot be registered (" + ErrorNumber(error) + L")");
      return Started::NotAsked;
    }
    auto look = std::make_shared<Look>();
    looking_ = std::jthread([look, messages = std::move(messages), send = send_, action,
                             log = log_](std::stop_token stop) {
      try {
        LookForClients(look, messages, send, action, log, stop);
      } catch (...) {
        // (no memory) the look ends with what it found
      }
      const std::lock_guard lock(look->mutex);
      look->looking = false;
    });
    look_ = std::move(look);
    Say(std::wstring(L"looking for the client to save and end before ") + ActionSettingValue(action));
    return Started::Closing;
  } catch (...) {
    // (no thread, no memory) nothing was asked
    Release(true);
    Say(L"the client could not be asked");
    return Started::NotAsked;
  }
}

bool EmuleCloser::Finished() noexcept {
  if (!look_) return true;
  try {
    const std::lock_guard lock(look_->mutex);
    bool waiting = look_->looking;
    bool found = false, refused = false;
    for (Look::Client& client : look_->clients) {
      found = true;
      refused = refused || client.refused;
      if (!client.process || client.refused) continue;
      const DWORD waited = ::WaitForSingleObject(client.process.get(), 0);
      if (waited == WAIT_TIMEOUT) {
        waiting = true;
        continue;
      }
      const DWORD error = ::GetLastError();
      const std::wstring words = L"the client (" + ProcessWords(client.id) + L")";
      DWORD status = 0;
      if (waited != WAIT_OBJECT_0) {
        // Nothing to wait on: the action goes ahead.
        Say(words + L" cannot be waited on (" + ErrorNumber(error) + L")");
      } else if (::GetExitCodeProcess(client.process.get(), &status) != 0) {
        Say(words + L" has ended, exit status " + std::to_wstring(status));
      } else {
        Say(words + L" has ended");
      }
      client.process.reset();
    }
    if (waiting) return false;
    if (refused) {
      result_ = Outcome::Refused;
    } else if (look_->denied) {
      result_ = Outcome::Denied;
    } else if (look_->notAsked) {
      result_ = Outcome::NotAsked;
    } else if (!found) {
      result_ = Outcome::NoClient;
      Say(L"no eMule-family client is running");
    }
  } catch (...) {
    // (no memory, no lock) nothing more is waited for
  }
  Release(false);
  return true;
}

ClientCloser::Outcome EmuleCloser::Result() noexcept { return result_; }

void EmuleCloser::Abandon() noexcept {
  if (look_) Say(L"the wait for the client is given up");
  Release(true);
}

void EmuleCloser::Release(bool stopAsking) noexcept {
  if (looking_.joinable()) {
    if (stopAsking) looking_.request_stop();
    // The threads end by themselves within the messages' time-outs; they hold nothing of this object.
    looking_.detach();
  }
  if (look_) {
    try {
      const std::lock_guard lock(look_->mutex);
      look_->givenUp = true;
      look_->clients.clear();  // the processes let go
    } catch (...) {
      // (no lock) the threads let them go at their end
    }
  }
  look_.reset();
}

}  // namespace hx::win
