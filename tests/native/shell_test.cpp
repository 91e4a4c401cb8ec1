/*
 * Checks the decisions made when the window is first shown and when the program is left, with no
 * window involved. The first-show planner gets the text of the directory box and a callback that
 * reads the settings, and a counter in the callback tells whether and how often it ran. The other
 * tests pass plain values and compare the text or plan returned.
 */
#include "core/shell.h"

#include <gtest/gtest.h>

#include <string>

namespace hx {
namespace {

using Action = FirstShowPlan::Action;

TEST(PlanFirstShow, AConfiguredDirectoryMeansNothingToDoAndNoRead) {
  int reads = 0;
  const FirstShowPlan plan = PlanFirstShow(L"D:\\eMule\\Temp\\", [&] {
    // The count, not the plan alone, shows that text in the box keeps the stored settings from
    // being read.
    ++reads;
    return Settings{L"E:\\other\\", L"45"};
  });
  EXPECT_EQ(plan.action, Action::Nothing);
  EXPECT_FALSE(plan.setShareTime);
  EXPECT_EQ(reads, 0);
}

TEST(PlanFirstShow, AnEmptyDirectoryBoxReadsTheSettings) {
  const struct {
    const char* name;
    Settings stored;
    Action action;
    const wchar_t* directory;
  } cases[] = {
      {"no file: defaults", Settings{}, Action::AskForDirectory, L""},
      {"only shareTime=45", Settings{L"", L"45"}, Action::AskForDirectory, L""},
      {"directory stored", Settings{L"D:\\eMule\\Temp\\", L"30"}, Action::Refresh, L"D:\\eMule\\Temp\\"},
      {"minutes not a number", Settings{L"D:\\下载\\", L"abc"}, Action::Refresh, L"D:\\下载\\"},
      {"action stored", Settings{L"", L"30", PowerAction::Hibernate}, Action::AskForDirectory, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = 0;
    const FirstShowPlan plan = PlanFirstShow(L"", [&] {
      ++reads;
      return c.stored;
    });
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(plan.action, c.action);
    EXPECT_TRUE(plan.setShareTime);
    // The stored minutes are passed on as text without a check: "abc" comes back as "abc" and the
    // action is still Refresh.
    EXPECT_EQ(plan.shareTime, c.stored.shareTime);
    EXPECT_EQ(plan.storedAction, c.stored.action);
    EXPECT_EQ(plan.directory, c.directory);
  }
}

TEST(BrowsedDirectoryText, AlwaysAppendsASeparator) {
  EXPECT_EQ(BrowsedDirectoryText(L"D:\\eMule\\Temp"), L"D:\\eMule\\Temp\\");
  EXPECT_EQ(BrowsedDirectoryText(L"C:\\"), L"C:\\\\");  // a drive root gets a second one
  EXPECT_EQ(BrowsedDirectoryText(L"\\\\server\\share\\下载"), L"\\\\server\\share\\下载\\");
}

TEST(PlanExit, AsksOnlyWhileWatching) {
  EXPECT_EQ(PlanExit(true), ExitPlan::AskThenQuitWithoutSaving);
  EXPECT_EQ(PlanExit(false), ExitPlan::SaveAndQuit);
}

}  // namespace
}  // namespace hx
