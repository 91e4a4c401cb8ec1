// The text conversions between the core's wide strings and the bytes of Linux paths and files.
#pragma once

#include <string>
#include <string_view>

namespace hx::lnx {

// UTF-8 bytes to text. Bytes that are not well-formed UTF-8 become U+DC80..U+DCFF, one per byte,
// so that any file name a directory returns comes back to the same bytes in ToUtf8.
std::wstring FromUtf8(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);

}  // namespace hx::lnx
