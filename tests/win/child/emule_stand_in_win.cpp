// A stand-in for a running eMule, for the Windows tests of the client's close:
//   hx_emule_stand_in [--older] [--ignore] [--not-emule] [--busy] [--refuse] RECORD DELAY_MS
// Its main window (hidden, as eMule's is while it sits in the tray) answers the registered message
// named after eMule's EMULE_GUID with the message's own value, as eMule does (--older: the GUID of
// older releases and some mods instead of the current one). RECORD gets "ready" once the window is
// there, then a line for each session message: "WM_QUERYENDSESSION", "WM_ENDSESSION 1" (or 0).
// On WM_ENDSESSION(TRUE) it "saves" for DELAY_MS milliseconds inside the message, as eMule does,
// adds "saved" and exits. --ignore: both messages are left to DefWindowProc (agreed to, nothing
// done), so it never ends by itself. --not-emule: a program that knows nothing of eMule, whose window
// leaves eMule's message to DefWindowProc (which answers 0). --busy: its window's thread is busy
// most of each second from the start (as eMule's is while it saves many downloads or redraws a long
// list), so that a message sent meanwhile waits. --refuse: it turns WM_QUERYENDSESSION down.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Written out here rather than taken from the closer, so that a wrong name there shows.
constexpr const wchar_t* kCurrentGuid = L"EMULE-{4EADC6FC-516F-4b7c-9066-97D893649570}";
constexpr const wchar_t* kOlderGuid = L"EMULE-{4EADC6FC-516F-4b7c-9066-97D893649569}";

UINT areYouEmule = 0;
bool ignoring = false;
bool notEmule = false;
bool busy = false;
bool refusing = false;
DWORD delay = 0;
const wchar_t* recordPath = nullptr;
std::string record;

// --busy: busy this long, then back in the message loop for the rest of the second.
constexpr DWORD kBusyMilliseconds = 900;
constexpr UINT kBusyAgain = WM_APP;
constexpr UINT_PTR kIdleTimer = 1;

// The whole record each time, so that a reader never sees a line cut short for long.
void Note(const char* line) {
  record += line;
  record += '\n';
  if (FILE* file = _wfopen(recordPath, L"wb")) {
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == areYouEmule && areYouEmule != 0 && !notEmule) return areYouEmule;
  switch (message) {
    case WM_QUERYENDSESSION:
      Note("WM_QUERYENDSESSION");
      if (ignoring) break;
      return refusing ? FALSE : TRUE;
    case WM_ENDSESSION:
      Note(wParam ? "WM_ENDSESSION 1" : "WM_ENDSESSION 0");
      if (ignoring || !wParam) break;
      ::Sleep(delay);
      Note("saved");
      ::DestroyWindow(window);
      return 0;
    case kBusyAgain:
      ::Sleep(kBusyMilliseconds);
      ::SetTimer(window, kIdleTimer, 1000 - kBusyMilliseconds, nullptr);
      return 0;
    case WM_TIMER:
      if (wParam != kIdleTimer) break;
      ::KillTimer(window, kIdleTimer);
      ::PostMessageW(window, kBusyAgain, 0, 0);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) return 2;
  const wchar_t* guid = kCurrentGuid;
  int next = 1;
  for (; next < argc && std::wcsncmp(argv[next], L"--", 2) == 0; ++next) {
    if (std::wcscmp(argv[next], L"--older") == 0) {
      guid = kOlderGuid;
    } else if (std::wcscmp(argv[next], L"--ignore") == 0) {
      ignoring = true;
    } else if (std::wcscmp(argv[next], L"--not-emule") == 0) {
      notEmule = true;
    } else if (std::wcscmp(argv[next], L"--busy") == 0) {
      busy = true;
    } else if (std::wcscmp(argv[next], L"--refuse") == 0) {
      refusing = true;
    } else {
      return 2;
    }
  }
  if (argc - next != 2) return 2;
  recordPath = argv[next];
  delay = static_cast<DWORD>(std::wcstoul(argv[next + 1], nullptr, 10));

  areYouEmule = ::RegisterWindowMessageW(guid);
  if (areYouEmule == 0) return 3;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"HxEmuleStandIn";
  if (::RegisterClassExW(&windowClass) == 0) return 3;
  const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"eMule stand-in", WS_OVERLAPPEDWINDOW,
                                        CW_USEDEFAULT, CW_USEDEFAULT, 300, 200, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 3;
  Note("ready");
  // Busy at once, so that a look right after "ready" meets its window busy.
  if (busy) ::SendMessageW(window, kBusyAgain, 0, 0);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
