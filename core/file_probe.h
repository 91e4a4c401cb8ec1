// Whether a watched ".part" file is still there.
#pragma once

#include <string>

namespace hx {

enum class ProbeResult {
  File,         // a file exists at the path
  Directory,    // a directory exists at the path
  NotFound,     // nothing there, and the answer says so for certain (ERROR_FILE_NOT_FOUND)
  Unreachable,  // the path could not be examined (missing directory, unplugged drive, lost share, access denied...)
};

class FileProbe {
 public:
  virtual ~FileProbe() = default;
  // One attribute query for the path.
  virtual ProbeResult Probe(const std::wstring& path) = 0;
};

}  // namespace hx
