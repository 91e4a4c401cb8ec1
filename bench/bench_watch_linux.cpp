// Benchmark of harlomyx-watch, the headless watcher, run natively:
//   memory and CPU - the watcher watching 2,000 ticked rows (a dry run: it asks logind nothing):
//                    its resident memory, the CPU it uses over 30 s of watching (target: at most
//                    0.5 % of a core) and how often its threads wake up (once a second for the
//                    tick and its probe job: no busy loop between ticks); beside the Qt program
//                    holding the same 2,000 rows in its list (offscreen), whose resident memory the
//                    watcher's must stay within a quarter of; and a bare stat() of every row, the
//                    least that the once-a-second look at the ticked files costs on this machine.
// Usage: hx_bench_watch HARLOMYX_WATCH [HARLOMYX]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util_linux.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 2000;
constexpr int kSettleSeconds = 3;
constexpr int kMeasureSeconds = 30;

using hx::bench::CpuTicks;
using hx::bench::Field;

// Context switches of every thread: each one is a wake-up (or a preemption).
long Wakeups(pid_t pid) {
  long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : fs::directory_iterator(tasks)) {
    const std::string status = task.path().string() + "/status";
    total += std::max(0L, Field(status, "voluntary_ctxt_switches:")) + std::max(0L, Field(status, "nonvoluntary_ctxt_switches:"));
  }
  return total;
}

pid_t Start(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, const std::string& output) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int status = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? pid : -1;
}

bool OutputHas(const std::string& file, const std::string& text) {
  std::ifstream in(file);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.find(text) != std::string::npos;
}

struct Figures {
  double rssMiB = 0;
  double cpuPercent = 0;
  double wakeupsPerSecond = 0;
  long threads = 0;
};

Figures Measure(pid_t pid) {
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  Figures figures;
  figures.rssMiB = static_cast<double>(Field(status, "VmRSS:")) / 1024.0;
  const long cpu = CpuTicks(pid), wakeups = Wakeups(pid);
  std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
  figures.cpuPercent = 100.0 * static_cast<double>(CpuTicks(pid) - cpu) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / kMeasureSeconds;
  figures.wakeupsPerSecond = static_cast<double>(Wakeups(pid) - wakeups) / kMeasureSeconds;
  figures.threads = Field(status, "Threads:");
  return figures;
}

// One bare stat() of every row, as the once-a-second look at the ticked files needs at the least:
// the median of 7 runs, in milliseconds of this thread's CPU time (a busy machine's waits left out,
// as the watcher's figure leaves them out).
double BareStatMs(const fs::path& temp) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(temp)) paths.push_back(entry.path().string());
  std::vector<double> runs;
  for (int run = 0; run < 7; ++run) {
    timespec start{}, end{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    struct stat info {};
    for (const std::string& path : paths) ::stat(path.c_str(), &info);
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    runs.push_back(static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hx_bench_watch HARLOMYX_WATCH [HARLOMYX]\n");
    return 2;
  }
  const fs::path root = fs::temp_directory_path() / ("hx-bench-watch-" + std::to_string(::getpid()));
  const fs::path temp = root / "Temp";
  fs::create_directories(temp);
  for (int i = 1; i <= kRows; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d.part", i);
    std::ofstream(temp / name) << "x";
  }
  const std::vector<std::string> env{"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent", "XDG_RUNTIME_DIR=" + root.string(),
                                     "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (root / "config").string()};

  std::printf("harlomyx-watch watching %d ticked rows (dry run), measured over %d s:\n", kRows, kMeasureSeconds);
  const std::string log = (root / "watch.log").string();
  const pid_t watcher = Start({argv[1], "--config", "/dev/null", "--dir", temp.string(), "--share", "0", "--dry-run"}, env, log);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (watcher > 0 && !OutputHas(log, "watching " + std::to_string(kRows)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (watcher <= 0 || !OutputHas(log, "watching " + std::to_string(kRows))) {
    std::printf("  the watcher did not start watching\n");
    return 1;
  }
  const Figures watch = Measure(watcher);
  Stop(watcher);
  std::printf("  resident memory                %8.1f MiB\n", watch.rssMiB);
  std::printf("  CPU                            %8.3f %% of a core   (target <= 0.5)\n", watch.cpuPercent);
  std::printf("  wake-ups                       %8.1f a second, %ld threads\n", watch.wakeupsPerSecond, watch.threads);
  const double bare = BareStatMs(temp);
  std::printf("  bare stat() of every row       %8.3f ms CPU, once a second %.3f %% of a core\n", bare, bare / 10.0);

  if (argc > 2) {
    fs::create_directories(root / "config/harlomyx");
    std::ofstream(root / "config/harlomyx/setting.ini") << "[setting]\nDownloaddir=" << temp.string() << "/\nshareTime=0\n";
    const pid_t qt = Start({argv[2]}, env, "/dev/null");
    const Figures window = Measure(qt);
    Stop(qt);
    std::printf("harlomyx (Qt, offscreen) with the same %d rows in its list:\n", kRows);
    std::printf("  resident memory                %8.1f MiB   watcher/Qt %.2f (target <= 0.25)\n", window.rssMiB,
                watch.rssMiB / window.rssMiB);
    std::printf("  CPU                            %8.3f %% of a core\n", window.cpuPercent);
  }
  fs::remove_all(root);
  return 0;
}
