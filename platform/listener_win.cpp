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
    if (result == NO_ERROR) return buffer;
    if (result != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    buffer.resize(size + 1024);  // the table may grow between the two calls
  }
  return std::nullopt;
}

std::optional<DWORD> ListenerPid(std::uint16_t port) {
  const DWORD wanted = htons(port);
  if (const auto table = ListenerTable(AF_INET)) {
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table->data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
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

std::function<bool()> ListenerProcess(std::uint16_t port) {
  const std::optional<DWORD> pid = ListenerPid(port);
  if (!pid || *pid == 0) return {};
  HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, *pid);
  if (opened == nullptr) return {};
  // Held open, the handle keeps the process's identity: a number taken again by another process
  // does not answer for it.
  const std::shared_ptr<void> process(opened, CloseHandle);
  return [process] { return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT; };
}

}  // namespace hx::win
