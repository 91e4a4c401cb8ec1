// harlomyx-watch's command line and configuration file: what to watch, what to do afterwards, and
// the words it speaks. Options override the file's keys; every bad value is found here, before
// anything is watched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/power.h"
#include "core/texts.h"

namespace hx::watch {

enum class Language { English, Chinese };

// English unless the first set of LC_ALL, LC_MESSAGES and LANG names a zh_* locale.
Language LanguageFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang);
// The text of the pair in the language, %1 … %9 filled in; UTF-8.
std::string Say(Language language, const text::watch::Pair& pair, std::initializer_list<std::wstring_view> values = {});
std::string Say(Language language, const text::watch::Pair& pair, std::initializer_list<std::string_view> values);

inline constexpr char kDefaultConfig[] = "/etc/harlomyx/watch.conf";
inline constexpr int kMaxShareMinutes = 100000;
inline constexpr int kMaxWarningSeconds = 3600;

struct WatchOptions {
  enum class Mode { Watch, Cancel, Help, Version } mode = Mode::Watch;
  std::string config = kDefaultConfig;
  std::string dir;         // empty: TempDir from the aMule configuration under amuleHome
  std::string amuleHome;   // empty: the home of the user the watcher runs as
  std::vector<std::string> tasks;  // empty: every download there at start
  int shareMinutes = 30;
  PowerAction action = PowerAction::PowerOff;
  int warningSeconds = 30;
  bool dryRun = false;
  std::vector<std::string> onDone;  // argv; empty: none
  std::string stopClient;           // a systemd unit to stop before the action; empty: none
  bool operator==(const WatchOptions&) const = default;
};

struct ParseResult {
  std::optional<WatchOptions> options;
  std::string error;  // when there are no options: what was wrong, for exit code 2
};

// Reads a configuration file's text; nullopt when it cannot be read.
using ConfigReader = std::optional<std::string> (*)(const std::string& path);

// argv[1…] and, unless the mode is Help, Version or Cancel, the configuration file: the default one
// may be missing, one named by --config must be readable.
ParseResult ParseWatchCommandLine(const std::vector<std::string>& args, ConfigReader readConfig, Language language);

// The action's word for --action and Action=: poweroff, reboot, sleep, hibernate.
const char* ActionWord(PowerAction action) noexcept;

}  // namespace hx::watch
