// hx_emule_stand_in (tests/win/child), built beside the tests, run as a stand-in for eMule: started
// with its options, ready once its window answers, ended by the test at the latest.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/win/test_util_win.h"

namespace hx::win::test {

class EmuleStandIn {
 public:
  // `options`: "--older", "--ignore", "--not-emule", "--busy", "--refuse" (the child says what each
  // does); `record`: the file it notes its messages in; `saveMilliseconds`: how long it "saves" in
  // WM_ENDSESSION(TRUE) before it ends. `program`: a copy of it under another name to run instead.
  EmuleStandIn(const std::vector<std::wstring>& options, std::filesystem::path record, unsigned long saveMilliseconds,
               const std::filesystem::path& program = {})
      : record_(std::move(record)) {
    const std::wstring exe = (program.empty() ? BinDir() / L"hx_emule_stand_in.exe" : program).wstring();
    std::wstring line = L"\"" + exe + L"\"";
    for (const std::wstring& option : options) line += L" " + option;
    line += L" \"" + record_.wstring() + L"\" " + std::to_wstring(saveMilliseconds);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process_)) {
      process_ = {};
    }
  }
  ~EmuleStandIn() { End(); }
  EmuleStandIn(const EmuleStandIn&) = delete;
  EmuleStandIn& operator=(const EmuleStandIn&) = delete;

  // True once its window is there (its record says "ready"), at most 30 s.
  bool Ready() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (process_.hProcess != nullptr && Running()) {
      if (Record().starts_with("ready\n")) return true;
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool Running() const { return ::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

  // What it has noted so far, a line each: "ready", "WM_QUERYENDSESSION", "WM_ENDSESSION 1", "saved".
  std::string Record() const {
    std::ifstream in(record_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  HANDLE Process() const { return process_.hProcess; }
  DWORD Id() const { return process_.dwProcessId; }

  // Ends it when it still runs and lets its handles go; returns its process id.
  DWORD End() {
    const DWORD id = process_.dwProcessId;
    if (process_.hProcess != nullptr) {
      if (Running()) ::TerminateProcess(process_.hProcess, 1);
      ::WaitForSingleObject(process_.hProcess, 10000);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
    process_ = {};
    return id;
  }

 private:
  std::filesystem::path record_;
  PROCESS_INFORMATION process_{};
};

}  // namespace hx::win::test
