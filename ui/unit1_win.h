// Form1: the main window. Its handlers turn events into calls of the task list, the monitor and the
// shell decisions, and carry the results to the controls, the tray icon and the warning window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <string>

#include "core/file_probe.h"
#include "core/monitor.h"
#include "core/part_met.h"
#include "core/task_list.h"
#include "platform/win_services.h"
#include "settings/settings.h"
#include "ui/form_win.h"
#include "ui/modal_dialogs_win.h"
#include "ui/unit2_win.h"

namespace hx::ui {

class TForm1 final : public Form {
 public:
  struct Services {
    win::Dialogs& dialogs;
    DirectorySearcher& searcher;
    FileProbe& probe;
    ProfileStore& profile;
    std::wstring settingsFile;
    TForm2& warning;
    PartMetSource* partMets = nullptr;  // where rows learn their names, sizes and progress; none: not shown
  };

  explicit TForm1(Services services);
  ~TForm1() override;

  // Shows the window (FormShow follows once it is on the screen).
  void Show();

  const TaskList& Tasks() const noexcept { return tasks_; }
  MonitorState State() const noexcept { return monitor_.State(); }
  // Exit has told the message loop to end.
  bool QuitRequested() const noexcept { return quitRequested_; }

  // Event handlers, as the window's method table names them.
  void FormShow();
  void tmr1Timer();
  void N2Click();
  void N4Click();
  void N3Click();
  void btn1Click();
  void N1Click();
  void Timer1Timer();
  void BitBtn3Click();
  void BitBtn2Click();
  void BitBtn1Click();
  void FormCloseQuery();
  void BitBtn4Click();
  void ShutDown();

 private:
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnTrayOwnerMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnLayoutChanged() override;
  void OnShowWindow(bool shown, LPARAM status);
  void OnCommand(int id, int code);
  LRESULT OnNotify(const NMHDR& header);
  void OnContextMenu(HWND target, int x, int y);
  void OnTrayCallback(UINT event);
  void OnTrayMenu();
  void OnListGetDispInfo(NMLVDISPINFOW& info) const;
  void OnListGetInfoTip(NMLVGETINFOTIPW& tip) const;
  void OnListClick(const NMITEMACTIVATE& click);
  void OnListKeyDown(const NMLVKEYDOWN& key);

  HWND List() const noexcept;
  void SetUpList();
  void FillList();
  void SizeColumns();
  void RedrawList();
  void ToggleRows(const std::vector<std::size_t>& rows, bool checked);
  bool TicksMayChange() const noexcept;
  bool KeepResponsive();
  void ApplyMonitorView();
  void UpdateSystemRequired();
  void ShowNotice(Notice notice);
  void Quit();
  void LoadTrayIcon();

  ModalDialogs dialogs_;
  DirectorySearcher& searcher_;
  FileProbe& probe_;
  ProfileStore& profile_;
  std::wstring settingsFile_;
  TForm2& warning_;
  PartMetSource* partMets_;

  TaskList tasks_;
  Monitor monitor_;
  win::TrayIcon trycn1_;
  HICON trayIcon_ = nullptr;
  bool ownTrayIcon_ = false;
  HWND trayOwner_ = nullptr;
  HMENU pm1_ = nullptr;
  HMENU pm2_ = nullptr;
  bool trayMenuPending_ = false;

  bool busy_ = false;  // a listing runs: no command may see or produce a half-built list
  bool listingAbandoned_ = false;
  ULONGLONG lastPump_ = 0;
  bool quitRequested_ = false;
};

}  // namespace hx::ui
