// The program's own words (Simplified Chinese) for what the controller tells a view. A front end
// that speaks another language words the same data from its own translations.
#pragma once

#include <string>

#include "core/watch_view.h"

namespace hx {

std::wstring NoticeText(const Notice& notice);
// The default error display's text, "." added where it ends without one.
std::wstring ErrorText(const ErrorNotice& error);
struct QuestionWords {
  const wchar_t* text;
  const wchar_t* caption;
};
QuestionWords QuestionText(Question question) noexcept;

}  // namespace hx
