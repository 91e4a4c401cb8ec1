// The settings' OnDone command line, split into words without a shell, and the words put back
// together as a Windows command line.
#include "core/command_runner.h"

#include <gtest/gtest.h>

#include "core/utf8.h"

namespace hx {
namespace {

TEST(SplitCommandLine, QuotesAndEscapes) {
  EXPECT_EQ(SplitCommandLine("  a  'b c'  \"d \\\" e\" f\\ g  "),
            (std::optional<std::vector<std::string>>{{"a", "b c", "d \" e", "f g"}}));
  EXPECT_EQ(SplitCommandLine("''"), (std::optional<std::vector<std::string>>{{""}}));
  EXPECT_FALSE(SplitCommandLine("a 'b"));
  EXPECT_FALSE(SplitCommandLine("a\\"));
}

// Each case as the argument would be typed for CommandLineToArgvW to read it back.
// The watcher's --on-done words go through the settings' command line and must come back as given.
TEST(JoinCommandLine, SplitGivesTheWordsBack) {
  const std::vector<std::vector<std::string>> cases = {
      {"sh", "-c", "sleep 300 & echo $!; wait"},
      {"python3", "-c", "open(\"x\", 'a').write(\"\\n\")", "/tmp/a b"},
      {"", "a\\", "\\\"", "tab\there", "new\nline", "'"},
      {"plain"},
      {},
  };
  for (const auto& words : cases) {
    const std::string line = JoinCommandLine(words);
    SCOPED_TRACE(line);
    EXPECT_EQ(SplitCommandLine(line), std::optional<std::vector<std::string>>(words));
  }
  EXPECT_EQ(JoinCommandLine({"curl", "-d", "done"}), "curl -d done");
}

TEST(QuoteWindowsArgument, QuotesOnlyWhatNeedsIt) {
  const struct {
    std::wstring_view argument, quoted;
  } cases[] = {
      {L"plain", L"plain"},
      {L"C:\\dir\\", L"C:\\dir\\"},  // backslashes mean nothing without a quote
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},    // doubled before the closing quote
      {L"x\\\"y", L"\"x\\\\\\\"y\""},                   // a backslash before a quote: three of them, then the quote
      {L"a\\\\b c", L"\"a\\\\b c\""},                  // inside, untouched
      {L"名前 ü", L"\"名前 ü\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.argument), c.quoted) << utf8::Encode(c.argument);
}

TEST(WindowsCommandLine, ProgramThenQuotedArguments) {
  EXPECT_EQ(WindowsCommandLine({L"notify.exe"}), L"notify.exe");
  EXPECT_EQ(WindowsCommandLine({L"C:\\Program Files\\n.exe", L"a b", L"c"}), L"\"C:\\Program Files\\n.exe\" \"a b\" c");
  EXPECT_FALSE(WindowsCommandLine({}));
  EXPECT_FALSE(WindowsCommandLine({L""}));
  EXPECT_FALSE(WindowsCommandLine({L"a\"b.exe", L"x"}));
}

}  // namespace
}  // namespace hx
