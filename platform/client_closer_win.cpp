#include "platform/client_closer_win.h"

#include <stop_token>
#include <utility>
#include <vector>

#include "core/power_action.h"

namespace hx::win {

namespace {

using Log = std::function<void(const std::wstring&)>;

void Tell(const Log& log, const std::wstring& line) noexcept {
  try {
    if (log) log(L"CloseClient: " + line);
  } catch (...) {
    // (no memory) the line is let go
  }
}

std::wstring ErrorNumber(DWORD error) { return L"error " + std::to_wstring(error); }

// The "are you eMule?" messages that could be registered; an empty list when none could.
std::vector<UINT> EmuleMessages() {
  std::vector<UINT> messages;
  for (const wchar_t* guid : kEmuleGuids) {
    if (const UINT message = ::RegisterWindowMessageW(guid); message != 0) messages.push_back(message);
  }
  return messages;
}

struct Search {
  const std::vector<UINT>* messages;
  DWORD self;
  HWND found;
};

BOOL CALLBACK AskWindow(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  if (::GetWindowThreadProcessId(window, &owner) == 0 || owner == search.self) return TRUE;
  for (const UINT message : *search.messages) {
    DWORD_PTR answer = 0;
    // SMTO_BLOCK: nothing else reaches this thread meanwhile; a hung window fails at once.
    if (::SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kEmuleProbeMilliseconds, &answer) !=
            0 &&
        answer == message) {
      search.found = window;
      return FALSE;
    }
  }
  return TRUE;
}

HWND FindWindowAnswering(const std::vector<UINT>& messages) {
  Search search{&messages, ::GetCurrentProcessId(), nullptr};
  // EnumWindows reports FALSE when the callback stops it as well: only the result tells.
  ::EnumWindows(AskWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// On the asking thread: what Windows sends each top-level window at a shutdown. A client that turns
// the end down, or hangs, is asked nothing more: the action's own force ends it after the wait.
void AskToEnd(HWND window, const Log& log, const std::stop_token& stop) {
  DWORD_PTR agreed = 0;
  if (::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kEndSessionMilliseconds,
                            &agreed) == 0) {
    const DWORD error = ::GetLastError();
    Tell(log, L"the client did not answer WM_QUERYENDSESSION (" + ErrorNumber(error) + L")");
    return;
  }
  if (agreed == FALSE) {
    Tell(log, L"the client turned WM_QUERYENDSESSION down");
    return;
  }
  // Given up meanwhile (cancelled, or the program ends): the client hears that the session goes on.
  const bool ending = !stop.stop_requested();
  DWORD_PTR ignored = 0;
  if (::SendMessageTimeoutW(window, WM_ENDSESSION, ending ? TRUE : FALSE, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                            kEndSessionMilliseconds, &ignored) != 0) {
    Tell(log, ending ? L"the client took WM_ENDSESSION" : L"the client was told the session goes on");
    return;
  }
  const DWORD error = ::GetLastError();
  // eMule answers once it has saved: a time-out only means it is still at it.
  if (error == ERROR_TIMEOUT || error == ERROR_SUCCESS) {
    Tell(log, L"the client is still saving");
  } else {
    Tell(log, L"WM_ENDSESSION could not be sent (" + ErrorNumber(error) + L")");
  }
}

}  // namespace

HWND FindEmuleWindow() noexcept {
  try {
    const std::vector<UINT> messages = EmuleMessages();
    return messages.empty() ? nullptr : FindWindowAnswering(messages);
  } catch (...) {
    return nullptr;
  }
}

EmuleCloser::EmuleCloser(std::function<void(const std::wstring&)> log) : log_(std::move(log)) {}

EmuleCloser::~EmuleCloser() { Release(true); }

void EmuleCloser::Say(const std::wstring& line) const noexcept { Tell(log_, line); }

ClientCloser::Started EmuleCloser::Start(PowerAction action) noexcept {
  Release(true);
  try {
    const std::vector<UINT> messages = EmuleMessages();
    if (messages.empty()) {
      const DWORD error = ::GetLastError();
      Say(L"the client's message cannot be registered (" + ErrorNumber(error) + L")");
      return Started::NotAsked;
    }
    const HWND window = FindWindowAnswering(messages);
    if (window == nullptr) {
      Say(L"no eMule-family client is running");
      return Started::NoClient;
    }
    DWORD id = 0;
    if (::GetWindowThreadProcessId(window, &id) == 0 || id == 0) {
      const DWORD error = ::GetLastError();
      Say(L"the client's window has gone (" + ErrorNumber(error) + L")");
      return Started::NotAsked;
    }
    // Opened before asking, so that the process waited for is the one asked, whatever ends meanwhile.
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) {
      const DWORD error = ::GetLastError();
      Say(L"the client's process " + std::to_wstring(id) + L" cannot be opened (" + ErrorNumber(error) + L")");
      return Started::NotAsked;
    }
    process_.reset(process);
    processId_ = id;
    asking_ = std::jthread([window, log = log_](std::stop_token stop) {
      try {
        AskToEnd(window, log, stop);
      } catch (...) {
        // (no memory for a log line) what was sent stays sent
      }
    });
    Say(L"asking the client (process " + std::to_wstring(id) + L") to save and end before " +
        ActionSettingValue(action));
    return Started::Closing;
  } catch (...) {
    // (no thread, no memory) nothing was asked
    Release(true);
    Say(L"the client could not be asked");
    return Started::NotAsked;
  }
}

bool EmuleCloser::Finished() noexcept {
  if (!process_) return true;
  const DWORD waited = ::WaitForSingleObject(process_.get(), 0);
  if (waited == WAIT_TIMEOUT) return false;
  const DWORD error = ::GetLastError();
  try {
    const std::wstring client = L"the client (process " + std::to_wstring(processId_) + L")";
    DWORD status = 0;
    if (waited != WAIT_OBJECT_0) {
      // Nothing to wait on: the action goes ahead.
      Say(client + L" cannot be waited on (" + ErrorNumber(error) + L")");
    } else if (::GetExitCodeProcess(process_.get(), &status) != 0) {
      Say(client + L" has ended, exit status " + std::to_wstring(status));
    } else {
      Say(client + L" has ended");
    }
  } catch (...) {
    // (no memory) the line is let go
  }
  Release(false);
  return true;
}

void EmuleCloser::Abandon() noexcept {
  if (process_) {
    try {
      Say(L"the wait for the client is given up");
    } catch (...) {
      // (no memory) the line is let go
    }
  }
  Release(true);
}

void EmuleCloser::Release(bool stopAsking) noexcept {
  if (asking_.joinable()) {
    if (stopAsking) asking_.request_stop();
    // The thread ends by itself within the messages' time-outs; it holds nothing of this object.
    asking_.detach();
  }
  process_.reset();
  processId_ = 0;
}

}  // namespace hx::win
