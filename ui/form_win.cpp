/*
 * Builds a top-level window and its child controls from a table of designs measured at 96 DPI, and
 * keeps them placed as texts, sizes and the DPI change. Create registers the class, makes the
 * window, fonts and controls, then lays out and centres. From then on designs_ and controls_ run
 * in parallel: one index names a control's design and its window. Text changes, moves and DPI
 * changes end in PlaceControl, which starts again from the design, so earlier adjustments do not
 * add up. The free functions translate designs, run the message loop and turn Windows errors into
 * exceptions.
 */
#include "ui/form_win.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <system_error>
#include <utility>

#include "ui/window_proc_win.h"

namespace hx::ui {
namespace {

constexpr wchar_t kFontFace[] = L"Tahoma";
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

// Window rectangle for a client area at the DPI (AdjustWindowRectExForDpi where it exists).
RECT FrameFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi) {
  // With the client area at 0,0 the frame's left and top come out negative or zero, so callers
  // take the differences of the edges as the size.
  RECT rect{0, 0, clientWidth, clientHeight};
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  // Looked up by name, once, so that the program still starts where user32.dll does not export it.
  static const auto adjustForDpi = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjustForDpi == nullptr || !adjustForDpi(&rect, style, FALSE, exStyle, dpi)) {
    ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  return rect;
}

// Width of a one-line text in the font; 0 when it cannot be measured.
int TextWidth(HFONT font, const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return 0;
  // A screen-compatible memory DC: the controls' metrics.
  const win::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  if (!dc) return 0;
  // Declared after the DC, so it is destroyed before the DC is.
  const win::Selection selected = win::SelectInto(dc.get(), font);
  SIZE size{};
  const BOOL measured = ::GetTextExtentPoint32W(dc.get(), text, static_cast<int>(wcslen(text)), &size);
  return measured ? static_cast<int>(size.cx) : 0;
}

// Height of a text broken into lines no wider than `width`; 0 when it cannot be measured.
int TextHeight(HFONT font, const wchar_t* text, int width) {
  const win::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  if (!dc) return 0;
  const win::Selection selected = win::SelectInto(dc.get(), font);
  // DT_CALCRECT draws nothing: DrawTextW only measures, and returns the height. DT_NOPREFIX counts
  // "&" as an ordinary character.
  RECT rect{0, 0, width, 0};
  return ::DrawTextW(dc.get(), text, -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
}

}  // namespace

Form::~Form() { Destroy(); }

HWND Form::Control(int id) const noexcept {
  for (std::size_t i = 0; i < designs_.size(); ++i) {
    if (designs_[i].id == id) return controls_[i];
  }
  return nullptr;
}

std::wstring Form::Text(int id) const {
  HWND control = Control(id);
  if (control == nullptr) return {};
  // One more than the length, for the terminator GetWindowTextW writes. The resize below cuts it
  // off, and leaves an empty string when nothing was copied.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  const int copied = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

void Form::SetText(int id, std::wstring_view text) {
  HWND control = Control(id);
  // Setting an equal text again would repaint the control and, in an edit box, send EN_CHANGE and
  // move the caret.
  if (control == nullptr || Text(id) == text) return;
  // A string_view need not end in a null, which SetWindowTextW requires.
  const std::wstring value(text);
  if (!::SetWindowTextW(control, value.c_str())) ThrowLastError("SetWindowTextW");
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    // A label sized to its text follows it; one that may have pushed others aside lays them all out
    // again.
    if (controls_[i] != control) continue;
    const Overflow overflow = designs_[i].overflow;
    if (overflow == Overflow::WrapUp || overflow == Overflow::WrapCentred) {
      LayOutControls();
    } else if (designs_[i].autoSize || overflow != Overflow::None) {
      PlaceControl(i);
    }
  }
}

// One bit of timers_ per timer: id 5 is bit 1 << 5, or 32. Ids from 32 up have no bit, and
// shifting by them would be undefined.
bool Form::TimerRunning(UINT id) const noexcept { return id < 32 && (timers_ & (1u << id)) != 0; }

// Starting a timer that already runs changes nothing: its current second is not begun anew.
void Form::SetTimerRunning(UINT id, bool running) {
  if (id >= 32 || TimerRunning(id) == running) return;
  if (running) {
    constexpr UINT kIntervalMs = 1000;
    if (::SetTimer(hwnd_, id, kIntervalMs, nullptr) == 0) ThrowLastError("SetTimer");
    // Recorded only after SetTimer succeeded, so that a throw does not leave a timer marked as
    // running.
    timers_ |= 1u << id;
  } else {
    ::KillTimer(hwnd_, id);
    timers_ &= ~(1u << id);
  }
}

void Form::Create(const FormDesign& form, std::span<const ControlDesign> controls) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  form_ = form;
  // A copy of the form's own, because MoveControl rewrites the rectangles in it.
  designs_.assign(controls.begin(), controls.end());

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A class is registered once per process; a later form with the same class name uses the
  // existing one, icons included.
  if (!::GetClassInfoExW(instance, form.windowClass, &wc)) {
    const auto icon = [&](int cx, int cy) {
      HANDLE image = form.iconName != nullptr
                         ? ::LoadImageW(instance, form.iconName, IMAGE_ICON, ::GetSystemMetrics(cx),
                                        ::GetSystemMetrics(cy), LR_SHARED)
                         : nullptr;
      return image != nullptr ? static_cast<HICON>(image) : ::LoadIconW(nullptr, IDI_APPLICATION);
    };
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &InstanceWindowProc<Form, &Form::HandleMessage>;
    wc.hInstance = instance;
    wc.lpszClassName = form.windowClass;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A class brush given as a system colour is the colour's index plus one. OnCtlColorStatic uses
    // the same colour, so coloured labels blend into the window.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.hIcon = icon(SM_CXICON, SM_CYICON);
    wc.hIconSm = icon(SM_CXSMICON, SM_CYSMICON);
    if (::RegisterClassExW(&wc) == 0) ThrowLastError("RegisterClassExW");
  }

  // Created with no size, because the DPI is known only once the window exists; PlaceOnWorkArea
  // gives it its real size and place.
  hwnd_ = ::CreateWindowExW(form.exStyle, form.windowClass, form.caption, form.style, CW_USEDEFAULT,
                            CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) ThrowLastError("CreateWindowExW");
  dpi_ = win::DpiForWindow(hwnd_);
  // No controls exist yet at this point: each gets its font from PlaceControl in the first layout.
  CreateFonts();

  controls_.clear();
  for (const ControlDesign& design : designs_) {
    HWND control = ::CreateWindowExW(design.exStyle, design.windowClass, design.text,
                                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | design.style, 0, 0, 0, 0, hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.id)), instance, nullptr);
    if (control == nullptr) ThrowLastError("CreateWindowExW");
    controls_.push_back(control);
  }
  // A group box frames controls that are its siblings (so that their notifications reach the form).
  // Each new control went under the ones before it; the group box now goes under them all, where it
  // cannot paint over them. The order of the others (the tab order) is unchanged.
  for (std::size_t i = 0; i < designs_.size(); ++i) {
    // Button kinds are numbers in the low bits of the style, not flags: BS_AUTOCHECKBOX (3) shares
    // bits with BS_GROUPBOX (7), hence the mask. The class name is compared with case, so a design
    // has to spell it as WC_BUTTONW does.
    if (designs_[i].windowClass == std::wstring_view(WC_BUTTONW) && (designs_[i].style & BS_TYPEMASK) == BS_GROUPBOX) {
      ::SetWindowPos(controls_[i], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  LayOutControls();
  PlaceOnWorkArea();
}

void Form::Destroy() noexcept {
  if (hwnd_ != nullptr) {
    for (UINT id = 0; id < 32; ++id) {
      if (TimerRunning(id)) ::KillTimer(hwnd_, id);
    }
    timers_ = 0;
    ::DestroyWindow(hwnd_);  // destroys the controls with it
    hwnd_ = nullptr;
  }
  controls_.clear();
  // Last, after the window and its controls are gone, since the controls use these fonts until
  // then.
  for (win::UniqueFont& font : fonts_) font.reset();
}

LRESULT Form::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages sent while CreateWindowExW is still running come before hwnd_ is set, and get the
  // default handling.
  if (hwnd == hwnd_) {
    switch (message) {
      case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(hwnd, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
      case WM_DPICHANGED:
        return OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      default:
        break;
    }
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Form::OnCtlColorStatic(HWND hwnd, HDC dc, HWND control) {
  const ControlDesign* design = DesignOf(control);
  // Also the way for a control that is not yet in controls_ while Create is filling it.
  if (design == nullptr || design->colour == TextColour::Default) {
    return ::DefWindowProcW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  }
  ::SetTextColor(dc, design->colour == TextColour::Grey ? kGrey : kBlack);
  ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
  // The brush paints what lies behind the text. It belongs to the system and must not be deleted.
  return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT Form::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi != 0 ? dpi : 96;
  ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The fonts come before the layout, which measures the labels' texts in them.
  CreateFonts();
  LayOutControls();
  OnLayoutChanged();
  return 0;
}

void Form::CreateFonts() {
  const auto make = [&](int height96, int weight) {
    // A negative height asks for the height of the characters, without the internal leading a
    // positive one would include.
    return ::CreateFontW(-Scale(height96), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                         kFontFace);
  };
  // The order matters: the index is the numeric value of a design's font, 0 for the normal one and
  // 1 for the bold.
  win::UniqueFont fresh[2] = {win::UniqueFont(make(11, FW_NORMAL)), win::UniqueFont(make(10, FW_BOLD))};
  for (int i = 0; i < 2; ++i) {
    // Without the font the controls fall back to the system font: uglier, still usable.
    if (!fresh[i]) continue;
    // Controls still hold the old font: it goes only after they have been given the new one.
    const win::UniqueFont old = std::exchange(fonts_[i], std::move(fresh[i]));
    if (!old) continue;
    for (std::size_t c = 0; c < designs_.size() && c < controls_.size(); ++c) {
      if (static_cast<int>(designs_[c].font) == i) {
        ::SendMessageW(controls_[c], WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[i].get()), FALSE);
      }
    }
  }
}

void Form::LayOutControls() {
  // In the order of the designs: a control may start where the previous one ends, and GiveWay
  // shortens controls that were placed earlier.
  for (std::size_t i = 0; i < designs_.size() && i < controls_.size(); ++i) PlaceControl(i);
}

void Form::PlaceControl(std::size_t index) {
  const ControlDesign& design = designs_[index];
  HWND control = controls_[index];
  const Rect96& r = design.rect;
  // Edges scaled, not sizes, so that neighbouring controls stay flush at any DPI.
  int left = Scale(r.x);
  int top = Scale(r.y);
  // A control at x 10 and 15 wide ends at Scale(25), just where a neighbour at x 25 starts.
  // Scale(10) + Scale(15) could miss that by a pixel through rounding.
  int width = Scale(r.x + r.width) - left;
  // A gap of zero or more chains the control to the actual right edge of the one before, which
  // must already be placed. A negative gap keeps the design's x.
  if (design.gapAfterPrevious96 >= 0 && index > 0) {
    RECT previous{};
    ::GetWindowRect(controls_[index - 1], &previous);
    ::MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&previous), 2);
    left = previous.right + Scale(design.gapAfterPrevious96);
  }
  int height = Scale(r.y + r.height) - top;
  if (design.autoSize || design.overflow != Overflow::None) {
    // Measured as it reads now: a label's text may change after it was created.
    wchar_t text[512] = {};
    ::GetWindowTextW(control, text, static_cast<int>(std::size(text)));
    const int textWidth = TextWidth(Font(design.font), text);
    // An empty text, or one that cannot be measured, keeps the design's width.
    if (design.autoSize && textWidth > 0) width = textWidth;
    if (design.overflow != Overflow::None) {
      const bool hasRoom = design.room96.width > 0;
      const int roomLeft = hasRoom ? Scale(design.room96.x) : left;
      const int room = hasRoom ? Scale(design.room96.x + design.room96.width) - roomLeft : width;
      // The text must fit between the control's own left and the room's right edge; if not, it
      // gets the whole room. At 96 DPI, with a room from 10 to 210 and a label at 60, a text 170
      // wide exceeds the 150 left. It moves to 10 and is 200 wide, where it fits on one line.
      const bool wraps = textWidth > (hasRoom ? Scale(design.room96.x + design.room96.width) - left : width);
      LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
      // SS_LEFT breaks lines at words. Once the text fits again, the alignment comes back from the
      // design, not from the window, whose style may still be the wrapped one.
      style |= wraps ? SS_LEFT : (design.style & SS_TYPEMASK);
      ::SetWindowLongPtrW(control, GWL_STYLE, style);
      if (wraps) {
        left = roomLeft;
        width = room;
        const int wrapped = TextHeight(Font(design.font), text, room);
        // For a height of 16 and a wrapped text of 39, growth is 23. WrapUp raises the top by 23
        // and keeps the bottom; WrapCentred raises it by 11, so the bottom sinks by 12.
        const int growth = std::max(height, wrapped) - height;
        if (design.overflow == Overflow::WrapUp) top -= growth;
        if (design.overflow == Overflow::WrapCentred) top -= growth / 2;
        height = std::max(height, wrapped);
      }
      // Only the strip above the design's own top is newly taken.
      if (top < Scale(r.y)) GiveWay(index, RECT{left, top, left + width, Scale(r.y)});
    }
  }
  ::SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(Font(design.font)), TRUE);
}

void Form::GiveWay(std::size_t index, const RECT& taken) {
  // The controls laid out before it that stand wholly above its row and reach into what it takes now
  // end above it (a group box around it is no such control).
  for (std::size_t i = 0; i < index; ++i) {
    RECT other{};
    ::GetWindowRect(controls_[i], &other);
    ::MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&other), 2);
    const bool beside = other.right <= taken.left || other.left >= taken.right;
    // With a strip from 277 to 300, a list from 100 to 290 is cut to a height of 177. A group box
    // reaching down to 400 is left alone, as is a control that ends at 277 or higher.
    if (beside || other.bottom > taken.bottom || other.bottom <= taken.top) continue;
    ::SetWindowPos(controls_[i], nullptr, 0, 0, other.right - other.left, std::max<LONG>(taken.top - other.top, 0),
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
}

void Form::MoveControl(int id, Rect96 rect) {
  for (std::size_t i = 0; i < designs_.size() && i < controls_.size(); ++i) {
    if (designs_[i].id != id) continue;
    // Kept in the design, so that later layouts use the new place. Only this control is placed
    // now; one chained to it follows at the next full layout.
    designs_[i].rect = rect;
    PlaceControl(i);
  }
}

void Form::ResizeClient(int width96, int height96) {
  if (form_.clientWidth96 == width96 && form_.clientHeight96 == height96) return;
  form_.clientWidth96 = width96;
  form_.clientHeight96 = height96;
  // The frame stays as it is: the window changes by what the client area changes.
  RECT window{};
  RECT client{};
  if (!::GetWindowRect(hwnd_, &window) || !::GetClientRect(hwnd_, &client)) ThrowLastError("GetWindowRect");
  // A client rectangle starts at 0,0, so its right edge is its width. A window 416 wide around a
  // client area of 400 becomes 516 for a new width of 500.
  const int width = (window.right - window.left) + Scale(width96) - client.right;
  const int height = (window.bottom - window.top) + Scale(height96) - client.bottom;
  if (!::SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE)) {
    ThrowLastError("SetWindowPos");
  }
}

void Form::PlaceOnWorkArea() {
  const RECT frame = FrameFor(Scale(form_.clientWidth96), Scale(form_.clientHeight96), form_.style, form_.exStyle, dpi_);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work{};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &info)) {
    work = info.rcWork;
  } else if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    work = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  }
  // Counted from the work area's own corner, which need not be 0,0: a taskbar at the left or
  // another monitor shifts it.
  const int x = work.left + ((work.right - work.left) - width) / 2;
  const int y = work.top + ((work.bottom - work.top) - height) / 2;
  if (!::SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) {
    ThrowLastError("SetWindowPos");
  }
}

const ControlDesign* Form::DesignOf(HWND control) const noexcept {
  // Bounded by controls_, which is shorter than designs_ while Create is still adding controls.
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i] == control) return &designs_[i];
  }
  return nullptr;
}

std::vector<ControlDesign> Translated(std::span<const ControlDesign> controls, const Words& words) {
  std::vector<ControlDesign> translated(controls.begin(), controls.end());
  // Only the text is replaced; the ids stay, so controls are found the same way in any language.
  for (ControlDesign& design : translated) design.text = words(design.text);
  return translated;
}

FormDesign Translated(FormDesign form, const Words& words) {
  form.caption = words(form.caption);
  return form;
}

void DispatchToForms(MSG& message, std::initializer_list<const Form*> forms) {
  for (const Form* form : forms) {
    // IsDialogMessageW handles Tab, the arrows, Enter and Esc. When it returns true it has already
    // dispatched the message, and going on would deliver it twice. Null forms and forms without a
    // window are skipped.
    if (form != nullptr && form->Handle() != nullptr && ::IsDialogMessageW(form->Handle(), &message)) return;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

int RunMessageLoop(std::initializer_list<const Form*> forms) {
  MSG message{};
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    // Zero means WM_QUIT, whose wParam is the exit code given to PostQuitMessage.
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return 1;  // the queue itself failed: nothing sensible is left to do
    DispatchToForms(message, forms);
  }
}

std::wstring WidenErrorText(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  // Given -1 as the length, the count includes the terminator: "abc" yields 4, and the last resize
  // brings it back to 3.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length) - 1);
  return wide;
}

void ThrowLastError(const char* what) {
  // Read before anything else, as another Windows call could overwrite it; for the same reason
  // callers come here straight after the failed call. A code of 0 would read as success, so
  // ERROR_INVALID_FUNCTION replaces it.
  const DWORD code = ::GetLastError();
  throw std::system_error(static_cast<int>(code != 0 ? code : ERROR_INVALID_FUNCTION), std::system_category(), what);
}

}  // namespace hx::ui
