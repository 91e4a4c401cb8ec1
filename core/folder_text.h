// Directory texts of front ends whose paths use "/" and whose users type them with or without the
// final separator, and the temporary directory that aMule's own configuration names.
#pragma once

#include <string>
#include <string_view>

namespace hx {

// The directory text with exactly the separator appended when it does not already end in one; an
// empty text stays empty (the current directory). Refresh and Browse use it, so "~/Temp" and
// "~/Temp/" name the same directory.
std::wstring WithTrailingSeparator(std::wstring_view directory, wchar_t separator);

// The value of TempDir= in the [eMule] section of an amule.conf text, without surrounding blanks;
// empty when the section or key is missing or the value is empty. Section and key names are
// matched as aMule writes them (exactly); lines may end in "\r\n".
std::wstring AmuleTempDirFromConf(std::wstring_view confText);

}  // namespace hx
