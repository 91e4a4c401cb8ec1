// harlomyx-watch's command line and configuration file: what to watch, what to do afterwards, and
// the words it speaks. Options override the file's keys; every bad value is found here, before
// anything is watched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/deadline.h"
#include "core/language.h"
#include "core/power.h"

namespace hx::watch {

// The words of the first set of LC_ALL, LC_MESSAGES and LANG, for its language as the windowed
// programs choose theirs (WordsForLanguage): Traditional Chinese for zh_TW, zh_HK and zh_MO,
// Simplified for every other zh_*, the language's own translation where there is one, English for
// every other locale ("C" included) and when none is set.
Words LanguageFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang);
// The pattern (core/texts.h) in the words' language, %1 … %9 filled in; UTF-8.
std::string Say(const Words& words, Text pattern, std::initializer_list<std::wstring_view> values = {});
std::string Say(const Words& words, Text pattern, std::initializer_list<std::string_view> values);

inline constexpr char kDefaultConfig[] = "/etc/harlomyx/watch.conf";
inline constexpr int kMaxShareMinutes = 100000;
inline constexpr int kMaxWarningSeconds = 3600;

struct WatchOptions {
  enum class Mode { Watch, Cancel, Help, Version } mode = Mode::Watch;
  std::string config = kDefaultConfig;
  // The folders watched together (--dir more than once, a Dir= line each), the first named in the
  // log and given to OnDone; none: TempDir from the aMule configuration under amuleHome.
  std::vector<std::string> dirs;
  std::string amuleHome;   // empty: the home of the user the watcher runs as
  std::vector<std::string> tasks;  // empty: every download there at start
  int shareMinutes = 30;
  PowerAction action = PowerAction::PowerOff;
  int warningSeconds = 30;
  bool dryRun = false;
  std::vector<std::string> onDone;  // argv; empty: none
  std::string stopClient;           // a systemd unit to stop before the action; empty: none
  std::optional<ClockTime> latest;  // the action comes by this time of day, downloads done or not
  bool operator==(const WatchOptions&) const = default;
};

struct ParseResult {
  std::optional<WatchOptions> options;
  std::string error;  // when there are no options: what was wrong, for exit code 2
};

// What reading a configuration file gave: its text, or why there is none.
struct ConfigFile {
  enum class Status {
    Read,        // `text` holds the file
    Missing,     // no such file (ENOENT, or a part of the path is not a folder)
    Unreadable,  // open or read failed otherwise: `error` is the errno
    NotAFile,    // a folder, a FIFO, a device…: not read at all
    TooLarge,    // over kMaxConfigBytes
  } status = Status::Read;
  std::string text;
  int error = 0;
};
inline constexpr std::size_t kMaxConfigBytes = 1 << 20;

using ConfigReader = ConfigFile (*)(const std::string& path);
// The reader the program uses: a regular file of at most kMaxConfigBytes; opening never waits (a
// FIFO in its place is refused, not read).
ConfigFile ReadConfigFile(const std::string& path);

// argv[1…] and, unless the mode is Help, Version or Cancel, the configuration file. Only a default
// file that does not exist means "no configuration"; one that exists and cannot be read, and one
// named by --config that cannot be read for any reason, is an error. Dir= and AmuleHome= in the file
// exclude each other as --dir and --amule-home do; either option replaces both keys. Each --dir, and
// each Dir= line, adds a folder; the command line's folders replace the file's.
ParseResult ParseWatchCommandLine(const std::vector<std::string>& args, ConfigReader readConfig, const Words& words);

// The action's word for --action and Action=: poweroff, reboot, sleep, hibernate.
const char* ActionWord(PowerAction action) noexcept;

}  // namespace hx::watch
