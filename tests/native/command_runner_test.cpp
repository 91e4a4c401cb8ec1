// The settings' OnDone command line, split into words without a shell.
#include "core/command_runner.h"

#include <gtest/gtest.h>

namespace hx {
namespace {

TEST(SplitCommandLine, QuotesAndEscapes) {
  EXPECT_EQ(SplitCommandLine("  a  'b c'  \"d \\\" e\" f\\ g  "),
            (std::optional<std::vector<std::string>>{{"a", "b c", "d \" e", "f g"}}));
  EXPECT_EQ(SplitCommandLine("''"), (std::optional<std::vector<std::string>>{{""}}));
  EXPECT_FALSE(SplitCommandLine("a 'b"));
  EXPECT_FALSE(SplitCommandLine("a\\"));
}

}  // namespace
}  // namespace hx
