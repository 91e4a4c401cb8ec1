// Which storage a folder lives on. A drive or share mounted at the download folder can go away and
// leave the empty folder behind (an unplugged disk, a lost share): the folder is still there, but the
// downloads are not gone, they are out of reach. Comparing the folder's storage with the one it had
// when watching started tells the two apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hx {

// What the system says of the storage under a folder: on Linux the device and the mount it belongs
// to; on Windows the volume's serial number (`mount` stays 0).
struct StorageIdentity {
  std::uint64_t device = 0;
  std::uint64_t mount = 0;
  bool operator==(const StorageIdentity&) const = default;
};

class StorageProbe {
 public:
  virtual ~StorageProbe() = default;
  // The storage of the folder ("" is the current directory); none when the folder cannot be
  // examined. A system call on a possibly stalled share: never made on the window's thread.
  virtual std::optional<StorageIdentity> Identify(const std::wstring& folder) = 0;
};

}  // namespace hx
