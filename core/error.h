// Errors that end a command and are shown to the user by the default error display.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace hx {

// Raised by a command for a failure of the system (a file that cannot be written); the window's handler
// wrapper shows Text() under an error icon. Wrong input is not raised: it comes back in a result.
class AppError : public std::runtime_error {
 public:
  explicit AppError(std::wstring text) : std::runtime_error("hx::AppError"), text_(std::move(text)) {}
  const std::wstring& Text() const noexcept { return text_; }

 private:
  std::wstring text_;
};

// The text the error box shows: the message, with "." added when its last character sorts after ".".
std::wstring ErrorDisplayText(std::wstring_view message);

// "'<text>' is not a valid integer value"
std::wstring NotAnIntegerText(std::wstring_view text);

}  // namespace hx
