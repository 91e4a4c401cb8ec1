// A stand-in for the user's OnDone command, started by the Windows tests through the real runner:
//   --echo-args FILE WORD...  writes each WORD, then HARLOMYX_DOWNLOADS, _FINISHED, _CANCELLED,
//                             _ACTION and _DIR ("(unset)" for one that is not set), to FILE (UTF-8,
//                             each ended by a NUL), prints a line to its output and one to its
//                             errors, and exits with status 7
//   --hang close|open|hold|leave
//                             starts a copy of itself that sleeps for ever and prints "pids SELF
//                             COPY"; "close" then closes its output and sleeps for ever too, "open"
//                             leaves its output to the copy and exits, "hold" shares its output
//                             with the copy and sleeps for ever too, "leave" exits (the copy has no
//                             output)
//   --sleep                   sleeps for ever
//   --where                   prints "where PATH", PATH its own executable's
// A program of the Windows subsystem: a console one would get a console host from Wine, which holds
// the output as long as the program runs.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Straight to the handle, with no C runtime buffer in between.
void Print(DWORD which, const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Utf8(const wchar_t* text, int length) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

int EchoArguments(int argc, wchar_t** argv) {
  std::string record;
  for (int i = 3; i < argc; ++i) record += Utf8(argv[i], static_cast<int>(std::wcslen(argv[i]))) + '\0';
  for (const wchar_t* name : {L"HARLOMYX_DOWNLOADS", L"HARLOMYX_FINISHED", L"HARLOMYX_CANCELLED", L"HARLOMYX_ACTION",
                              L"HARLOMYX_DIR"}) {
    wchar_t value[4096];
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(name, value, 4096);
    const bool unset = length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    record += (unset || length >= 4096 ? std::string("(unset)") : Utf8(value, static_cast<int>(length))) + '\0';
  }
  FILE* file = _wfopen(argv[2], L"wb");
  if (file == nullptr) return 2;
  const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
  if (std::fclose(file) != 0 || !written) return 2;
  Print(STD_OUTPUT_HANDLE, "to the output\n");
  Print(STD_ERROR_HANDLE, "to the errors\n");
  return 7;
}

int Hang(const wchar_t* how) {
  const bool hold = std::wcscmp(how, L"hold") == 0;
  const bool keepOpen = hold || std::wcscmp(how, L"open") == 0, leave = std::wcscmp(how, L"leave") == 0;
  wchar_t self[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 2;
  std::wstring line = L"\"" + std::wstring(self) + L"\" --sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // "close", "leave": the copy is given no output, so that nothing holds the output once this process
  // closes it. "open", "hold": the copy inherits the output and holds it after this process is gone.
  if (!keepOpen) startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION copy{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, keepOpen ? TRUE : FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &copy)) {
    return 2;
  }
  Print(STD_OUTPUT_HANDLE,
        "pids " + std::to_string(::GetCurrentProcessId()) + " " + std::to_string(copy.dwProcessId) + "\n");
  if (hold) ::Sleep(INFINITE);
  if (keepOpen || leave) return 0;
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE), errors = ::GetStdHandle(STD_ERROR_HANDLE);
  ::CloseHandle(output);
  if (errors != output) ::CloseHandle(errors);
  ::Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"--echo-args") == 0) return EchoArguments(argc, argv);
  if (argc == 3 && std::wcscmp(argv[1], L"--hang") == 0) return Hang(argv[2]);
  if (argc == 2 && std::wcscmp(argv[1], L"--sleep") == 0) ::Sleep(INFINITE);
  if (argc == 2 && std::wcscmp(argv[1], L"--where") == 0) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 2;
    Print(STD_OUTPUT_HANDLE, "where " + Utf8(self, static_cast<int>(length)) + "\n");
    return 0;
  }
  return 2;
}
