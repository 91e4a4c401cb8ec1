// Decisions of the application shell: first showing, Browse, Exit and the close query.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/deadline.h"
#include "core/power.h"
#include "core/settings_store.h"

namespace hx {

// The main window's first showing: acts only while the directory box is empty.
struct FirstShowPlan {
  enum class Action { Nothing, Refresh, AskForDirectory } action = Action::Nothing;
  bool setShareTime = false;   // put shareTime into the minutes box, and Action into the choice
  std::wstring shareTime;
  PowerAction storedAction = PowerAction::PowerOff;
  std::wstring directory;      // for Refresh: put into the directory box first
  std::optional<ClockTime> latest;  // with setShareTime: Latest into the 最晚 control
  std::wstring latestRejected;      // a Latest that is no time, to be told once
  bool closeClient = true;          // with setShareTime: CloseClient into its check box
  int closeClientSeconds = kDefaultCloseClientSeconds;
  std::wstring closeClientRejected;         // a CloseClient neither 0 nor 1, to be told once
  std::wstring closeClientSecondsRejected;  // a CloseClientSeconds out of range, to be told once
  bool allTempDirs = true;                  // with setShareTime: AllTempDirs into its check box
  std::wstring allTempDirsRejected;         // an AllTempDirs neither 0 nor 1, to be told once
};
// readSettings is called only when the directory box is empty.
FirstShowPlan PlanFirstShow(std::wstring_view directoryText, const std::function<Settings()>& readSettings);

// Browse: the chosen folder followed by "\" (a drive root such as C:\ gets a second "\").
std::wstring BrowsedDirectoryText(std::wstring_view chosenFolder);

// Exit (button or tray menu) and the close query.
enum class ExitPlan {
  SaveAndQuit,              // idle or sharing: write setting.ini, remove the tray icon, end
  AskThenQuitWithoutSaving, // watching: ask once; Yes ends without saving, No changes nothing
};
ExitPlan PlanExit(bool watching) noexcept;

}  // namespace hx
