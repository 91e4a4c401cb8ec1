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
      {L"关机失败！", L"关机失败！."},    // full-width punctuation sorts after '.'
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "message #" << (&c - cases));
    EXPECT_EQ(ErrorDisplayText(c.message), c.shown);
  }
}

}  // namespace
}  // namespace hx
