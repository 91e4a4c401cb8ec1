/*
 * Builds message texts for display, by completing the punctuation or filling in a pattern.
 */
#include "core/error.h"

#include "core/texts.h"

namespace hx {

std::wstring ErrorDisplayText(std::wstring_view message) {
  std::wstring text(message);
  if (!text.empty() && text.back() > L'.') text += L'.';
  return text;
}

std::wstring NotAnIntegerText(std::wstring_view text) {
  std::wstring message = text::kNotAnInteger;
  const auto at = message.find(L"%s");
  // A pattern without the placeholder is returned unchanged.
  if (at != std::wstring::npos) message.replace(at, 2, text);
  return message;
}

}  // namespace hx
