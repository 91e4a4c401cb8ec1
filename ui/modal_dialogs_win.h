// The program's modal boxes, counted while they are open: the tray's menu waits behind them. (The
// controller itself lets no tick or answer decide anything behind a box it opened.)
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

}  // namespace hx::ui
