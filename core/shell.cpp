/*
 * Plans the first showing, Browse and Exit as plain values and leaves carrying them out to the
 * caller. The first showing's settings, rejected values included, travel in the plan.
 */
#include "core/shell.h"

namespace hx {

FirstShowPlan PlanFirstShow(std::wstring_view directoryText,
                            const std::function<Settings()>& readSettings) {
  FirstShowPlan plan;
  if (!directoryText.empty()) return plan;  // already configured: a restore from the tray

  const Settings settings = readSettings();
  // Set whether or not a folder is stored, so the stored choices reach the controls even when the
  // user must still be asked for one.
  plan.setShareTime = true;
  plan.shareTime = settings.shareTime;
  plan.storedAction = settings.action;
  plan.latest = settings.latest;
  plan.latestRejected = settings.latestRejected;
  plan.closeClient = settings.closeClient;
  plan.closeClientSeconds = settings.closeClientSeconds;
  plan.closeClientRejected = settings.closeClientRejected;
  plan.closeClientSecondsRejected = settings.closeClientSecondsRejected;
  plan.allTempDirs = settings.allTempDirs;
  plan.allTempDirsRejected = settings.allTempDirsRejected;
  if (!settings.downloadDir.empty()) {
    plan.action = FirstShowPlan::Action::Refresh;
    plan.directory = settings.downloadDir;
  } else {
    plan.action = FirstShowPlan::Action::AskForDirectory;
  }
  return plan;
}

std::wstring BrowsedDirectoryText(std::wstring_view chosenFolder) {
  std::wstring text(chosenFolder);
  // PartMask appends "*.part" directly, so "D:\Temp" needs its "\" for the search to look inside
  // the folder.
  text += L'\\';
  return text;
}

ExitPlan PlanExit(bool watching) noexcept {
  return watching ? ExitPlan::AskThenQuitWithoutSaving : ExitPlan::SaveAndQuit;
}

}  // namespace hx
