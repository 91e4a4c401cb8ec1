// What the Linux benchmarks read of a running process under /proc.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace hx::bench {

// The number after `key` on its line of a /proc status file ("VmRSS:", "Threads:"); -1 without one.
inline long Field(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return -1;
}

// User plus system CPU time of the process (all its threads), in clock ticks.
inline long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string value;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> value; ++i) {
    if (i == 14) utime = std::stol(value);
    if (i == 15) stime = std::stol(value);
  }
  return utime + stime;
}

}  // namespace hx::bench
