// A small stand-in for the form classes: a top-level window with a fixed dialog frame whose client
// area and child controls are laid out from 96-DPI rectangles, scaled to the window's DPI and laid
// out again when the DPI changes. The instance pointer lives in GWLP_USERDATA; a derived window
// dispatches each message to one small On... method.
#pragma once

#include <windows.h>

#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/language.h"
#include "platform/dialogs_win.h"
#include "platform/dpi_win.h"
#include "platform/owners_win.h"

namespace hx::ui {

// A rectangle of the design, in pixels at 96 DPI, within the form's client area.
struct Rect96 {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

enum class FontKind {
  Normal,      // Tahoma, height -11
  StatusBold,  // Tahoma, height -10, bold
};

enum class TextColour { Default, Black, Grey };

// What a label does with a text wider than its room: runs on (clipped by the window), or breaks into
// lines, the label growing downward, upward or both ways alike (centred on its row) by as many lines
// as the text needs.
enum class Overflow { None, WrapDown, WrapUp, WrapCentred };

struct ControlDesign {
  int id = 0;
  const wchar_t* windowClass = nullptr;
  const wchar_t* text = L"";
  DWORD style = 0;  // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS are always added
  DWORD exStyle = 0;
  Rect96 rect;
  FontKind font = FontKind::Normal;
  TextColour colour = TextColour::Default;  // for static controls
  bool autoSize = false;  // a label as wide as its text (the rectangle gives position and height)
  Overflow overflow = Overflow::None;
  // Where the text may run before it wraps, and where its lines then stand (width 0: the rectangle's).
  struct {
    int x = 0;
    int width = 0;
  } room96{};
  // 0 or more: the control stands this far right of the one before it in the table, whatever that
  // one's width in the language shown (rect.x is then not used); -1: at rect.x.
  int gapAfterPrevious96 = -1;
};

struct FormDesign {
  const wchar_t* windowClass = nullptr;
  const wchar_t* caption = L"";
  int clientWidth96 = 0;
  int clientHeight96 = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  const wchar_t* iconName = nullptr;  // resource name of the class icon; IDI_APPLICATION when missing
};

class Form {
 public:
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  virtual ~Form();

  HWND Handle() const noexcept { return hwnd_; }
  HWND Control(int id) const noexcept;
  std::wstring Text(int id) const;
  // Sets the control's text unless it already reads so (no flicker from a tick that changes nothing).
  void SetText(int id, std::wstring_view text);
  UINT Dpi() const noexcept { return dpi_; }
  bool TimerRunning(UINT id) const noexcept;

 protected:
  Form() = default;

  // Creates the window hidden, its controls in table order (= tab order), sizes it and centres it on
  // the work area. Call from the derived constructor so that creation messages reach the derived
  // class. Throws std::system_error when a window cannot be created.
  void Create(const FormDesign& form, std::span<const ControlDesign> controls);
  // Destroys the form's windows; called by the derived destructor while the object is still whole.
  void Destroy() noexcept;

  // Another 96-DPI rectangle for the control (kept at every DPI).
  void MoveControl(int id, Rect96 rect);
  // Another client area, in pixels at 96 DPI: the window grows or shrinks from its top left corner.
  void ResizeClient(int width96, int height96);

  // SetTimer / KillTimer on the form, only when the timer's state changes (a running timer keeps its
  // rhythm). Throws std::system_error when the timer cannot be started.
  void SetTimerRunning(UINT id, bool running);

  HFONT Font(FontKind kind) const noexcept { return fonts_[static_cast<int>(kind)].get(); }
  // A 96-DPI length at the window's DPI.
  int Scale(int length96) const noexcept { return win::Scale(length96, dpi_); }

  // One message of the form.
  virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // After the controls were laid out again for a new DPI (list-view columns and the like).
  virtual void OnLayoutChanged() {}

 private:
  LRESULT OnCtlColorStatic(HWND hwnd, HDC dc, HWND control);
  LRESULT OnDpiChanged(UINT dpi, const RECT& suggested);

  void CreateFonts();
  void LayOutControls();
  void PlaceControl(std::size_t index);
  // A label broken into lines above its row takes `taken`: the controls above it end higher.
  void GiveWay(std::size_t index, const RECT& taken);
  void PlaceOnWorkArea();
  const ControlDesign* DesignOf(HWND control) const noexcept;

  HWND hwnd_ = nullptr;
  FormDesign form_;
  std::vector<ControlDesign> designs_;
  std::vector<HWND> controls_;  // parallel to designs_
  UINT dpi_ = 96;
  win::UniqueFont fonts_[2];  // outlive the controls that use them: reset after the windows are gone
  unsigned timers_ = 0;  // bit per running timer id
};

// The designs with their texts in the language of `words` (the texts point into its table).
std::vector<ControlDesign> Translated(std::span<const ControlDesign> controls, const Words& words);
FormDesign Translated(FormDesign form, const Words& words);

// Hands a message of the loop to the dialog manager of the first form it belongs to (Tab, Esc...),
// or else translates and dispatches it.
void DispatchToForms(MSG& message, std::initializer_list<const Form*> forms);

// Runs the message loop until WM_QUIT; returns its exit code.
int RunMessageLoop(std::initializer_list<const Form*> forms);

// Widens an exception text (the system's ANSI code page).
std::wstring WidenErrorText(const char* text);

// Throws std::system_error with GetLastError() for a Win32 call that failed.
[[noreturn]] void ThrowLastError(const char* what);

// Runs one handler; an error that ends it is shown by the default error display and the program
// goes on.
template <typename Body>
void RunHandler(win::Dialogs& dialogs, HWND owner, Body&& body) noexcept {
  try {
    try {
      body();
    } catch (const AppError& error) {
      dialogs.Error(owner, error.Text());
    } catch (const std::exception& error) {
      dialogs.Error(owner, WidenErrorText(error.what()));
    }
  } catch (...) {
    // The error display itself failed (out of memory): nothing more can be shown.
  }
}

}  // namespace hx::ui
