// What the program remembers between runs, and where it keeps it. The controller decides when it is
// read and written; settings/ knows the file.
#pragma once

#include <string>

#include <optional>

#include "core/deadline.h"
#include "core/power.h"

namespace hx {

inline constexpr int kDefaultCloseClientSeconds = 60;
inline constexpr int kMaxCloseClientSeconds = 3600;

struct Settings {
  std::wstring downloadDir;        // Downloaddir, default ""
  std::wstring shareTime = L"30";  // shareTime, default "30"
  PowerAction action = PowerAction::PowerOff;  // Action, default (and for any unknown value) poweroff
  // OnDone, default "": a command run once when every watched download is gone. Typed into the file
  // by hand; the program reads it and never writes it.
  std::wstring onDone{};
  // Latest, default "" (none): the time of day by which the action comes, downloads finished or not.
  std::optional<ClockTime> latest{};
  // A Latest that was there but is no time ("24:00", "abc"), as it stands in the file; it reads as
  // none, and the program says so once. Written back as it stands while the user has not set 最晚,
  // so that a slip of the hand in the file is not wiped out by the next 退出.
  std::wstring latestRejected{};
  // CloseClient, default 1: before a power-off or restart the download client is asked to save and
  // end, and waited for at most CloseClientSeconds (default 60, 1 to 3600; anything else reads as 60).
  bool closeClient = true;
  int closeClientSeconds = kDefaultCloseClientSeconds;
  // A CloseClient that is neither 0 nor 1, and a CloseClientSeconds out of range, as they stand in
  // the file: read as above and said once, and written back as they stand (the first until the user
  // sets the check box), as a Latest that is no time is.
  std::wstring closeClientRejected{};
  std::wstring closeClientSecondsRejected{};
  // AllTempDirs, default 1: when the watched folder is one of the client's temporary folders, its
  // others are watched too. A value that is neither 0 nor 1 reads as 1, is said once and is written
  // back as it stands until the user sets the check box, as a CloseClient that is none is.
  bool allTempDirs = true;
  std::wstring allTempDirsRejected{};
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // What is stored; the defaults for whatever is missing. Never creates anything.
  virtual Settings Read() = 0;
  // False when the settings cannot be written (the error names Location()).
  virtual bool Write(const Settings& settings) = 0;
  // The file, as the error that it cannot be written names it.
  virtual std::wstring Location() const = 0;
};

}  // namespace hx
