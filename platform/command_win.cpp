#include "platform/command_win.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <string_view>
#include <thread>

#include "core/utf8.h"
#include "platform/owners_win.h"

namespace hx::win {
namespace {

// A failed call's error as Windows words it, with its number.
std::wstring SystemMessage(const wchar_t* call, DWORD code) {
  std::wstring text = std::wstring(call) + L": error " + std::to_wstring(code);
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const UniqueLocalMemory<wchar_t*> message(buffer);
  if (length != 0 && message) {
    std::wstring words(message.get(), length);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ')) words.pop_back();
    text += L" (" + words + L")";
  }
  return text;
}

// The program's own environment with each of `variables` set (a later one wins over an earlier one
// of the same name), as CreateProcessW takes it: sorted by name without regard to case, each entry
// ended by a NUL and the block by one more. Empty when the environment cannot be read.
std::wstring EnvironmentWith(const std::vector<std::pair<std::wstring, std::wstring>>& variables) {
  std::vector<std::wstring> entries;
  wchar_t* const block = ::GetEnvironmentStringsW();
  if (block == nullptr) return {};
  // An entry's name ends at the first "=" after its first character ("=C:=C:\dir" is named "=C:").
  const auto nameOf = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); };
  const auto sameName = [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
  };
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
  ::FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : variables) {
    std::erase_if(entries, [&](const std::wstring& entry) { return sameName(nameOf(entry), name); });
    entries.push_back(name + L"=" + value);
  }
  std::sort(entries.begin(), entries.end(), [&](const std::wstring& a, const std::wstring& b) {
    const std::wstring left = nameOf(a), right = nameOf(b);
    return ::CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(), static_cast<int>(right.size()),
                                  TRUE) == CSTR_LESS_THAN;
  });
  std::wstring result;
  for (const std::wstring& entry : entries) result += entry + L'\0';
  result += L'\0';
  return result;
}

// What a command printed: UTF-8 when it is, else the console's code page that console programs
// write in.
std::wstring OutputText(const std::string& bytes) {
  if (std::optional<std::wstring> text = utf8::Decode(bytes, {})) return *text;
  const int length = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
  return text;
}

// Ends the command at its time limit: the whole job, or the process alone when it has no job.
struct Stopper {
  HANDLE job = nullptr;
  HANDLE process = nullptr;
  std::atomic<bool> fired{false};

  static void CALLBACK Fire(void* self, BOOLEAN) {
    auto& stopper = *static_cast<Stopper*>(self);
    stopper.fired = true;
    if (stopper.job != nullptr) ::TerminateJobObject(stopper.job, ERROR_TIMEOUT);
    else ::TerminateProcess(stopper.process, ERROR_TIMEOUT);
  }
};

constexpr std::size_t kLongestLine = 4096;  // a longer line is cut, not held

// The command's output and errors: a pipe whose end here is read overlapped, so that while a read
// waits, the command's end and its time limit are waited for too. The command is over when its
// process ends, not when the pipe does: a process it started may hold the pipe open for ever.
// (CreatePipe's pipes cannot be read so.)
class OutputPipe {
 public:
  using Take = std::function<void(std::string_view bytes)>;

  OutputPipe() = default;
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;
  ~OutputPipe() {
    // The read under way writes into this object until it is cancelled.
    if (reading_ && ::CancelIoEx(pipe_.get(), &overlapped_)) {
      DWORD got = 0;
      ::GetOverlappedResult(pipe_.get(), &overlapped_, &got, TRUE);
    }
  }

  // The pipe, and the command's end of it (inheritable); false with `error` when it cannot be made.
  // Only this user (and administrators) may open a pipe for writing by its default security, and its
  // one instance is taken here at once.
  bool Open(std::wstring& error) {
    static std::atomic<unsigned long> made{0};
    const std::wstring name = L"\\\\.\\pipe\\harlomyx-ondone-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++made) + L"-" + std::to_wstring(::GetTickCount64());
    pipe_ = OwnedHandle(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                           64 * 1024, 0, nullptr));
    if (!pipe_) {
      error = SystemMessage(L"CreateNamedPipeW", ::GetLastError());
      return false;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    commandEnd_ = OwnedHandle(::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inherited, OPEN_EXISTING, 0,
                                            nullptr));
    if (!commandEnd_) {
      error = SystemMessage(L"CreateFileW(pipe)", ::GetLastError());
      return false;
    }
    ready_.reset(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
    if (!ready_) {
      error = SystemMessage(L"CreateEventW", ::GetLastError());
      return false;
    }
    overlapped_.hEvent = ready_.get();
    return true;
  }
  HANDLE CommandEnd() const { return commandEnd_.get(); }
  // Once the command has its own copy: the pipe ends when the copies of the command's processes close.
  void CloseCommandEnd() { commandEnd_.reset(); }
  // A read waits: Ready() is signalled when it is done.
  bool Reading() const { return reading_; }
  HANDLE Ready() const { return ready_.get(); }

  // Reads, each read's bytes to `take`, until one is left waiting or the output has ended (every
  // writer has closed its end) or failed.
  void Read(const Take& take) {
    while (open_ && !reading_) {
      DWORD got = 0;
      if (::ReadFile(pipe_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_)) {
        if (::GetOverlappedResult(pipe_.get(), &overlapped_, &got, FALSE)) take({buffer_, got});
        else open_ = false;
      } else if (::GetLastError() == ERROR_IO_PENDING) {
        reading_ = true;
      } else {
        open_ = false;  // ERROR_BROKEN_PIPE: all closed
      }
    }
  }
  // The read that waited, once Ready() says it is done (`wait`: waits for that), then the next.
  void Finish(const Take& take, bool wait = false) {
    if (!reading_) return;
    DWORD got = 0;
    if (::GetOverlappedResult(pipe_.get(), &overlapped_, &got, wait ? TRUE : FALSE)) {
      reading_ = false;
      take({buffer_, got});
    } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
      reading_ = false;
      open_ = false;  // all closed, or the read cancelled
    }
  }
  // Once the command has ended or been stopped: what the pipe holds is read, with no wait for more
  // (what the command started may write on, or hold the pipe open for ever); then no more.
  void Drain(const Take& take) {
    constexpr int kReadsAtOnce = 32;  // 128 KiB, more than the pipe holds
    for (int reads = 0; open_ && reads < kReadsAtOnce; ++reads) {
      if (reading_ && ::WaitForSingleObject(ready_.get(), 0) != WAIT_OBJECT_0) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
        // The bytes there are the waiting read's at once.
        if (::WaitForSingleObject(ready_.get(), 1000) != WAIT_OBJECT_0) break;
      }
      Finish(take);
      Read(take);
    }
    if (reading_ && ::CancelIoEx(pipe_.get(), &overlapped_)) Finish(take, true);  // what it had taken still counts
    open_ = false;
  }

 private:
  UniqueHandle pipe_;
  UniqueHandle commandEnd_;
  UniqueHandle ready_;  // the reads' event
  OVERLAPPED overlapped_{};
  char buffer_[4096];
  bool reading_ = false;
  bool open_ = true;
};

// The program a name without a folder in it stands for, looked for in the folders of PATH alone
// (".exe" added to a name without an extension, as CreateProcessW would). Left to itself,
// CreateProcessW looks in the program's own folder and the current one first, where a program of
// the same name that anyone put there would win. Nullopt with `error` when it is not there.
std::optional<std::wstring> FindOnPath(const std::wstring& name, std::wstring& error) {
  std::wstring folders(::GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
  const DWORD foldersLength =
      folders.empty() ? 0 : ::GetEnvironmentVariableW(L"PATH", folders.data(), static_cast<DWORD>(folders.size()));
  if (foldersLength == 0 || foldersLength >= folders.size()) {
    error = SystemMessage(L"GetEnvironmentVariableW(PATH)", ::GetLastError());
    return std::nullopt;
  }
  folders.resize(foldersLength);
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::SearchPathW(folders.c_str(), name.c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (length == 0) {
      error = SystemMessage(L"SearchPathW", ::GetLastError());
      return std::nullopt;
    }
    if (length < found.size()) {
      found.resize(length);
      return found;
    }
    found.resize(length);  // too small: `length` is the size it needs
  }
}

}  // namespace

std::optional<unsigned long> RunCommand(const std::vector<std::wstring>& words,
                                        const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                                        std::chrono::milliseconds timeout,
                                        const std::function<void(const std::wstring&)>& line, std::wstring& error,
                                        CommandJob jobKind) {
  const ULONGLONG started = ::GetTickCount64();
  const std::optional<std::wstring> commandLine = WindowsCommandLine(words);
  if (!commandLine) {
    error = L"not a command line";
    return std::nullopt;
  }
  // A name with a folder in it is taken as it is.
  std::optional<std::wstring> program;
  if (words[0].find_first_of(L"\\/:") == std::wstring::npos) {
    program = FindOnPath(words[0], error);
    if (!program) return std::nullopt;
  }
  std::wstring block = EnvironmentWith(environment);
  if (block.empty()) {
    error = SystemMessage(L"GetEnvironmentStringsW", ::GetLastError());
    return std::nullopt;
  }

  // Output and errors through one pipe; only the child's ends are inherited.
  OutputPipe output;
  if (!output.Open(error)) return std::nullopt;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  UniqueHandle childInput = OwnedHandle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                                      OPEN_EXISTING, 0, nullptr));
  if (!childInput) {
    error = SystemMessage(L"CreateFileW(NUL)", ::GetLastError());
    return std::nullopt;
  }

  // Closing the job's last handle ends what is still in it: should this thread never get to the
  // end (the program leaves), the command does not outlive the program.
  const UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) {
    error = SystemMessage(L"CreateJobObjectW", ::GetLastError());
    return std::nullopt;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    error = SystemMessage(L"SetInformationJobObject", ::GetLastError());
    return std::nullopt;
  }

  // The child inherits its two ends and nothing else: not even the pipe of another command that
  // another thread is starting at the same time, whose end would otherwise stay open here.
  HANDLE inheritedHandles[] = {childInput.get(), output.CommandEnd()};
  SIZE_T attributesSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);  // fails, giving the size
  std::vector<unsigned char> attributesStorage(attributesSize);
  const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributesStorage.data());
  if (attributesSize == 0 || !::InitializeProcThreadAttributeList(attributes, 1, 0, &attributesSize)) {
    error = SystemMessage(L"InitializeProcThreadAttributeList", ::GetLastError());
    return std::nullopt;
  }
  const std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, decltype(&::DeleteProcThreadAttributeList)> attributesOwner(
      attributes, &::DeleteProcThreadAttributeList);
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inheritedHandles, sizeof inheritedHandles,
                                   nullptr, nullptr)) {
    error = SystemMessage(L"UpdateProcThreadAttribute", ::GetLastError());
    return std::nullopt;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = childInput.get();
  startup.StartupInfo.hStdOutput = output.CommandEnd();
  startup.StartupInfo.hStdError = output.CommandEnd();
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION started_process{};
  std::wstring mutableLine = *commandLine;  // CreateProcessW may write into it
  // Suspended until it is in the job, so that nothing it starts escapes the job. The command line
  // still starts with the name as the setting gives it: the program's argv[0].
  if (!::CreateProcessW(program ? program->c_str() : nullptr, mutableLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                        block.data(), nullptr, &startup.StartupInfo, &started_process)) {
    error = SystemMessage(L"CreateProcessW", ::GetLastError());
    return std::nullopt;
  }
  const UniqueHandle process(started_process.hProcess);
  const UniqueHandle thread(started_process.hThread);
  output.CloseCommandEnd();  // the child's copy is its own now
  childInput.reset();

  Stopper stopper{job.get(), process.get()};
  if (jobKind == CommandJob::None) {
    stopper.job = nullptr;
  } else if (!::AssignProcessToJobObject(job.get(), process.get())) {
    // Windows 7 puts no job in another: a program started inside one (a launcher's) gets here. The
    // command still runs; the time limit then ends it alone.
    line(L"(" + SystemMessage(L"AssignProcessToJobObject", ::GetLastError()) + L": the time limit ends only the command itself)");
    stopper.job = nullptr;
  }
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    error = SystemMessage(L"ResumeThread", ::GetLastError());
    Stopper::Fire(&stopper, FALSE);
    return std::nullopt;
  }

  const ULONGLONG limit = static_cast<ULONGLONG>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
  const auto left = [&]() -> DWORD {
    const ULONGLONG spent = ::GetTickCount64() - started;
    return spent >= limit ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(limit - spent, INFINITE - 1));
  };
  // The timer ends the command at the limit, also while a line of its output is being logged.
  HANDLE timer = nullptr;
  if (!::CreateTimerQueueTimer(&timer, nullptr, &Stopper::Fire, &stopper, std::max<DWORD>(left(), 1), 0,
                               WT_EXECUTEONLYONCE)) {
    error = SystemMessage(L"CreateTimerQueueTimer", ::GetLastError());
    Stopper::Fire(&stopper, FALSE);
    return std::nullopt;
  }

  std::string pending;
  const OutputPipe::Take take = [&](std::string_view bytes) {
    pending.append(bytes);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string text = pending.substr(0, end);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      line(OutputText(text));
    }
    if (pending.size() > kLongestLine) line(OutputText(pending)), pending.clear();
  };
  // Its output as it comes, until its process ends or its time is up; the pipe's end (it may have
  // closed its output long before, or left it to a process it started) ends nothing.
  output.Read(take);
  DWORD waited = WAIT_TIMEOUT;
  for (;;) {
    const HANDLE events[] = {process.get(), output.Ready()};
    waited = ::WaitForMultipleObjects(output.Reading() ? 2 : 1, events, FALSE, left());
    if (waited != WAIT_OBJECT_0 + 1) break;
    output.Finish(take);
    output.Read(take);
  }
  const DWORD waitError = ::GetLastError();
  if (waited != WAIT_OBJECT_0) Stopper::Fire(&stopper, FALSE);  // the time is up (or the wait failed)
  output.Drain(take);
  if (!pending.empty()) line(OutputText(pending));
  // Waits for a callback under way: `stopper` lives on this stack.
  ::DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
  if (waited == WAIT_FAILED) {
    error = SystemMessage(L"WaitForMultipleObjects", waitError);
    return std::nullopt;
  }
  if (stopper.fired) {
    error = L"timeout: stopped after " +
            (timeout.count() % 1000 == 0 ? std::to_wstring(timeout.count() / 1000) + L" s" : std::to_wstring(timeout.count()) + L" ms");
    return std::nullopt;
  }
  // Ended in time: what it left running in the background goes on once the job's handle closes, as
  // it would have without the job.
  limits.BasicLimitInformation.LimitFlags = 0;
  if (stopper.job != nullptr && !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    line(L"(" + SystemMessage(L"SetInformationJobObject", ::GetLastError()) + L": what it left running is ended)");
  }
  DWORD status = 0;
  if (!::GetExitCodeProcess(process.get(), &status)) {
    error = SystemMessage(L"GetExitCodeProcess", ::GetLastError());
    return std::nullopt;
  }
  return status;
}

void DebugLog(const std::wstring& line) {
  const std::wstring text = L"Harlomyx: " + line + L"\n";
  ::OutputDebugStringW(text.c_str());
}

void WinCommandRunner::Run(const DoneCommand& done) noexcept {
  try {
    std::optional<std::vector<std::wstring>> words;
    if (const std::optional<std::vector<std::string>> split = SplitCommandLine(utf8::Encode(done.command))) {
      words.emplace();
      for (const std::string& word : *split) words->push_back(*utf8::Decode(word, {utf8::Malformed::Replace, true}));
    }
    if (!words || !WindowsCommandLine(*words)) {
      log_(L"OnDone: not a command line: " + done.command);
      return;
    }
    std::thread([words = std::move(*words), environment = done.environment, log = log_, timeout = timeout_,
                 ticket = RunningTicket(running_)]() mutable {
      try {
        std::wstring error;
        const std::optional<unsigned long> status =
            RunCommand(words, environment, timeout, [&](const std::wstring& text) { log(L"OnDone: " + text); }, error);
        { const RunningTicket ended = std::move(ticket); }  // over: a slow log holds nothing up
        log(status ? L"OnDone: exit status " + std::to_wstring(*status) : L"OnDone: " + words[0] + L": " + error);
      } catch (...) {
        // (no memory) the rest of the command's log is let go
      }
    }).detach();
  } catch (...) {
    // (no thread, no memory) the command is let go
  }
}

}  // namespace hx::win
