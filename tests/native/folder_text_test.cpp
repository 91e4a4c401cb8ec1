/*
 * Checks how a folder path gets its closing separator and how folders, connection settings and
 * categories are read from the text of aMule's configuration. The text is passed in as wide
 * strings, so no file is touched. Most checks are tables run through one loop, with a trace that
 * tells which row failed. The short reader for the temporary folder and the full parser are also
 * given the same text once and must agree on that folder. The tests share no state and can run in
 * any order.
 */
#include "core/folder_text.h"

#include <gtest/gtest.h>

#include <string>

namespace hx {
namespace {

// The caller picks the separator. An empty directory stays empty, since adding "/" would turn "no
// folder" into the root.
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
    // The index comes from the address of c, which works only while c is a reference into the
    // array; a copy would give a meaningless number.
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    EXPECT_EQ(WithTrailingSeparator(c.directory, c.separator), c.expected);
  }
}

// Lines that must not be read carry /wrong, so a mistaken match shows up in the result. TempDirs
// and OldTempDir both contain the wanted key, so matching by prefix or by substring would fail
// here.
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
    // An empty string is the one answer for a missing section, a missing key and an empty value;
    // callers cannot tell them apart.
    EXPECT_EQ(AmuleTempDirFromConf(c.conf), c.expected);
  }
}

TEST(ParseAmuleConf, ReadsFoldersExternalConnectionsAndCategories) {
  // Written by amuled 2.3.3 (trimmed): its Temp folder is /tmp/下载/Temp, whose UTF-8 bytes it
  // stores one character each; the category's folder likewise.
  const std::wstring conf =
      L"[eMule]\nAppVersion=2.3.3\nTempDir=/tmp/\u00E4\u00B8\u008B\u00E8\u00BD\u00BD/Temp\n"
      L"IncomingDir=/home/user/.aMule/Incoming\n"
      L"[ExternalConnect]\nUseSrcSeeds=0\nAcceptExternalConnections=1\nECAddress=127.0.0.1\nECPort=4713\n"
      L"ECPassword=0a9ffc99815699167009ee0775326266\nUPnPECEnabled=0\n"
      L"[General]\nCount=3\n"
      L"[Cat#1]\nTitle=Films\nIncoming=/srv/\u00E7\u0094\u00B5\u00E5\u00BD\u00B1\nComment=\nColor=0\nPriority=0\n"
      L"[Cat#2]\nTitle=\nIncoming=/srv/no-title\n"
      L"[Cat#3]\nTitle=Music\nIncoming=/srv/music\n"
      L"[Cat#4]\nTitle=Beyond the count\nIncoming=/srv/beyond\n";
  const AmuleConf parsed = ParseAmuleConf(conf);
  // The characters E4 B8 8B E8 BD BD are taken as six bytes and decoded together, giving the two
  // characters 下载.
  EXPECT_EQ(parsed.tempDir, L"/tmp/下载/Temp");
  EXPECT_EQ(parsed.incomingDir, L"/home/user/.aMule/Incoming");
  EXPECT_TRUE(parsed.acceptExternalConnections);
  // Differs from the default of 4712, so this passes only if the port was really read.
  EXPECT_EQ(parsed.ecPort, 4713);
  EXPECT_EQ(parsed.ecAddress, L"127.0.0.1");
  EXPECT_EQ(parsed.ecPasswordHash, L"0a9ffc99815699167009ee0775326266");
  // Four sections give two categories: Cat#2 has no title and Cat#4 lies past the count of 3. This
  // is an ASSERT because the lines below index the list.
  ASSERT_EQ(parsed.categories.size(), 2u);
  EXPECT_EQ(parsed.categories[0].title, L"Films");
  EXPECT_EQ(parsed.categories[0].incomingDir, L"/srv/电影");
  // A position in the list is not a section number: Cat#3 moves up to index 1.
  EXPECT_EQ(parsed.categories[1].title, L"Music");
  EXPECT_EQ(AmuleTempDirFromConf(conf), L"/tmp/下载/Temp");
}

TEST(ParseAmuleConf, KeepsDefaultsAndReadsValuesAsWxWidgetsWritesThem) {
  // Sets the defaults that the table below falls back to.
  const AmuleConf empty = ParseAmuleConf(L"");
  EXPECT_FALSE(empty.acceptExternalConnections);
  EXPECT_EQ(empty.ecPort, 4712);
  EXPECT_TRUE(empty.tempDir.empty() && empty.ecAddress.empty() && empty.categories.empty());

  // A value that cannot be used leaves the default in place: port 70000 gives 4712, not the 4464
  // that cutting it to 16 bits would give. When a key repeats, the last one counts here, whereas
  // for eMule's preferences the first does. The é of "café" is E9, which opens a three-byte UTF-8
  // sequence that never follows, so the text is kept as it stands.
  const struct {
    const char* what;
    const wchar_t* conf;
    bool accept;
    std::uint16_t port;
    const wchar_t* temp;
  } cases[] = {
      {"off", L"[ExternalConnect]\nAcceptExternalConnections=0\nECPort=4712\n", false, 4712, L""},
      {"not a number", L"[ExternalConnect]\nAcceptExternalConnections=yes\nECPort=port\n", false, 4712, L""},
      {"a port past 65535", L"[ExternalConnect]\nECPort=70000\n", false, 4712, L""},
      {"port 0", L"[ExternalConnect]\nECPort=0\n", false, 4712, L""},
      {"another section's keys", L"[eMule]\nECPort=5000\nAcceptExternalConnections=1\n[WebServer]\nTempDir=/x\n", false,
       4712, L""},
      {"the last one wins", L"[ExternalConnect]\nECPort=5000\nECPort=5001\n", false, 5001, L""},
      {"quoted, with blanks kept", L"[eMule]\nTempDir=\" /srv/t \"\n", false, 4712, L" /srv/t "},
      {"escaped backslashes", L"[eMule]\nTempDir=C:\\\\aMule\\\\Temp\n", false, 4712, L"C:\\aMule\\Temp"},
      {"a path typed in UTF-8 by hand stays", L"[eMule]\nTempDir=/srv/临时\n", false, 4712, L"/srv/临时"},
      {"Latin-1 that is not UTF-8 stays", L"[eMule]\nTempDir=/srv/caf\u00E9\n", false, 4712, L"/srv/caf\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AmuleConf parsed = ParseAmuleConf(c.conf);
    EXPECT_EQ(parsed.acceptExternalConnections, c.accept);
    EXPECT_EQ(parsed.ecPort, c.port);
    EXPECT_EQ(parsed.tempDir, c.temp);
  }

  // Categories: numbered sections past the count or out of range are not read, whatever their order.
  const AmuleConf cats = ParseAmuleConf(
      L"[Cat#2]\nTitle=B\nIncoming=/b\n[Cat#1]\nTitle=A\nIncoming=/a\n[Cat#0]\nTitle=Z\nIncoming=/z\n"
      L"[Cat#x]\nTitle=X\nIncoming=/x\n[General]\nCount=2\n");
  // The count stands in the last section, so categories can be chosen only after the whole text is
  // read. They come out by number, A before B, although Cat#2 is written first; Cat#0 and Cat#x
  // are dropped.
  ASSERT_EQ(cats.categories.size(), 2u);
  EXPECT_EQ(cats.categories[0].title, L"A");
  EXPECT_EQ(cats.categories[1].title, L"B");
  EXPECT_TRUE(ParseAmuleConf(L"[Cat#1]\nTitle=A\nIncoming=/a\n").categories.empty()) << "no count: none";
}

}  // namespace
}  // namespace hx
