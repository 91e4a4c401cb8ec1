#include "core/error.h"

#include <gtest/gtest.h>

#include <string>

namespace hx {
namespace {

TEST(ErrorDisplayText, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  const struct {
    const wchar_t* message;
    const wchar_t* shown;
  } cases[] = {
      {L"", L""},
      {L"abc", L"abc."},
      {L"abc.", L"abc."},                 // already ends in "."
      {L"abc,", L"abc,"},                 // ',' sorts before '.'
      {L"abc-", L"abc-"},                 // '-' sorts before '.'
      {L"abc!", L"abc!"},
      {L"abc ", L"abc "},
      {L"abc/", L"abc/."},                // '/' is the first character after '.'
      {L"value 5", L"value 5."},
      {L"Unable to write to C:\\Tools\\setting.ini", L"Unable to write to C:\\Tools\\setting.ini."},
      {L"'abc' is not a valid integer value", L"'abc' is not a valid integer value."},
      {L"关机失败！", L"关机失败！."},    // full-width punctuation sorts after '.'
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "message #" << (&c - cases));
    EXPECT_EQ(ErrorDisplayText(c.message), c.shown);
  }
}

TEST(NotAnIntegerError, QuotesTheTextExactly) {
  EXPECT_EQ(NotAnIntegerError(L"abc").Text(), L"'abc' is not a valid integer value");
  EXPECT_EQ(NotAnIntegerError(L"").Text(), L"'' is not a valid integer value");
  EXPECT_EQ(NotAnIntegerError(L"%s 五").Text(), L"'%s 五' is not a valid integer value");
}

}  // namespace
}  // namespace hx
