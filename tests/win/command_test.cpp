// The OnDone runner against real processes: hx_command_child (built beside the tests) stands in for
// the user's command. Each test waits for the runner's last log line, which it writes when the
// command has ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "core/utf8.h"
#include "platform/command_win.h"
#include "tests/win/test_util_win.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using hx::win::WinCommandRunner;

// The runner's log, kept for the test; shared with the runner's thread, which may outlive a failed
// test.
class LogCapture {
 public:
  std::function<void(const std::wstring&)> Sink() const {
    return [state = state_](const std::wstring& line) {
      const std::lock_guard lock(state->mutex);
      state->lines.push_back(line);
      state->changed.notify_all();
    };
  }

  // The lines once the command's end is logged: its exit status, or "OnDone: `ender`: …" (the program
  // that failed, or "not a command line").
  std::vector<std::wstring> WaitForEnd(const std::wstring& ender) const {
    std::unique_lock lock(state_->mutex);
    const auto ended = [&] {
      for (const std::wstring& line : state_->lines) {
        if (line.rfind(L"OnDone: exit status ", 0) == 0 || line.rfind(L"OnDone: " + ender + L": ", 0) == 0) return true;
      }
      return false;
    };
    EXPECT_TRUE(state_->changed.wait_for(lock, 60s, ended)) << "the runner never logged the command's end";
    return state_->lines;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::wstring> lines;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::wstring ChildPath() { return (hx::win::test::BinDir() / L"hx_command_child.exe").wstring(); }

// `text` in single quotes for the setting's command line (nothing inside them is special).
std::wstring Quoted(const std::wstring& text) { return L"'" + text + L"'"; }

std::string Narrow(const std::wstring& text) { return hx::utf8::Encode(text); }

TEST(OnDoneCommand, WordsAndDownloadsArriveIntactAndTheOutputIsLogged) {
  // Each word as the setting holds it, and as the command must receive it.
  const struct {
    std::wstring setting, word;
  } cases[] = {
      {L"plain", L"plain"},
      {L"'two words'", L"two words"},
      {L"''", L""},
      {L"'tab\there'", L"tab\there"},
      {L"'say \"hi\"'", L"say \"hi\""},
      {L"'C:\\my dir\\'", L"C:\\my dir\\"},
      {L"'trailing\\\\'", L"trailing\\\\"},
      {L"'x\\\"y'", L"x\\\"y"},
      {L"'a\\\\b c'", L"a\\\\b c"},
      {L"\"\\\\\\\"\"", L"\\\""},
      {L"下载ü😀", L"下载ü😀"},
  };
  const fs::path folder = hx::win::test::FreshTempFolder(L"hx_command_");
  const std::wstring record = (folder / L"args.bin").wstring();
  std::wstring command = Quoted(ChildPath()) + L" --echo-args " + Quoted(record);
  for (const auto& c : cases) command += L" " + c.setting;

  // The program's own variable of a name the command is given, in other letters, gives way.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"Harlomyx_Action", L"stale"));
  const std::vector<std::pair<std::wstring, std::wstring>> environment{
      {L"HARLOMYX_DOWNLOADS", L"下载ü😀.avi\nsecond one.iso"},
      {L"HARLOMYX_FINISHED", L"下载ü😀.avi"},
      {L"HARLOMYX_CANCELLED", L""},
      {L"HARLOMYX_ACTION", L"hibernate"},
      {L"HARLOMYX_DIR", L"D:\\下载 临时\\"}};
  LogCapture log;
  WinCommandRunner(log.Sink()).Run({command, environment});  // the runner's thread reads the environment
  const std::vector<std::wstring> lines = log.WaitForEnd(ChildPath());
  ::SetEnvironmentVariableW(L"Harlomyx_Action", nullptr);

  std::ifstream file(fs::path(record), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> received;
  for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    received.push_back(bytes.substr(start, end - start));
  }
  ASSERT_EQ(received.size(), std::size(cases) + environment.size()) << "not started, or words split or joined";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(received[i], Narrow(cases[i].word)) << "from the setting's " << Narrow(cases[i].setting);
  }
  for (std::size_t i = 0; i < environment.size(); ++i) {
    EXPECT_EQ(received[std::size(cases) + i], Narrow(environment[i].second)) << Narrow(environment[i].first);
  }
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"OnDone: to the output", L"OnDone: to the errors", L"OnDone: exit status 7"}));

  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

TEST(OnDoneCommand, FailuresAreLogged) {
  // `ender`: what the last line names (the program, or that there is none).
  const struct {
    std::wstring command, ender, lastLineStart;
  } cases[] = {
      {L"'C:\\no\\such\\folder\\notify.exe' now", L"C:\\no\\such\\folder\\notify.exe",
       L"OnDone: C:\\no\\such\\folder\\notify.exe: CreateProcessW: error "},
      {L"notify 'now", L"not a command line", L"OnDone: not a command line: notify 'now"},
      {L"  ", L"not a command line", L"OnDone: not a command line:   "},
  };
  for (const auto& c : cases) {
    LogCapture log;
    WinCommandRunner(log.Sink()).Run({c.command, {{L"HARLOMYX_DOWNLOADS", L"a.avi"}}});
    const std::vector<std::wstring> lines = log.WaitForEnd(c.ender);
    ASSERT_EQ(lines.size(), 1u) << Narrow(c.command);
    EXPECT_EQ(lines[0].rfind(c.lastLineStart, 0), 0u) << Narrow(lines[0]);
  }
}

// A program named without a folder is the one on PATH, even when one of the same name lies in the
// current folder or beside the program (where CreateProcessW alone would look first); a name with
// a folder in it is taken as it is.
TEST(OnDoneCommand, AProgramNamedWithoutAFolderComesFromPath) {
  // The same program three times over, told apart by where it is.
  const fs::path folder = hx::win::test::FreshTempFolder(L"hx_command_");
  const fs::path onPath = folder / L"on path" / L"hx_planted_child.exe";
  const fs::path current = folder / L"current" / L"hx_planted_child.exe";
  const fs::path besideUs = hx::win::test::BinDir() / L"hx_planted_child.exe";
  // PATH, the current folder and the copies as they were, however the test ends.
  struct Restore {
    std::wstring path, current;
    std::vector<fs::path> remove;
    ~Restore() {
      ::SetEnvironmentVariableW(L"PATH", path.c_str());
      ::SetCurrentDirectoryW(current.c_str());
      std::error_code ignored;
      for (const fs::path& item : remove) fs::remove_all(item, ignored);
    }
  } restore{std::wstring(32768, L'\0'), std::wstring(MAX_PATH, L'\0'), {folder, besideUs}};
  const DWORD pathLength = ::GetEnvironmentVariableW(L"PATH", restore.path.data(), 32768);
  ASSERT_TRUE(pathLength > 0 && pathLength < 32768);
  restore.path.resize(pathLength);
  const DWORD currentLength = ::GetCurrentDirectoryW(MAX_PATH, restore.current.data());
  ASSERT_TRUE(currentLength > 0 && currentLength < MAX_PATH);
  restore.current.resize(currentLength);
  fs::create_directories(onPath.parent_path());
  fs::create_directories(current.parent_path());
  fs::copy_file(ChildPath(), onPath, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", (onPath.parent_path().wstring() + L";" + restore.path).c_str()));
  ASSERT_TRUE(::SetCurrentDirectoryW(current.parent_path().c_str()));
  // The program that runs, and what its output line says.
  const auto run = [](const std::wstring& command) {
    SCOPED_TRACE(Narrow(command));
    LogCapture log;
    WinCommandRunner(log.Sink()).Run({command, {}});
    const std::vector<std::wstring> lines = log.WaitForEnd(L"hx_planted_child");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.back(), L"OnDone: exit status 0");
    return lines.empty() ? std::wstring() : lines[0];
  };

  // One planted at a time, so that each place is seen to lose to PATH.
  for (const fs::path& planted : {current, besideUs}) {
    SCOPED_TRACE(Narrow(planted.wstring()));
    fs::copy_file(ChildPath(), planted, fs::copy_options::overwrite_existing);
    for (const wchar_t* name : {L"hx_planted_child", L"hx_planted_child.exe"}) {
      EXPECT_EQ(run(std::wstring(name) + L" --where"), L"OnDone: where " + onPath.wstring());
    }
    std::error_code ignored;
    fs::remove(planted, ignored);
  }
  // With a folder, relative or whole, the name is taken as it is.
  for (const fs::path& planted : {current, besideUs}) fs::copy_file(ChildPath(), planted, fs::copy_options::overwrite_existing);
  EXPECT_EQ(run(Quoted(L".\\hx_planted_child") + L" --where"), L"OnDone: where " + current.wstring());
  EXPECT_EQ(run(Quoted(besideUs.wstring()) + L" --where"), L"OnDone: where " + besideUs.wstring());

  // The system's own programs are on PATH too.
  LogCapture shell;
  WinCommandRunner(shell.Sink()).Run({L"cmd /c echo from cmd", {}});
  EXPECT_EQ(shell.WaitForEnd(L"cmd"), (std::vector<std::wstring>{L"OnDone: from cmd", L"OnDone: exit status 0"}));

  // Not on PATH: not run, though it lies in the current folder and beside the program.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", restore.path.c_str()));
  LogCapture log;
  WinCommandRunner(log.Sink()).Run({L"hx_planted_child --where", {}});
  const std::vector<std::wstring> lines = log.WaitForEnd(L"hx_planted_child");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(L"OnDone: hx_planted_child: SearchPathW: error 2", 0), 0u) << Narrow(lines[0]);
}

// Every process of the command ends at the time limit, whether the one started has closed its
// output and sleeps, or sleeps sharing its output with a process it started.
TEST(OnDoneCommand, TheTimeLimitEndsTheWholeCommand) {
  const std::wstring hows[] = {L"close", L"hold"};
  std::vector<LogCapture> logs(std::size(hows));
  const auto limit = 4000ms;
  for (std::size_t i = 0; i < std::size(hows); ++i) {
    WinCommandRunner(logs[i].Sink(), limit).Run({Quoted(ChildPath()) + L" --hang " + hows[i], {}});
  }
  for (std::size_t i = 0; i < std::size(hows); ++i) {
    SCOPED_TRACE(Narrow(hows[i]));
    const std::vector<std::wstring> lines = logs[i].WaitForEnd(ChildPath());
    ASSERT_EQ(lines.size(), 2u);
    unsigned long pids[2] = {};
    ASSERT_EQ(std::swscanf(lines[0].c_str(), L"OnDone: pids %lu %lu", &pids[0], &pids[1]), 2) << Narrow(lines[0]);
    EXPECT_EQ(lines[1], L"OnDone: " + ChildPath() + L": timeout: stopped after 4 s");
    for (const unsigned long pid : pids) {
      // Gone, or going: a process the job ended is signalled at once.
      const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
      if (process == nullptr) continue;
      EXPECT_EQ(::WaitForSingleObject(process, 10000), WAIT_OBJECT_0) << "process " << pid << " still runs";
      ::CloseHandle(process);
    }
  }
}

// A command that ends in time keeps what it started in the background, as it would without the job;
// the command ends with its own process, also when what it started holds its output ("open").
TEST(OnDoneCommand, WhatACommandLeavesRunningGoesOn) {
  for (const wchar_t* how : {L"leave", L"open"}) {
    SCOPED_TRACE(Narrow(how));
    LogCapture log;
    WinCommandRunner(log.Sink(), 20s).Run({Quoted(ChildPath()) + L" --hang " + how, {}});
    const std::vector<std::wstring> lines = log.WaitForEnd(ChildPath());
    ASSERT_EQ(lines.size(), 2u);
    unsigned long pids[2] = {};
    ASSERT_EQ(std::swscanf(lines[0].c_str(), L"OnDone: pids %lu %lu", &pids[0], &pids[1]), 2) << Narrow(lines[0]);
    EXPECT_EQ(lines[1], L"OnDone: exit status 0");
    const HANDLE left = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pids[1]);
    ASSERT_NE(left, nullptr) << "the copy is gone";
    // The job's handle closes when the runner's thread is done with it, right after its last line.
    EXPECT_EQ(::WaitForSingleObject(left, 2000), static_cast<DWORD>(WAIT_TIMEOUT)) << "the copy was ended";
    ::TerminateProcess(left, 0);
    ::CloseHandle(left);
  }
}

// Without a job (a program started inside another job on Windows 7 cannot give its command one),
// the command still ends with its own process, and at the time limit, though a process it started
// holds its output and lives on: "open" ends at once, "hold" at its limit.
TEST(OnDoneCommand, WithoutAJobACopyHoldingTheOutputHoldsNothing) {
  const struct {
    const wchar_t* how;
    std::chrono::milliseconds limit;
    std::optional<unsigned long> status;
    std::wstring error;
  } cases[] = {
      {L"open", 20s, 0ul, L""},
      {L"hold", 4000ms, std::nullopt, L"timeout: stopped after 4 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.how));
    struct Outcome {
      std::mutex mutex;
      std::condition_variable changed;
      std::vector<std::wstring> lines;
      bool done = false;
      std::optional<unsigned long> status;
      std::wstring error;
    };
    const auto outcome = std::make_shared<Outcome>();
    std::thread run([outcome, how = std::wstring(c.how), limit = c.limit] {
      std::wstring error;
      const std::optional<unsigned long> status = hx::win::RunCommand(
          {ChildPath(), L"--hang", how}, {}, limit,
          [&](const std::wstring& text) {
            const std::lock_guard lock(outcome->mutex);
            outcome->lines.push_back(text);
            outcome->changed.notify_all();
          },
          error, hx::win::CommandJob::None);
      const std::lock_guard lock(outcome->mutex);
      outcome->done = true;
      outcome->status = status;
      outcome->error = error;
      outcome->changed.notify_all();
    });
    std::unique_lock lock(outcome->mutex);
    const bool ended = outcome->changed.wait_for(lock, 40s, [&] { return outcome->done; });
    unsigned long pids[2] = {};
    const bool told = !outcome->lines.empty() && std::swscanf(outcome->lines[0].c_str(), L"pids %lu %lu", &pids[0], &pids[1]) == 2;
    // The copy lives on without a job: ended here, which also lets a runner held by it go.
    const HANDLE copy = told ? ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pids[1]) : nullptr;
    if (copy != nullptr) {
      ::TerminateProcess(copy, 0);
      ::CloseHandle(copy);
    }
    outcome->changed.wait_for(lock, 40s, [&] { return outcome->done; });
    lock.unlock();
    run.join();
    EXPECT_TRUE(ended) << "the command was held by the copy holding its output";
    EXPECT_TRUE(told) << (outcome->lines.empty() ? std::string("no output") : Narrow(outcome->lines[0]));
    EXPECT_EQ(outcome->status, c.status);
    EXPECT_EQ(outcome->error, c.error);
  }
}

// Running() holds from Run until the command has ended, or has been stopped at the time limit. The
// first case's command is held up by its own log: its first line waits until the test lets it go.
TEST(OnDoneCommand, RunningUntilTheCommandEndsOrIsStopped) {
  const struct {
    const char* name;
    std::wstring command;
    std::chrono::milliseconds limit;
    std::wstring last;  // its last log line, after ChildPath()
  } cases[] = {
      {"ends", Quoted(ChildPath()) + L" --where", 60s, L""},
      {"stopped", Quoted(ChildPath()) + L" --sleep", 4000ms, L": timeout: stopped after 4 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct Hold {
      std::mutex mutex;
      std::condition_variable changed;
      bool reached = false, released = false;
    };
    const auto hold = std::make_shared<Hold>();
    LogCapture log;
    WinCommandRunner runner(
        [hold, sink = log.Sink()](const std::wstring& line) {
          std::unique_lock lock(hold->mutex);
          hold->reached = true;
          hold->changed.notify_all();
          hold->changed.wait(lock, [&] { return hold->released; });
          lock.unlock();
          sink(line);
        },
        c.limit);
    EXPECT_FALSE(runner.Running());
    runner.Run({c.command, {}});
    EXPECT_TRUE(runner.Running());
    if (c.last.empty()) {
      std::unique_lock lock(hold->mutex);
      ASSERT_TRUE(hold->changed.wait_for(lock, 60s, [&] { return hold->reached; })) << "no output";
      lock.unlock();
      EXPECT_TRUE(runner.Running()) << "its output is still being read";
    }
    {
      const std::lock_guard lock(hold->mutex);
      hold->released = true;
    }
    hold->changed.notify_all();
    const std::vector<std::wstring> lines = log.WaitForEnd(ChildPath());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last.empty() ? L"OnDone: exit status 0" : L"OnDone: " + ChildPath() + c.last);
    EXPECT_FALSE(runner.Running());
  }
}

}  // namespace
