#include "core/folder_text.h"

#include <gtest/gtest.h>

#include <string>

namespace hx {
namespace {

TEST(WithTrailingSeparator, AddsOneSeparatorOnlyWhenMissing) {
  const struct {
    const wchar_t* directory;
    wchar_t separator;
    const wchar_t* expected;
  } cases[] = {
      {L"/home/user/.aMule/Temp", L'/', L"/home/user/.aMule/Temp/"},
      {L"/home/user/.aMule/Temp/", L'/', L"/home/user/.aMule/Temp/"},
      {L"/", L'/', L"/"},
      {L"", L'/', L""},
      {L"/home/用户/下载", L'/', L"/home/用户/下载/"},
      {L"D:\\Temp", L'\\', L"D:\\Temp\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    EXPECT_EQ(WithTrailingSeparator(c.directory, c.separator), c.expected);
  }
}

TEST(AmuleTempDirFromConf, ReadsTempDirOfTheEmuleSectionOnly) {
  const struct {
    const char* name;
    const wchar_t* conf;
    const wchar_t* expected;
  } cases[] = {
      {"as aMule writes it",
       L"[eMule]\nAppVersion=2.3.3\nNick=http://www.aMule.org\nTempDir=/home/user/.aMule/Temp\n"
       L"IncomingDir=/home/user/.aMule/Incoming\n[Browser]\nOpenPageInTab=1\n",
       L"/home/user/.aMule/Temp"},
      {"CRLF line ends and blanks around the value", L"[eMule]\r\nTempDir = /data/amule/临时 \r\n",
       L"/data/amule/临时"},
      {"a TempDir of another section is ignored", L"[Other]\nTempDir=/wrong\n[eMule]\nNick=x\n", L""},
      {"the key after another section is not eMule's", L"[eMule]\nNick=x\n[Proxy]\nTempDir=/wrong\n", L""},
      {"commented out", L"[eMule]\n#TempDir=/wrong\n", L""},
      {"a similar key", L"[eMule]\nTempDirs=/wrong\nOldTempDir=/wrong\n", L""},
      {"empty value", L"[eMule]\nTempDir=\n", L""},
      {"no section", L"TempDir=/wrong\n", L""},
      {"empty text", L"", L""},
      {"last line without a line end", L"[eMule]\nTempDir=/srv/temp", L"/srv/temp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AmuleTempDirFromConf(c.conf), c.expected);
  }
}

}  // namespace
}  // namespace hx
