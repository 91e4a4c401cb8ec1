// The eMule family's client (eMule, easyMule and the other mods) closed before a power-off or restart
// the way Windows itself ends it at a shutdown: found by the registered message eMule answers (how
// eMule finds its own running copy), sent WM_QUERYENDSESSION and then WM_ENDSESSION(TRUE) (eMule
// then saves its parts, lists and credits and exits without its "really exit?" question), and
// waited for on its process handle.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/client_closer.h"

namespace hx::win {

// The names eMule registers its "are you eMule?" message under: current releases, then older ones
// and some mods. A running client answers the message with the message's own value.
inline constexpr const wchar_t* kEmuleGuids[] = {L"EMULE-{4EADC6FC-516F-4b7c-9066-97D893649570}",
                                                  L"EMULE-{4EADC6FC-516F-4b7c-9066-97D893649569}"};

// The longest one window may take to answer whether it is eMule's, and the client each of the two
// session messages: a hung or busy program holds nothing up for longer.
inline constexpr UINT kEmuleProbeMilliseconds = 200;
inline constexpr UINT kEndSessionMilliseconds = 2000;

// The main window of the running eMule-family client, or null when none answers. The windows of
// this process are not asked.
HWND FindEmuleWindow() noexcept;

// Start finds the client and opens its process on the calling thread (at most a probe's time per
// window); the two session messages go from a thread of their own, since eMule answers
// WM_ENDSESSION only once it has saved, which can take seconds. That thread holds copies of what it
// needs, so Abandon and the destructor never wait for it.
class EmuleCloser final : public ClientCloser {
 public:
  // `log` gets one line per step (the Windows program's log); it is called on both threads.
  explicit EmuleCloser(std::function<void(const std::wstring&)> log);
  ~EmuleCloser() override;
  EmuleCloser(const EmuleCloser&) = delete;
  EmuleCloser& operator=(const EmuleCloser&) = delete;

  // Closing once the client's process is open and the asking has started; NoClient when no window
  // answers; NotAsked when the client was found but cannot be waited for or asked.
  Started Start(PowerAction action) noexcept override;
  // True once the client's process has ended (or cannot be waited on), and when nothing is waited for.
  bool Finished() noexcept override;
  void Abandon() noexcept override;

 private:
  struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
  };

  void Say(const std::wstring& line) const noexcept;
  void Release(bool stopAsking) noexcept;

  std::function<void(const std::wstring&)> log_;
  std::unique_ptr<void, HandleCloser> process_;  // the client's process while it is waited for
  DWORD processId_ = 0;
  std::jthread asking_;
};

}  // namespace hx::win
