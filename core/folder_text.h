// Directory texts of front ends whose paths use "/" and whose users type them with or without the
// final separator, and what aMule's own configuration (amule.conf) says of its folders and of its
// External Connections.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hx {

// The directory text with exactly the separator appended when it does not already end in one; an
// empty text stays empty (the current directory). Refresh and Browse use it, so "~/Temp" and
// "~/Temp/" name the same directory.
std::wstring WithTrailingSeparator(std::wstring_view directory, wchar_t separator);

// A download category of aMule's: finished files of that category go to its own folder.
struct AmuleCategory {
  std::wstring title;
  std::wstring incomingDir;
};

// What an amule.conf says, as far as this program needs it. Paths are given as aMule means them:
// aMule stores a path's file-system bytes one character each (so "下载" is written as six
// characters), and they are turned back into the path when they form UTF-8.
struct AmuleConf {
  std::wstring tempDir;                     // [eMule] TempDir; empty when not set
  std::wstring incomingDir;                 // [eMule] IncomingDir; empty when not set
  bool acceptExternalConnections = false;   // [ExternalConnect] AcceptExternalConnections
  std::uint16_t ecPort = 4712;              // [ExternalConnect] ECPort; aMule's default when absent or no port
  std::wstring ecAddress;                   // [ExternalConnect] ECAddress; empty: every interface
  std::wstring ecPasswordHash;              // [ExternalConnect] ECPassword: the password's MD5 in hex
  std::vector<AmuleCategory> categories;    // [Cat#1] … [Cat#N] for N of [General] Count, in order
};

// Reads an amule.conf text (wxWidgets' file format, as aMule writes it). Section and key names are
// matched exactly; blanks around a value are dropped, a value in double quotes is unquoted and
// wxWidgets' backslash escapes are undone; the last of a repeated key counts; lines may end in
// "\r\n". A category without a title or a folder is skipped, as aMule skips it. Never fails:
// whatever is missing keeps its default.
AmuleConf ParseAmuleConf(std::wstring_view confText);

// ParseAmuleConf(confText).tempDir.
std::wstring AmuleTempDirFromConf(std::wstring_view confText);

}  // namespace hx
