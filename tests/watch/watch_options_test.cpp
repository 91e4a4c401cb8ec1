// harlomyx-watch's options and configuration file: what wins, and every bad value refused with a
// message that names it (the program then exits with 2 before anything is watched).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/language.h"
#include "core/power_action.h"
#include "core/texts.h"
#include "tests/watch/temp_folder.h"
#include "watch/watch_options.h"

using namespace hx;
using namespace hx::watch;

namespace {

// The fake disk that the parser tests run on, from path to text. A test fills it in and calls
// Parse, which hands FakeRead to ParseWatchCommandLine as the reader, so no real configuration on
// the machine can change a result. The maps outlive a single test: SetUp empties them between
// tests, and a loop over cases clears or overwrites its entry itself, since SetUp does not run
// between cases.
std::map<std::string, std::string> files;
std::map<std::string, ConfigFile> unreadable;  // files there that cannot be read, and why

ConfigFile FakeRead(const std::string& path) {
  // Failures are looked up first, so a path in both maps fails. The stored result goes back whole,
  // which lets a case pick the status and the errno, such as Missing with ENOTDIR.
  if (const auto failed = unreadable.find(path); failed != unreadable.end()) return failed->second;
  const auto found = files.find(path);
  // A path in neither map is a file that is not there. A test that sets nothing up therefore runs
  // without a configuration.
  if (found == files.end()) return {ConfigFile::Status::Missing, {}, ENOENT};
  return {ConfigFile::Status::Read, found->second, 0};
}

// The language is named outright and not taken from the environment, because the tests compare the
// text of messages.
const Words kEnglish = WordsForLanguage(L"en");
const Words kChinese = WordsForLanguage(L"zh");

// The arguments are the options alone, without a program name: Parse({}) stands for a bare call,
// in which everything comes from the file at kDefaultConfig.
ParseResult Parse(std::vector<std::string> args, const Words& words = kEnglish) {
  return ParseWatchCommandLine(args, FakeRead, words);
}

class WatchOptionsTest : public ::testing::Test {
 protected:
  // Without this, a file left by one test would be the default configuration of the next: a
  // leftover Share=lots would make an unrelated Parse({}) fail.
  void SetUp() override {
    files.clear();
    unreadable.clear();
  }
};

TEST_F(WatchOptionsTest, OptionsOverrideTheConfigurationFile) {
  // The text mixes what the parser has to put up with: a comment line, a section header, blanks
  // around the = of Dir, and a \r\n ending after Share=15. The checks below expect none of that in
  // the values, so Share is 15 and Dir has no leading blank.
  files[kDefaultConfig] =
      "# the service's settings\n[watch]\nDir = /srv/amule/Temp\nShare=15\r\nAction=sleep\nWarning=60\n"
      "OnDone=curl -d \"all done\" 'https://ntfy.example/x y'\nStopClient=amule-daemon.service\nTask=001.part\n";
  const ParseResult fromFile = Parse({});
  ASSERT_TRUE(fromFile.options) << fromFile.error;
  EXPECT_EQ(fromFile.options->dirs, std::vector<std::string>{"/srv/amule/Temp"});
  EXPECT_EQ(fromFile.options->shareMinutes, 15);
  EXPECT_EQ(fromFile.options->action, PowerAction::Sleep);
  EXPECT_EQ(fromFile.options->warningSeconds, 60);
  // The command is split into arguments as a shell would: both kinds of quotes keep their blanks
  // together and are themselves dropped, which makes four words of the line.
  EXPECT_EQ(fromFile.options->onDone, (std::vector<std::string>{"curl", "-d", "all done", "https://ntfy.example/x y"}));
  EXPECT_EQ(fromFile.options->stopClient, "amule-daemon.service");
  EXPECT_EQ(fromFile.options->tasks, std::vector<std::string>{"001.part"});

  // Both ways of giving a value are used, --share=0 and --action poweroff. --on-done has to stand
  // last, because whatever follows it becomes part of the command.
  const ParseResult overridden = Parse({"--amule-home", "/home/amule", "--share=0", "--action", "poweroff", "--all",
                                        "--dry-run", "--on-done", "notify-send", "--done"});
  ASSERT_TRUE(overridden.options) << overridden.error;
  EXPECT_TRUE(overridden.options->dirs.empty());  // --amule-home replaces the file's Dir
  EXPECT_EQ(overridden.options->amuleHome, "/home/amule");
  // 0 is a value that was given, not a sign of none: it has to replace the file's 15.
  EXPECT_EQ(overridden.options->shareMinutes, 0);
  EXPECT_EQ(overridden.options->action, PowerAction::PowerOff);
  EXPECT_TRUE(overridden.options->tasks.empty());  // --all replaces the file's Task
  EXPECT_TRUE(overridden.options->dryRun);
  // --on-done takes the rest of the line, options included.
  EXPECT_EQ(overridden.options->onDone, (std::vector<std::string>{"notify-send", "--done"}));
  EXPECT_EQ(overridden.options->warningSeconds, 60);  // not given: the file's
}

// One folder key in the file and the other option on the command line: the command line's folders
// win, as any option wins over its key. Each --dir and each Dir= line adds a folder.
TEST_F(WatchOptionsTest, TheCommandLinesFoldersReplaceTheFiles) {
  using Dirs = std::vector<std::string>;
  // The arguments and the file's text, then the dirs and amuleHome expected from the two together.
  struct Case {
    std::vector<std::string> args;
    std::string config;
    Dirs dirs;
    std::string amuleHome;
  };
  const Case cases[] = {
      {{}, "Dir=/srv/amule/Temp\n", {"/srv/amule/Temp"}, ""},
      {{}, "AmuleHome=/home/amule\n", {}, "/home/amule"},
      {{"--dir", "/mnt/Temp"}, "AmuleHome=/home/amule\n", {"/mnt/Temp"}, ""},
      {{"--amule-home", "/home/other"}, "Dir=/srv/amule/Temp\n", {}, "/home/other"},
      {{"--dir", "/mnt/Temp"}, "Dir=/srv/amule/Temp\n", {"/mnt/Temp"}, ""},
      {{}, "Dir=/srv/amule/Temp\nDir=/mnt/usb/Temp\n", {"/srv/amule/Temp", "/mnt/usb/Temp"}, ""},
      {{"--dir", "/a", "--dir=/b"}, "Dir=/srv/amule/Temp\nDir=/mnt/usb/Temp\n", {"/a", "/b"}, ""},
      {{"--amule-home", "/home/other"}, "Dir=/a\nDir=/b\n", {}, "/home/other"},
  };
  for (const Case& c : cases) {
    // The entry is overwritten in every round, so nothing of the previous case's file remains.
    files[kDefaultConfig] = c.config;
    const ParseResult parsed = Parse(c.args);
    ASSERT_TRUE(parsed.options) << c.config << parsed.error;
    EXPECT_EQ(parsed.options->dirs, c.dirs) << c.config;
    // Checked next to dirs to catch a remainder of the side that lost: with --dir /mnt/Temp over
    // AmuleHome=/home/amule, amuleHome has to be empty, not merely outranked.
    EXPECT_EQ(parsed.options->amuleHome, c.amuleHome) << c.config;
  }
}

// The template installed as /etc/harlomyx/watch.conf parses, and sets nothing until it is edited.
TEST_F(WatchOptionsTest, TheShippedTemplateSetsNothing) {
  std::ifstream in(HX_WATCH_CONF_TEMPLATE);
  // An unopened stream would yield an empty text, which sets nothing either, and the test would
  // pass without having seen the template.
  ASSERT_TRUE(in) << HX_WATCH_CONF_TEMPLATE;
  files[kDefaultConfig] = std::string(std::istreambuf_iterator<char>(in), {});
  const ParseResult parsed = Parse({});
  ASSERT_TRUE(parsed.options) << parsed.error;
  // Compared with default options as a whole, so a key left active in the template shows up here
  // if its value differs from the default.
  EXPECT_EQ(*parsed.options, WatchOptions{});
}

// 最晚: the file's time, the option's over it, and an empty key in the file for none.
TEST_F(WatchOptionsTest, TheLatestTimeComesFromTheFileOrTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string config;
    std::optional<ClockTime> latest;
  };
  // An hour of one digit is accepted, 7:30 giving {7, 30}. Midnight is a time like any other:
  // --latest=00:00 over the file's 07:30 has to give {0, 0} and not be mistaken for no time.
  const Case cases[] = {
      {{}, "", std::nullopt},
      {{}, "Latest=7:30\n", ClockTime{7, 30}},
      {{}, "Latest=\n", std::nullopt},
      {{"--latest", "23:59"}, "", ClockTime{23, 59}},
      {{"--latest=00:00"}, "Latest=07:30\n", ClockTime{0, 0}},
  };
  for (const Case& c : cases) {
    files.clear();
    // An empty config stands for no file at all, which is a different case from a file whose
    // Latest key is empty.
    if (!c.config.empty()) files[kDefaultConfig] = c.config;
    const ParseResult parsed = Parse(c.args);
    ASSERT_TRUE(parsed.options) << c.config << parsed.error;
    EXPECT_EQ(parsed.options->latest, c.latest) << c.config;
  }
}

// A repeated --task adds to the list and does not start it anew: --share ends the first run after
// ubuntu.iso, and 003.part is then appended behind it.
TEST_F(WatchOptionsTest, TasksAreTheWordsUpToTheNextOption) {
  const ParseResult parsed = Parse({"--task", "001.part", "ubuntu.iso", "--share", "5", "--task", "003.part"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->tasks, (std::vector<std::string>{"001.part", "ubuntu.iso", "003.part"}));
  EXPECT_EQ(parsed.options->shareMinutes, 5);
}

TEST_F(WatchOptionsTest, HelpVersionAndCancelNeedNoConfiguration) {
  files[kDefaultConfig] = "Share=lots\n";  // bad, but not read
  // --help decides the mode even after another valid option.
  EXPECT_EQ(Parse({"--dir", "/x", "--help"}).options->mode, WatchOptions::Mode::Help);
  EXPECT_EQ(Parse({"--version"}).options->mode, WatchOptions::Mode::Version);
  EXPECT_EQ(Parse({"--cancel"}).options->mode, WatchOptions::Mode::Cancel);
  // The counter-check: the same file does make a plain call fail, so the calls above got through
  // because they did not read it.
  EXPECT_FALSE(Parse({}).options);
}

TEST_F(WatchOptionsTest, BadValuesAreRefusedWithTheirName) {
  struct Case {
    std::vector<std::string> args;
    std::string config;  // the default file's text; empty: no file
    // A piece of the expected message, searched for within the error. A case may thus leave out
    // the path before it or the range after it.
    std::string message;
  };
  const Case cases[] = {
      {{"--share", "ten"}, "", "--share: 'ten' is not a whole number of minutes"},
      {{"--share", "-1"}, "", "--share: '-1' is not a whole number"},
      {{"--share", "100001"}, "", "--share: '100001'"},
      {{"--share"}, "", "--share needs a value"},
      {{"--dir", "--share", "5"}, "", "--dir needs a value"},
      {{"--warning", "3601"}, "", "--warning: '3601' is not a whole number of seconds"},
      {{"--warning", "2.5"}, "", "--warning: '2.5'"},
      {{"--action", "halt"}, "", "--action: 'halt' is not one of poweroff, reboot, sleep, hibernate"},
      {{"--stop-client", "amule daemon"}, "", "--stop-client: 'amule daemon' is not a systemd unit name"},
      {{"--latest", "24:00"}, "", "--latest: '24:00' is not a time of day (00:00 to 23:59)"},
      {{"--latest", "7"}, "", "--latest: '7' is not a time of day"},
      {{"--latest=０７：３０"}, "", "--latest: '０７：３０' is not a time of day"},
      {{"--latest", ""}, "", "--latest needs a value"},
      {{}, "Latest=07:60\n", "watch.conf:1: Latest: '07:60' is not a time of day"},
      {{"--all", "--task", "001.part"}, "", "--all and --task exclude each other"},
      {{"--dir", "/a", "--amule-home", "/b"}, "", "--dir and --amule-home exclude each other"},
      {{"--dir", "/a", "--dir", "/b", "--amule-home", "/c"}, "", "--dir and --amule-home exclude each other"},
      {{}, "Dir=/a\nAmuleHome=/home/amule\nDir=/b\n", "watch.conf: Dir and AmuleHome exclude each other"},
      {{"--task"}, "", "--task needs a value"},
      {{"--on-done"}, "", "--on-done needs a value"},
      {{"--frobnicate"}, "", "unknown option --frobnicate"},
      {{"--config", "/nowhere.conf"}, "", "cannot read the configuration file /nowhere.conf"},
      {{}, "Share=1\nShareTime=2\n", "/etc/harlomyx/watch.conf:2: unknown key ShareTime"},
      {{}, "\nAction=shutdown\n", "/etc/harlomyx/watch.conf:2: Action: 'shutdown' is not one of"},
      {{}, "DryRun=maybe\n", "watch.conf:1: DryRun: 'maybe' is not true or false"},
      {{}, "OnDone=curl \"unclosed\n", "watch.conf:1: OnDone: 'curl \"unclosed' is not a command line"},
      {{}, "just words\n", "watch.conf:1: not a key=value line: just words"},
      {{}, "All=true\nTask=001.part\n", "watch.conf: --all and --task exclude each other"},
      // Both folder keys: the file says two things; which one it meant is not guessed.
      {{}, "Dir = /srv/amule/Temp\nAmuleHome = /home/amule\n", "watch.conf: Dir and AmuleHome exclude each other"},
      {{"--dir", "/x"}, "amule-home=/home/amule\ndir=/srv/amule/Temp\n", "watch.conf: Dir and AmuleHome exclude"},
      // A bad value in the file is refused even where an option would override it.
      {{"--share", "5"}, "Share=x\n", "Share: 'x'"},
  };
  for (const Case& c : cases) {
    // Cases without a config need the default file to be absent, so the one from the previous case
    // has to go.
    files.clear();
    if (!c.config.empty()) files[kDefaultConfig] = c.config;
    const ParseResult parsed = Parse(c.args);
    // Put together just to tell in a failure which command line was parsed.
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    EXPECT_FALSE(parsed.options) << line;
    EXPECT_NE(parsed.error.find(c.message), std::string::npos) << line << "→ " << parsed.error;
  }
}

// Only a default file that is not there means "no configuration": one that is there and cannot be
// read may hold DryRun=true, and running without it would do the real action instead.
TEST_F(WatchOptionsTest, AConfigurationThatCannotBeReadIsAnError) {
  using Status = ConfigFile::Status;
  struct Case {
    std::vector<std::string> args;
    ConfigFile read;    // what reading the file gives
    std::string error;  // empty: the options, as if there were no file
  };
  // Missing is judged by who named the file: ENOENT at the default path gives plain options, while
  // the same result for a path given with --config is an error. ENOTDIR at the default path counts
  // as missing too.
  const Case cases[] = {
      {{}, {Status::Missing, {}, ENOENT}, ""},
      {{}, {Status::Missing, {}, ENOTDIR}, ""},
      {{}, {Status::Unreadable, {}, EACCES}, "cannot read the configuration file /etc/harlomyx/watch.conf: Permission denied"},
      {{}, {Status::Unreadable, {}, EIO}, "cannot read the configuration file /etc/harlomyx/watch.conf: Input/output error"},
      {{}, {Status::NotAFile, {}, 0}, "the configuration file /etc/harlomyx/watch.conf is not a regular file"},
      {{}, {Status::TooLarge, {}, 0}, "the configuration file /etc/harlomyx/watch.conf is larger than 1048576 bytes"},
      {{"--config", "/srv/watch.conf"}, {Status::Missing, {}, ENOENT}, "cannot read the configuration file /srv/watch.conf"},
      {{"--config", "/srv/watch.conf"}, {Status::Unreadable, {}, EACCES}, "/srv/watch.conf: Permission denied"},
      {{"--config", "/srv/watch.conf"}, {Status::NotAFile, {}, 0}, "/srv/watch.conf is not a regular file"},
      // --cancel reads no configuration: a user who may not read the service's file can still cancel.
      {{"--cancel"}, {Status::Unreadable, {}, EACCES}, ""},
  };
  for (const Case& c : cases) {
    unreadable.clear();
    // Two arguments mean --config and its path, so the failure is planted at that path. Otherwise
    // it goes to the default one, including for --cancel, which has to succeed although that file
    // is unreadable.
    const std::string path = c.args.size() == 2 ? c.args[1] : kDefaultConfig;
    unreadable[path] = c.read;
    const ParseResult parsed = Parse(c.args);
    const std::string what = path + " (status " + std::to_string(static_cast<int>(c.read.status)) + ")";
    if (c.error.empty()) {
      ASSERT_TRUE(parsed.options) << what << ": " << parsed.error;
      // Together with the options being there, this shows the defaults in force, as without a
      // file.
      EXPECT_EQ(parsed.options->dryRun, false) << what;
    } else {
      EXPECT_FALSE(parsed.options) << what;
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << what << " → " << parsed.error;
    }
  }
  unreadable[kDefaultConfig] = {Status::Unreadable, {}, EACCES};
  // Compared in full: the sentence and its colon are Chinese, while the system's own reason stays
  // as it is.
  EXPECT_EQ(Parse({}, kChinese).error, "无法读取配置文件 /etc/harlomyx/watch.conf：Permission denied");
}

// The program's own reader on real files: what is missing, what is refused without being read.
TEST(ReadConfigFile, TakesOnlyARegularFileOfBoundedSize) {
  using Status = ConfigFile::Status;
  // Its destructor removes the folder with everything made below, also when an ASSERT leaves the
  // test early.
  hx::testing::TempFolder temp;
  // With an empty path, the names below would point into the root directory.
  ASSERT_FALSE(temp.path.empty());
  const std::string good = temp.path + "/watch.conf";
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // anything reads it.
  std::ofstream(good) << "Action=sleep\nDryRun=true\n";
  const std::string folder = temp.path + "/folder.conf";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // A FIFO with no writer: a blocking open would wait here for ever.
  const std::string fifo = temp.path + "/fifo.conf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string full = temp.path + "/full.conf", over = temp.path + "/over.conf";
  // The two sizes stand on either side of the limit: exactly kMaxConfigBytes has to be read, one
  // byte more has to be refused.
  for (const auto& [name, size] : {std::pair{full, kMaxConfigBytes}, std::pair{over, kMaxConfigBytes + 1}}) {
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing any data; the file then reads as zero bytes.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
  }
  struct Case {
    std::string path;
    Status status;
    // The errno expected with the status. It is 0 where the file is turned down for what it is,
    // since no system call failed.
    int error;
  };
  // A path that leads through a regular file, good + "/watch.conf", gives ENOTDIR and counts as
  // missing. The devices show that the rule is not simply "regular files": /dev/null reads as an
  // empty configuration, and /dev/zero, which has no end, has to come back as TooLarge instead of
  // being read for ever.
  std::vector<Case> cases = {
      {good, Status::Read, 0},
      {full, Status::Read, 0},
      {temp.path + "/none.conf", Status::Missing, ENOENT},
      {good + "/watch.conf", Status::Missing, ENOTDIR},
      {folder, Status::NotAFile, 0},
      {fifo, Status::NotAFile, 0},
      {over, Status::TooLarge, 0},
      {"/dev/null", Status::Read, 0},  // "--config /dev/null": no configuration
      {"/dev/zero", Status::TooLarge, 0},
  };
  // Root reads a 0000 file all the same.
  const std::string locked = temp.path + "/locked.conf";
  std::ofstream(locked) << "DryRun=true\n";
  // Done after writing, since the file could not be opened for writing by an ordinary user once
  // its mode is 0.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  if (::geteuid() != 0) cases.push_back({locked, Status::Unreadable, EACCES});
  for (const Case& c : cases) {
    const ConfigFile read = ReadConfigFile(c.path);
    EXPECT_EQ(read.status, c.status) << c.path;
    EXPECT_EQ(read.error, c.error) << c.path;
  }
  EXPECT_EQ(ReadConfigFile(good).text, "Action=sleep\nDryRun=true\n");
  // The zero bytes count as text: the content has to arrive at its full length and not end at the
  // first of them.
  EXPECT_EQ(ReadConfigFile(full).text.size(), kMaxConfigBytes);
}

TEST_F(WatchOptionsTest, MessagesAreChineseForChineseLocales) {
  // The three variables as getenv would give them, nullptr for one that is not set, and the text
  // expected. An empty one is passed over like an unset one: in the first case LC_MESSAGES is ""
  // and LANG decides. The wording also tells the scripts apart: zh_TW, zh_HK and zh_MO get the
  // traditional characters, zh_CN, zh_SG and plain zh the simplified ones.
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* said;
  } cases[] = {
      {nullptr, "", "zh_CN.UTF-8", "已取消监控"},
      {"C.UTF-8", nullptr, "zh_CN.UTF-8", "the watcher was cancelled"},  // LC_ALL wins
      {nullptr, "zh_TW", "en_US", "已取消監控"},  // LC_MESSAGES before LANG
      {nullptr, nullptr, "zh_TW.UTF-8", "已取消監控"},
      {nullptr, nullptr, "zh_HK.UTF-8", "已取消監控"},
      {nullptr, nullptr, "zh_MO.UTF-8", "已取消監控"},
      {"zh_CN.UTF-8", nullptr, "zh_TW.UTF-8", "已取消监控"},
      {nullptr, nullptr, "C.UTF-8", "the watcher was cancelled"},
      {nullptr, nullptr, "zh_SG.GB18030", "已取消监控"},
      {nullptr, nullptr, "zh", "已取消监控"},
      {nullptr, nullptr, "C", "the watcher was cancelled"},
      {nullptr, nullptr, "POSIX", "the watcher was cancelled"},
      {nullptr, nullptr, "de_DE.UTF-8@euro", "the watcher was cancelled"},
      {nullptr, nullptr, nullptr, "the watcher was cancelled"},
  };
  for (const auto& c : cases) {
    // A std::string must not be built from a null pointer, so an unset variable is shown as "-".
    const std::string locale = std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " " +
                               (c.lang ? c.lang : "-");
    EXPECT_EQ(Say(LanguageFromEnvironment(c.lcAll, c.lcMessages, c.lang), text::watch::kCancelSent), c.said) << locale;
  }
  // The parser's messages follow the words handed to it, with the option's name left untranslated.
  EXPECT_EQ(Parse({"--share", "x"}, kChinese).error, "--share：“x”不是有效的分钟数（0 到 100000）");
}

// The desktop programs tell their OnDone command the action in the same words.
TEST(WatchActionWords, AreTheDesktopProgramsWords) {
  for (const PowerAction action : kPowerActions) {
    const std::wstring desktop = ActionSettingValue(action);
    // The wide text is narrowed character by character, which preserves it as long as the words
    // are plain ASCII.
    EXPECT_EQ(ActionWord(action), std::string(desktop.begin(), desktop.end()));
  }
}

}  // namespace
