/*
 * Goes from a TCP port to the process behind it: the kernel's socket tables give the inodes of the
 * port's listeners, and a walk over the descriptors of the other processes finds one that holds
 * such an inode. The caller gets a test that keeps only the process number and its start time and
 * reads the process's stat line anew at each call. An empty function means that some step found
 * nothing. For a link, the interface addresses are compared first, so that only an address of this
 * machine leads to a search.
 */
#include "platform/listener_linux.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace hx::lnx {
namespace {

constexpr char kListen[] = "0A";  // TCP_LISTEN in /proc/net/tcp's "st" column

// The inodes of the sockets listening on `port`, from /proc/net/tcp or tcp6.
void ListeningInodes(const char* table, std::uint16_t port, std::set<std::string>& inodes) {
  // A table that cannot be opened adds nothing: the reads below fail and the set stays as it was.
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
    const std::size_t colon = local.rfind(':');
    if (colon == std::string::npos || state != kListen) continue;
    char* end = nullptr;
    // The port is the hexadecimal part after the last colon: "0100007F:1238" gives 0x1238, port
    // 4664. The address before it is not looked at.
    const unsigned long localPort = std::strtoul(local.c_str() + colon + 1, &end, 16);
    if (*end == '\0' && localPort == port && inode != "0") inodes.insert(inode);
  }
}

// The process's start, in clock ticks since boot, and whether it has ended (a zombie); nullopt when
// there is no such process.
struct Stat {
  // Tells the process from a later one that was given the same number.
  unsigned long long start = 0;
  bool ended = false;
};
std::optional<Stat> StatOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // The name, in parentheses, may hold anything: the fields are counted after its last ')'.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string state, field;
  if (!(fields >> state)) return std::nullopt;
  // Fields 4 to 21, then 22: starttime.
  for (int i = 4; i <= 21; ++i) {
    // The state was field 3, so these 18 reads leave field 22 next.
    if (!(fields >> field)) return std::nullopt;
  }
  Stat stat;
  if (!(fields >> stat.start)) return std::nullopt;
  // A zombie keeps its /proc entry until its parent collects it, so a readable stat line alone
  // does not mean a running process.
  stat.ended = state == "Z" || state == "X";
  return stat;
}

// The first process holding one of the sockets.
std::optional<pid_t> Holder(const std::set<std::string>& inodes) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<pid_t> found;
  const pid_t self = getpid();
  while (!found) {
    errno = 0;
    const dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Drops names that are not wholly a number, such as "self", and this program's own process.
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (fds == nullptr) continue;  // another user's, or gone
    while (const dirent* fd = readdir(fds)) {
      char target[64];
      // readlink adds no terminating NUL, so the length bounds the text; "." and ".." are no links
      // and fail here.
      const ssize_t length = readlink((fdDir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
      if (length <= 0) continue;
      const std::string link(target, static_cast<std::size_t>(length));
      constexpr std::string_view kSocket = "socket:[";
      // For "socket:[12345]", 14 characters, the prefix takes 8 and the bracket 1, leaving the 5
      // digits. The size test keeps that subtraction from going below one.
      if (link.size() > kSocket.size() + 1 && link.compare(0, kSocket.size(), kSocket) == 0 &&
          inodes.count(link.substr(kSocket.size(), link.size() - kSocket.size() - 1)) != 0) {
        found = static_cast<pid_t>(pid);
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return found;
}

}  // namespace

std::function<bool()> ListenerProcess(std::uint16_t port) {
  std::set<std::string> inodes;
  ListeningInodes("/proc/net/tcp", port, inodes);
  ListeningInodes("/proc/net/tcp6", port, inodes);
  if (inodes.empty()) return {};
  const std::optional<pid_t> pid = Holder(inodes);
  if (!pid) return {};
  const std::optional<Stat> first = StatOf(*pid);
  if (!first || first->ended) return {};
  // A missing stat line, an ended state or another start time each make the test false.
  return [pid = *pid, start = first->start] {
    const std::optional<Stat> now = StatOf(pid);
    return now && !now->ended && now->start == start;
  };
}

std::vector<std::string> LocalAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = nullptr;
    const int family = entry->ifa_addr->sa_family;
    if (family == AF_INET) bytes = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    else if (family == AF_INET6) bytes = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
    // Entries of other families, such as AF_PACKET, leave bytes null and are passed over.
    if (bytes != nullptr && ::inet_ntop(family, bytes, text, sizeof text) != nullptr) addresses.emplace_back(text);
  }
  ::freeifaddrs(list);
  return addresses;
}

std::function<bool()> LinkProcess(const ec::LinkSettings& link) {
  if (!link.OnThisMachine(LocalAddresses())) return {};
  return ListenerProcess(link.port);
}

}  // namespace hx::lnx
