/*
 * Checks which system steps PowerOffComputer takes, in what order, and what it returns, using a
 * fake PowerApi that logs each call as text. The platform answer picks the path. On the NT family
 * all five steps run even after one has failed, and the result tells only whether the privilege
 * steps worked. On the other path there is just the version query and the exit request, and the
 * result is the answer to that request.
 */
#include "core/power_off.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hx {
namespace {

using ::testing::ElementsAreArray;

// Answers every step from its settings and records the calls in order.
class FakePowerApi final : public PowerApi {
 public:
  // An empty optional plays a failed version query, which takes the same path as a platform
  // outside the NT family.
  std::optional<std::uint32_t> platform = kVerPlatformWin32Nt;
  bool openOk = true;
  bool lookupOk = true;
  AdjustResult adjust = AdjustResult::Ok;
  bool exitOk = true;
  // Tests compare the complete log, so an extra, missing or reordered call fails. Numeric
  // arguments are part of the entries, in decimal.
  std::vector<std::string> calls;

  std::optional<std::uint32_t> PlatformId() override {
    calls.push_back("version");
    return platform;
  }
  bool OpenProcessToken(std::uint32_t access) override {
    calls.push_back("open " + std::to_string(access));
    return openOk;
  }
  bool LookupPrivilege(const wchar_t* name) override {
    // Any other privilege name is logged as "lookup other", so a wrong name breaks the comparison
    // of the calls.
    calls.push_back(std::wstring(name) == L"SeShutdownPrivilege" ? "lookup SeShutdownPrivilege"
                                                                 : "lookup other");
    return lookupOk;
  }
  AdjustResult EnablePrivilege() override {
    calls.push_back("enable");
    return adjust;
  }
  bool RequestExit(std::uint32_t flags, std::uint32_t reason) override {
    calls.push_back("exit " + std::to_string(flags) + " " + std::to_string(reason));
    return exitOk;
  }
};

TEST(PowerOffComputer, NtFamilyAlwaysRunsEveryStepAndReportsPrivilegeFailures) {
  // One list serves all rows, since a failed step must not shorten the sequence. The numbers are
  // decimal: 40 is 0x28 and 12 is 0xC.
  const std::vector<std::string> ntCalls = {"version", "open 40", "lookup SeShutdownPrivilege", "enable",
                                            "exit 12 0"};
  const struct {
    const char* name;
    bool openOk, lookupOk;
    AdjustResult adjust;
    bool exitOk;
    bool result;
  } cases[] = {
      {"all steps succeed", true, true, AdjustResult::Ok, true, true},
      {"all steps succeed, request refused", true, true, AdjustResult::Ok, false, true},
      {"token open fails", false, true, AdjustResult::Ok, true, false},
      {"lookup fails", true, false, AdjustResult::Ok, true, false},
      {"adjust fails", true, true, AdjustResult::Failed, true, false},
      {"privilege not assigned", true, true, AdjustResult::NotAllAssigned, false, false},
      {"open and lookup fail", false, false, AdjustResult::Ok, true, false},
      {"everything fails", false, false, AdjustResult::Failed, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePowerApi api;
    api.openOk = c.openOk;
    api.lookupOk = c.lookupOk;
    api.adjust = c.adjust;
    api.exitOk = c.exitOk;
    // The answer to the exit request does not count here. The second row is refused and still
    // gives true, while "token open fails" is accepted and gives false.
    EXPECT_EQ(PowerOffComputer(api), c.result);
    EXPECT_THAT(api.calls, ElementsAreArray(ntCalls));  // the power-off request exactly once
  }
}

TEST(PowerOffComputer, OtherFamiliesAskForAForcedShutdownAndReportItsAcceptance) {
  const struct {
    const char* name;
    std::optional<std::uint32_t> platform;
    bool exitOk;
    bool result;
  } cases[] = {
      {"Windows 95 family, accepted", 1u, true, true},
      {"Windows 95 family, refused", 1u, false, false},
      {"Win32s", 0u, true, true},
      {"version query failed, accepted", std::nullopt, true, true},
      {"version query failed, refused", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePowerApi api;
    api.platform = c.platform;
    api.exitOk = c.exitOk;
    EXPECT_EQ(PowerOffComputer(api), c.result);
    // No token or privilege step may appear on this path, and the exit flags are 5 where the NT
    // path has 12.
    EXPECT_THAT(api.calls, ElementsAreArray({"version", "exit 5 0"}));
  }
}

}  // namespace
}  // namespace hx
