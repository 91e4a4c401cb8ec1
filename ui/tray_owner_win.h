// The owner of the notification-area icon: a hidden top-level window of its own whose messages become
// callbacks. Top-level and not message-only, so that the shell's "TaskbarCreated" broadcast reaches it.
#pragma once

#include <windows.h>

#include <functional>

namespace hx::ui {

class TrayOwner {
 public:
  struct Callbacks {
    std::function<void(UINT event)> iconEvent;  // a mouse or keyboard event on the icon (WM_RBUTTONUP, ...)
    std::function<void()> menuRequested;        // the request posted by PostMenuRequest arrived
    std::function<void(int id)> command;        // an item of the menu shown by ShowMenu was chosen
    std::function<void()> taskbarCreated;       // the taskbar is there again (Explorer restarted)
  };

  // The message the icon reports its events with (the icon's callback message).
  static constexpr UINT kIconMessage = WM_APP + 2;

  // Creates the window (hidden, never shown) and lets "TaskbarCreated" through from processes of lower
  // integrity. Throws std::system_error when the window cannot be created.
  explicit TrayOwner(Callbacks callbacks);
  ~TrayOwner();
  TrayOwner(const TrayOwner&) = delete;
  TrayOwner& operator=(const TrayOwner&) = delete;

  HWND Handle() const noexcept { return hwnd_; }

  // Posts a request that comes back as menuRequested (the menu opens outside the icon's own message);
  // false when it could not be posted.
  bool PostMenuRequest() noexcept;
  // Shows `menu` at the cursor, its commands going to `command`; returns when the menu has closed.
  void ShowMenu(HMENU menu) noexcept;

 private:
  static constexpr UINT kMenuRequest = WM_APP + 3;

  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  Callbacks callbacks_;
  HWND hwnd_ = nullptr;
};

}  // namespace hx::ui
