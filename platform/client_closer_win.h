// The eMule family's client (eMule, easyMule and the other mods) closed before a power-off or restart
// the way Windows itself ends it at a shutdown: found by the registered message eMule answers (how
// eMule finds its own running copy), sent WM_QUERYENDSESSION and then WM_ENDSESSION(TRUE) (eMule
// then saves its parts, lists and credits and exits without its "really exit?" question), and
// waited for on its process handle. Every copy that answers is closed.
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

// The longest one window may take to answer whether it is eMule's at the first look, and the client
// each of the two session messages: a hung or busy program holds nothing up for longer.
inline constexpr UINT kEmuleProbeMilliseconds = 200;
inline constexpr UINT kEndSessionMilliseconds = 2000;
// A window that did not answer in time may be the client, busy saving its downloads or redrawing a
// long list: it is asked again, given this long each time (even when the system calls it hung),
// until the look's bound after the start.
inline constexpr UINT kEmuleRetryMilliseconds = 1000;
inline constexpr UINT kEmuleLookMilliseconds = 15000;

// SendMessageTimeout without its parameters: ERROR_SUCCESS with the window's answer, or why it gave
// none (ERROR_TIMEOUT when it did not answer in time, ERROR_ACCESS_DENIED when the system would not
// let the message through to a program of higher integrity). The closer's seam: the tests stand in
// what Wine cannot show.
using ProbeSend = std::function<DWORD(HWND window, UINT message, UINT flags, UINT milliseconds, DWORD_PTR& answer)>;
DWORD SendProbe(HWND window, UINT message, UINT flags, UINT milliseconds, DWORD_PTR& answer) noexcept;

// Start only starts a thread, which looks for the client among the top-level windows (again while
// any did not answer in time), opens each copy's process and has each asked from a thread of its
// own, since eMule answers WM_ENDSESSION only once it has saved, which can take seconds. Finished
// looks at what they found and at the processes. The threads hold what they need with copies, so
// Abandon and the destructor never wait for them.
class EmuleCloser final : public ClientCloser {
 public:
  // `log` gets one line per step (the Windows program's log); it is called on every thread.
  explicit EmuleCloser(std::function<void(const std::wstring&)> log, ProbeSend send = SendProbe);
  ~EmuleCloser() override;
  EmuleCloser(const EmuleCloser&) = delete;
  EmuleCloser& operator=(const EmuleCloser&) = delete;

  // Closing once the look has started; NotAsked when eMule's message cannot be registered or no
  // thread started.
  Started Start(PowerAction action) noexcept override;
  // True once the look is over and every copy found has ended, turned the end down or cannot be
  // waited on, and when nothing is waited for.
  bool Finished() noexcept override;
  // Refused when a copy turned the end down; Denied when the only windows that could be eMule's
  // would not let the message through (a client run as administrator), or one copy of several;
  // NotAsked when a copy's process could not be opened; NoClient when none answered.
  Outcome Result() noexcept override;
  void Abandon() noexcept override;

  struct Look;  // what the threads found, shared with them

 private:
  void Say(const std::wstring& line) const noexcept;
  void Release(bool stopAsking) noexcept;

  std::function<void(const std::wstring&)> log_;
  ProbeSend send_;
  std::shared_ptr<Look> look_;  // while the look or a copy is waited for
  std::jthread looking_;
  Outcome result_ = Outcome::Ended;
};

}  // namespace hx::win
