/*
 * Looks a TCP port up in the system's table of listeners, IPv4 before IPv6, and opens the process
 * that owns the first matching row. The returned test holds that process handle and asks, without
 * waiting, whether it has been signalled. An empty function means no owner was found or it could
 * not be opened. For a link, the search starts only when its address is among those of this
 * machine's adapters.
 */
#include "platform/listener_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

namespace hx::win {
namespace {

// The listening rows of one address family's TCP table with their owners; nullopt when the table
// cannot be had.
std::optional<std::vector<unsigned char>> ListenerTable(ULONG family) {
  std::vector<unsigned char> buffer(16 * 1024);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD result = GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
    // The buffer comes back at its full size; the row count at its head says how much of it is
    // filled.
    if (result == NO_ERROR) return buffer;
    if (result != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    buffer.resize(size + 1024);  // the table may grow between the two calls
  }
  return std::nullopt;
}

std::optional<DWORD> ListenerPid(std::uint16_t port) {
  // The table keeps ports in network byte order, so the wanted one is swapped once here: 4712 is
  // 0x1268 and becomes 0x6812.
  const DWORD wanted = htons(port);
  if (const auto table = ListenerTable(AF_INET)) {
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table->data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      // Only the low 16 bits carry the port; the upper ones may hold anything and are masked off.
      if ((rows->table[i].dwLocalPort & 0xFFFF) == wanted) return rows->table[i].dwOwningPid;
    }
  }
  if (const auto table = ListenerTable(AF_INET6)) {
    const auto* rows = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(table->data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      if ((rows->table[i].dwLocalPort & 0xFFFF) == wanted) return rows->table[i].dwOwningPid;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> LocalAddresses() {
  std::vector<std::string> addresses;
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  std::vector<unsigned char> buffer(16 * 1024);
  // Starting from the overflow code lets the first pass run; four overflows in a row end with an
  // empty list.
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    ULONG size = static_cast<ULONG>(buffer.size());
    result = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) buffer.resize(size + 1024);  // adapters may come between the two calls
  }
  if (result != NO_ERROR) return addresses;
  // The adapters and their addresses are linked by pointers into the buffer, so it must not be
  // resized or freed during the walk.
  for (const auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr) continue;
      char text[INET6_ADDRSTRLEN] = {};
      const void* bytes = nullptr;
      if (address->sa_family == AF_INET) bytes = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
      else if (address->sa_family == AF_INET6) bytes = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
      if (bytes != nullptr && inet_ntop(address->sa_family, bytes, text, sizeof text) != nullptr) addresses.emplace_back(text);
    }
  }
  return addresses;
}

std::function<bool()> ListenerProcess(std::uint16_t port) {
  const std::optional<DWORD> pid = ListenerPid(port);
  // Number 0 is the system's idle process, which cannot be opened.
  if (!pid || *pid == 0) return {};
  // SYNCHRONIZE is the one right that waiting on the process needs.
  HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, *pid);
  if (opened == nullptr) return {};
  // Held open, the handle keeps the process's identity: a number taken again by another process
  // does not answer for it.
  const std::shared_ptr<void> process(opened, CloseHandle);
  // A process handle is signalled once the process ends, so a timeout at zero milliseconds means
  // it still runs. Any other result, a failed wait included, counts as ended. Copies of the test
  // share the handle, and the last one closes it.
  return [process] { return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT; };
}

std::function<bool()> LinkProcess(const ec::LinkSettings& link) {
  if (!link.OnThisMachine(LocalAddresses())) return {};
  return ListenerProcess(link.port);
}

}  // namespace hx::win
