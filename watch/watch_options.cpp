/*
 * Turns the watcher's arguments and its configuration file into one WatchOptions, or into a worded
 * error. The loop over the arguments fills one Layer, and ReadConfig fills another from the text
 * that the given reader returns. SetKey checks and stores values for both, so an option and its
 * key in the file accept the same words. Apply then lays the file's Layer over the defaults and
 * the command line's over that; the order of these two calls is what lets options win. Help,
 * version and cancel return before the file is read.
 */
#include "watch/watch_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/command_runner.h"
#include "core/deadline.h"
#include "core/power_action.h"
#include "core/texts.h"
#include "platform/text_linux.h"

namespace hx::watch {
namespace {

// What one source (the file, or the command line) sets; unset keys leave the other's value.
struct Layer {
  std::optional<std::vector<std::string>> dirs;
  std::optional<std::string> amuleHome, stopClient;
  std::optional<bool> all, dryRun;
  std::optional<std::vector<std::string>> tasks, onDone;
  std::optional<int> share, warning;
  std::optional<PowerAction> action;
  std::optional<std::optional<ClockTime>> latest;  // set to none by an empty Latest= in the file
};

// Takes blanks off both ends. Counting '\r' as blank lets a file with CRLF line ends read the same
// as one with LF.
std::string Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The whole text must be a number from 0 to max. from_chars stops at the first character it can't
// use, so "30m" leaves ptr at the 'm' and is refused; a number too big for int comes back through
// ec, and a leading '+' or blank is refused too.
std::optional<int> WholeNumber(std::string_view text, int max) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > max) return std::nullopt;
  return value;
}

// Compares with ActionWord's own output, so reading and printing an action agree. The match is
// exact: "Reboot" is not "reboot". A new action has to be added to this list as well as to
// ActionWord.
std::optional<PowerAction> ActionFromWord(std::string_view word) {
  for (const PowerAction action : {PowerAction::PowerOff, PowerAction::Reboot, PowerAction::Sleep, PowerAction::Hibernate}) {
    if (word == ActionWord(action)) return action;
  }
  // A second spelling on input only: ActionWord gives this action back as "sleep".
  if (word == "suspend") return PowerAction::Sleep;
  return std::nullopt;
}

std::optional<bool> Boolean(std::string_view word) {
  std::string lower(word);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char holds for non-ASCII bytes where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "true" || lower == "yes" || lower == "1" || lower == "on") return true;
  if (lower == "false" || lower == "no" || lower == "0" || lower == "off") return false;
  return std::nullopt;
}

// A unit name systemd would take: letters, digits and ":-_.\@", with a type suffix.
bool UnitName(std::string_view name) {
  // The dot is required, so "amuled.service" passes while plain "amuled" is refused.
  if (name.empty() || name.size() > 255 || name.find('.') == std::string_view::npos || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || std::strchr(":-_.\\@", c); });
}

// Sets one key (the option's name without "--", or the file's key) on the layer; an error message
// when the value is bad. `name` is how the message names the key.
std::string SetKey(Layer& layer, const std::string& key, const std::string& value, const std::string& name, const Words& language) {
  using namespace text::watch;
  const std::initializer_list<std::string_view> what{name, value};
  if (key == "dir") {
    if (value.empty()) return Say(language, kMissingValue, {std::string_view(name)});
    // The list is made only once there is a folder to put in it, so dirs that are set are never
    // empty and Apply can't replace folders with nothing.
    if (!layer.dirs) layer.dirs.emplace();
    layer.dirs->push_back(value);
  } else if (key == "amulehome") {
    if (value.empty()) return Say(language, kMissingValue, {std::string_view(name)});
    layer.amuleHome = value;
  } else if (key == "share") {
    // The assignment comes first and the test asks whether the optional holds a value, not what
    // the value is: "0" is a valid share.
    if (!(layer.share = WholeNumber(value, kMaxShareMinutes))) return Say(language, kBadMinutes, what);
  } else if (key == "warning") {
    if (!(layer.warning = WholeNumber(value, kMaxWarningSeconds))) return Say(language, kBadSeconds, what);
  } else if (key == "action") {
    if (!(layer.action = ActionFromWord(value))) return Say(language, kBadAction, what);
  } else if (key == "all") {
    // As with numbers, the test is for a value being there: "no" stores false and is no error,
    // while "maybe" leaves the optional empty and is refused.
    if (!(layer.all = Boolean(value))) return Say(language, kBadBoolean, what);
  } else if (key == "dryrun") {
    if (!(layer.dryRun = Boolean(value))) return Say(language, kBadBoolean, what);
  } else if (key == "task") {
    // One Task= line can hold several names, split as a command line is, and further lines add to
    // them. The --task option fills the list itself and does not come through here, so its words
    // are not split again.
    auto names = SplitCommandLine(value);
    if (!names) return Say(language, kBadCommand, what);
    if (!layer.tasks) layer.tasks.emplace();
    layer.tasks->insert(layer.tasks->end(), names->begin(), names->end());
  } else if (key == "ondone") {
    // A later OnDone= line replaces an earlier one, unlike Dir= and Task=, which add up.
    if (!(layer.onDone = SplitCommandLine(value))) return Say(language, kBadCommand, what);
  } else if (key == "latest") {
    if (value.empty()) {
      // Sets the outer optional and leaves the inner one empty: the key was given, and it says "no
      // time". A later empty Latest= line thus undoes an earlier one.
      layer.latest.emplace();
    } else if (const std::optional<ClockTime> time = ClockTimeFromText(lnx::FromUtf8(value))) {
      layer.latest = time;
    } else {
      return Say(language, kBadLatestTime, what);
    }
  } else if (key == "stopclient") {
    // Empty is let through and means no unit. Only the file can say so, as the command line
    // refuses an empty value before it calls SetKey.
    if (!value.empty() && !UnitName(value)) return Say(language, kBadUnit, what);
    layer.stopClient = value;
  } else {
    return Say(language, kUnknownKey, {std::string_view("?"), std::string_view(name)});
  }
  return {};
}

// "AmuleHome", "amule-home" and "amule_home" are one key.
std::string NormalKey(std::string_view key) {
  std::string normal;
  for (const char c : key) {
    if (c != '-' && c != '_') normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return normal;
}

// Stops at the first bad line and returns its message, or an empty string when the whole text was
// taken. Messages begin with the path and, for a single line, its number, counted from 1.
std::string ReadConfig(const std::string& path, const std::string& text, Layer& layer, const Words& language) {
  using namespace text::watch;
  std::size_t start = 0;
  for (int number = 1; start <= text.size(); ++number) {
    // Without a further newline, find gives npos and min turns it into the text's size, so a last
    // line needs no newline. For "a\nb" (size 3) the ends are 1 and 3 and start goes 0, 2, 4,
    // which ends the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    const std::string where = path + ":" + std::to_string(number);
    // Section headers are skipped like comments: a key means the same under any section, or under
    // none.
    if (line.empty() || line[0] == '#' || line[0] == ';' || (line.front() == '[' && line.back() == ']')) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return Say(language, kBadLine, {std::string_view(where), std::string_view(line)});
    const std::string key = Trim(std::string_view(line).substr(0, equals));
    // Whatever follows the first '=' is the value. Comments are known only at the start of a line,
    // so "Share=5 # note" is refused as a bad number.
    const std::string value = Trim(std::string_view(line).substr(equals + 1));
    const std::string normal = NormalKey(key);
    // A new key needs an entry here besides its branch in SetKey, or the file's line is refused as
    // unknown.
    static constexpr const char* kKeys[] = {"dir", "amulehome", "all", "task", "share", "action",
                                            "warning", "dryrun", "ondone", "stopclient", "latest"};
    if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return normal == k; })) {
      return Say(language, kUnknownKey, {std::string_view(where), std::string_view(key)});
    }
    if (std::string error = SetKey(layer, normal, value, where + ": " + key, language); !error.empty()) return error;
  }
  // Checked after the last line, so the order of the keys does not matter. All=no beside Task= is
  // no conflict.
  if (layer.all.value_or(false) && layer.tasks) return path + ": " + Say(language, kAllAndTask);
  if (layer.dirs && layer.amuleHome) return path + ": " + Say(language, kDirAndHomeKeys);
  return {};
}

// The command line's folder, by either option, replaces the file's, by either key.
void Apply(const Layer& layer, WatchOptions& options) {
  // Setting one kind of folder clears the other, so a --dir leaves nothing of the file's
  // AmuleHome=. Within one layer the two never meet: both parsers refuse the pair.
  if (layer.dirs) options.dirs = *layer.dirs, options.amuleHome.clear();
  if (layer.amuleHome) options.amuleHome = *layer.amuleHome, options.dirs.clear();
  if (layer.tasks) options.tasks = *layer.tasks;
  // Must follow the tasks line: --all clears names that the file's layer put there. The other way
  // round, a --task replaces the empty list that All=yes in the file left.
  if (layer.all.value_or(false)) options.tasks.clear();
  if (layer.share) options.shareMinutes = *layer.share;
  if (layer.warning) options.warningSeconds = *layer.warning;
  if (layer.action) options.action = *layer.action;
  if (layer.dryRun) options.dryRun = *layer.dryRun;
  if (layer.onDone) options.onDone = *layer.onDone;
  if (layer.stopClient) options.stopClient = *layer.stopClient;
  if (layer.latest) options.latest = *layer.latest;
}

}  // namespace

Words LanguageFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
  // An empty variable counts as unset and the search goes on; a set one ends it, so LC_ALL=C wins
  // over any LANG.
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && value[0] != '\0') return WordsForLanguage(lnx::FromUtf8(value));
  }
  return WordsForLanguage(L"");
}

std::string Say(const Words& words, Text pattern, std::initializer_list<std::wstring_view> values) {
  return lnx::ToUtf8(words.Fill(pattern, values));
}

std::string Say(const Words& words, Text pattern, std::initializer_list<std::string_view> values) {
  std::vector<std::wstring> wide;
  for (const std::string_view value : values) wide.push_back(lnx::FromUtf8(value));
  // The views are taken only when wide is complete. Taken while it grows, they could point into
  // strings that a reallocation has moved.
  std::vector<std::wstring_view> views(wide.begin(), wide.end());
  // An initializer_list can't be built with a length known only at run time, hence one case for
  // each count. The last case serves four values.
  switch (views.size()) {
    case 0: return Say(words, pattern, std::initializer_list<std::wstring_view>{});
    case 1: return Say(words, pattern, {views[0]});
    case 2: return Say(words, pattern, {views[0], views[1]});
    case 3: return Say(words, pattern, {views[0], views[1], views[2]});
    default: return Say(words, pattern, {views[0], views[1], views[2], views[3]});
  }
}

ConfigFile ReadConfigFile(const std::string& path) {
  using Status = ConfigFile::Status;
  // O_NONBLOCK: a FIFO put where the file should be does not hold the open until a writer comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // Kept at once, before another call can change errno.
    const int error = errno;
    return {error == ENOENT || error == ENOTDIR ? Status::Missing : Status::Unreadable, {}, error};
  }
  ConfigFile result;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result = {Status::Unreadable, {}, errno};
  } else if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) {
    // A device is read as it answers without waiting: /dev/null is an empty file ("--config
    // /dev/null", no configuration), /dev/zero too large, a terminal unreadable.
    result.status = Status::NotAFile;
  } else if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > kMaxConfigBytes) {
    // Refused from its size alone, without reading any of it. A file of exactly kMaxConfigBytes is
    // still taken.
    result.status = Status::TooLarge;
  } else {
    // The cap holds while reading too: the file may have grown since fstat.
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      // A signal came before any data: the read is simply repeated.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        // Replaces the whole result, so text read before the failure is dropped and no caller sees
        // half a file.
        result = {Status::Unreadable, {}, errno};
        break;
      }
      if (got == 0) break;
      result.text.append(buffer, static_cast<std::size_t>(got));
      // Tested after each piece, so the text never outgrows the cap by more than one buffer.
      if (result.text.size() > kMaxConfigBytes) {
        result = {Status::TooLarge, {}, 0};
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

const char* ActionWord(PowerAction action) noexcept {
  switch (action) {
    case PowerAction::PowerOff: return "poweroff";
    case PowerAction::Reboot: return "reboot";
    case PowerAction::Sleep: return "sleep";
    case PowerAction::Hibernate: return "hibernate";
  }
  // Reached only by a value outside the enumerators. An action added without its case above would
  // be named "poweroff" here.
  return "poweroff";
}

ParseResult ParseWatchCommandLine(const std::vector<std::string>& args, ConfigReader readConfig, const Words& language) {
  using namespace text::watch;
  WatchOptions options;
  Layer line;
  bool configGiven = false;
  bool sawAll = false;
  const auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    // Splits at the first '=' only: "--dir=/a=b" gives the folder "/a=b".
    if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = arg.substr(equals + 1);
      arg.resize(equals);
    }
    // Moves i on when it takes the next argument, so it must be called just once for an option. A
    // value that itself begins with "--" has to be given inline, as in "--dir=--odd".
    const auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      // "--dir --share 5" lacks the folder: the next option is not taken for it.
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) return args[++i];
      return std::nullopt;
    };
    if (arg == "--help" || arg == "-h") {
      options.mode = WatchOptions::Mode::Help;
      // Returns at once: arguments after it are not looked at, though a bad one before it has
      // already failed.
      return {options, {}};
    }
    if (arg == "--version") {
      options.mode = WatchOptions::Mode::Version;
      return {options, {}};
    }
    if (arg == "--cancel") {
      options.mode = WatchOptions::Mode::Cancel;
    } else if (arg == "--all") {
      sawAll = true;
      line.all = true;
    } else if (arg == "--dry-run") {
      line.dryRun = true;
    } else if (arg == "--task") {
      // Every following word up to the next option is a name.
      if (!line.tasks) line.tasks.emplace();
      if (inlineValue) line.tasks->push_back(*inlineValue);
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) line.tasks->push_back(args[++i]);
      if (line.tasks->empty()) return fail(Say(language, kMissingValue, {std::string_view(arg)}));
    } else if (arg == "--on-done") {
      // The rest of the command line is the command.
      std::vector<std::string> command;
      if (inlineValue) command.push_back(*inlineValue);
      // Later words go to the command even when they look like our own options, so --on-done has
      // to come last.
      command.insert(command.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      if (command.empty() || command.front().empty()) return fail(Say(language, kMissingValue, {std::string_view(arg)}));
      line.onDone = std::move(command);
      break;
    } else if (arg == "--config" || arg == "--dir" || arg == "--amule-home" || arg == "--share" || arg == "--action" ||
               arg == "--warning" || arg == "--stop-client" || arg == "--latest") {
      const std::optional<std::string> given = value();
      if (!given || given->empty()) return fail(Say(language, kMissingValue, {std::string_view(arg)}));
      if (arg == "--config") {
        options.config = *given;
        // Tells a path that was asked for from the default one. Naming the default path explicitly
        // also makes a missing file an error.
        configGiven = true;
        continue;
      }
      // Looks only at what came earlier on the line; with the mirrored test below, the pair is
      // refused in either order.
      if (arg == "--dir" && line.amuleHome) return fail(Say(language, kDirAndHome));
      if (arg == "--amule-home" && line.dirs) return fail(Say(language, kDirAndHome));
      if (std::string error = SetKey(line, NormalKey(arg.substr(2)), *given, arg, language); !error.empty()) return fail(error);
    } else {
      return fail(Say(language, kUnknownOption, {std::string_view(arg)}));
    }
  }
  // Waits for the end of the loop, as --all and --task may come in either order.
  if (sawAll && line.tasks) return fail(Say(language, kAllAndTask));
  if (options.mode == WatchOptions::Mode::Cancel) return {options, {}};

  const ConfigFile config = readConfig(options.config);
  const std::string_view path = options.config;
  switch (config.status) {
    case ConfigFile::Status::Read: {
      Layer file;
      // The file gets a layer of its own, applied only once it has been read without error.
      if (std::string error = ReadConfig(options.config, config.text, file, language); !error.empty()) return fail(error);
      Apply(file, options);
      break;
    }
    case ConfigFile::Status::Missing:
      if (configGiven) return fail(Say(language, kConfigUnreadable, {path}));
      break;
    case ConfigFile::Status::Unreadable:
      return fail(Say(language, kConfigReadFailed, {path, std::string_view(std::strerror(config.error))}));
    case ConfigFile::Status::NotAFile:
      return fail(Say(language, kConfigNotAFile, {path}));
    case ConfigFile::Status::TooLarge:
      // The string made by to_string lives until the end of this statement, long enough for Say to
      // copy it through the view.
      return fail(Say(language, kConfigTooLarge, {path, std::string_view(std::to_string(kMaxConfigBytes))}));
  }
  Apply(line, options);
  return {options, {}};
}

}  // namespace hx::watch
