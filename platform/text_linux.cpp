/*
 * Calls the shared UTF-8 codec with paired options, Escape for decoding and escapedBytes for
 * encoding.
 */
#include "platform/text_linux.h"

#include "core/utf8.h"

namespace hx::lnx {

std::wstring FromUtf8(std::string_view bytes) {
  return *utf8::Decode(bytes, {utf8::Malformed::Escape, false});
}

std::string ToUtf8(std::wstring_view text) { return utf8::Encode(text, {.escapedBytes = true}); }

}  // namespace hx::lnx
