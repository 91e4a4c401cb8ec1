// The program's modal boxes, counted while they are open.
//
// A modal box runs its own message loop, so the once-a-second timers of both windows keep firing
// under it. The ticks ask AnyOpen() and do nothing while a box of the program is on the screen: a
// tick never stacks a second box on the first one, and no power-off attempt or status change happens
// behind a message the user has not answered yet ("关机失败！" in particular). A held-back tick is
// simply skipped; the next one after the box is closed carries on. RunTick does both.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dialogs_win.h"
#include "ui/form_win.h"

namespace hx::ui {

class ModalDialogs final : public win::Dialogs {
 public:
  explicit ModalDialogs(win::Dialogs& inner) noexcept : inner_(inner) {}

  // Whether any of the program's modal boxes is open (one user-interface thread: one counter).
  static bool AnyOpen() noexcept { return open_ > 0; }

  void Information(HWND owner, const std::wstring& text) override {
    const Open scope;
    inner_.Information(owner, text);
  }
  void Error(HWND owner, std::wstring_view message) override {
    const Open scope;
    inner_.Error(owner, message);
  }
  bool AskYesNo(HWND owner, const wchar_t* text, const wchar_t* caption) override {
    const Open scope;
    return inner_.AskYesNo(owner, text, caption);
  }
  bool AskYesNoDefaultNo(HWND owner, const wchar_t* text, const wchar_t* caption) override {
    const Open scope;
    return inner_.AskYesNoDefaultNo(owner, text, caption);
  }
  std::optional<std::wstring> ChooseFolder(HWND owner, const wchar_t* title) override {
    const Open scope;
    return inner_.ChooseFolder(owner, title);
  }

 private:
  struct Open {
    Open() noexcept { ++open_; }
    ~Open() { --open_; }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
  };

  win::Dialogs& inner_;
  static inline int open_ = 0;
};

// A timer's tick: skipped while one of the program's boxes is open, otherwise run as a handler
// (RunHandler).
template <typename Body>
void RunTick(win::Dialogs& dialogs, HWND owner, Body&& body) noexcept {
  if (ModalDialogs::AnyOpen()) return;
  RunHandler(dialogs, owner, std::forward<Body>(body));
}

}  // namespace hx::ui
