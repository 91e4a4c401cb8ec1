// The choice of language, and the English words: those of the Linux program's translation, for every
// text the Windows windows show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/language.h"
#include "core/monitor.h"
#include "core/power_action.h"
#include "core/texts.h"
#include "core/wording.h"

using namespace hx;

namespace {

// Only the program's own Simplified Chinese has an empty table, as its texts are shown just as
// they stand in the source. For zh-TW this is false, though that is Chinese too, because it has a
// table.
bool SpeaksChinese(const Words& words) { return words.Table().empty(); }

bool HasChinese(std::wstring_view text) {
  for (const wchar_t c : text) {
    // The first range runs from the CJK punctuation through the ideographs, the second holds the
    // full-width forms, so a stray ， or ： is caught as well. Curly quotes and the ellipsis lie
    // outside both, which lets English such as “Refresh tasks” pass.
    if ((c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
  }
  return false;
}

// Each tag gets its language's line: Windows names the user's interface language ("zh-TW"), the
// watcher's and the Linux program's locales are POSIX ones ("zh_TW.UTF-8").
TEST(Language, ChosenFromTheUsersInterfaceLanguage) {
  // The cases pin what wins over what: a script beats the region (zh-Hans-HK is zh_CN), a region
  // counts only after zh (pt-TW is en), and the language has to be zh exactly (zha-CN is en).
  // Letter case decides nothing, nor does a suffix such as .Big5 or @stroke.
  const struct {
    const wchar_t* tag;
    const wchar_t* language;
  } cases[] = {
      // As Windows names them.
      {L"zh-TW", L"zh_TW"}, {L"zh-HK", L"zh_TW"}, {L"zh-MO", L"zh_TW"}, {L"zh-CN", L"zh_CN"},
      {L"zh-SG", L"zh_CN"}, {L"en-US", L"en"},    {L"ja-JP", L"en"},
      // POSIX locales, as the watcher's environment and the Linux program's locale name them.
      {L"zh_TW.UTF-8", L"zh_TW"}, {L"zh_HK.UTF-8", L"zh_TW"}, {L"zh_MO.UTF-8", L"zh_TW"},
      {L"zh_CN.UTF-8", L"zh_CN"}, {L"C.UTF-8", L"en"}, {L"zh_TW.Big5", L"zh_TW"}, {L"zh.GB18030", L"zh_CN"},
      {L"zh@stroke", L"zh_CN"},   {L"en_US.UTF-8", L"en"}, {L"POSIX", L"en"},
      // Scripts, case, and what is no Chinese.
      {L"zh-Hant-TW", L"zh_TW"}, {L"zh-Hant", L"zh_TW"}, {L"zh-Hans-HK", L"zh_CN"}, {L"zh-Hans-CN", L"zh_CN"},
      {L"zh", L"zh_CN"},         {L"ZH_cn", L"zh_CN"},   {L"ZH-tw", L"zh_TW"},      {L"en-GB", L"en"},
      {L"es-ES", L"en"},         {L"de-DE", L"en"},      {L"pt-TW", L"en"},         {L"zha-CN", L"en"},
      {L"tw", L"en"},            {L"", L"en"},           {L"-", L"en"},
  };
  for (const auto& c : cases) {
    const Language& language = LanguageFor(c.tag);
    EXPECT_STREQ(language.name, c.language) << testing::PrintToString(std::wstring(c.tag));
    // Compares addresses, not contents: both ways of asking must lead to the very same table, not
    // to two that happen to agree.
    EXPECT_EQ(WordsForLanguage(c.tag).Table().data(), language.words.Table().data());
  }
  EXPECT_STREQ(WordsForLanguage(L"en")(text::kStartWatching), L"Start watching");
  EXPECT_STREQ(WordsForLanguage(L"zh-TW")(text::kStartWatching), L"開始監控");
  // Without a table the source text itself comes back, so the constant is its own expected value.
  EXPECT_STREQ(WordsForLanguage(L"zh-CN")(text::kStartWatching), text::kStartWatching);
  EXPECT_TRUE(SpeaksChinese(WordsForLanguage(L"zh-SG")));
}

// The .ts as lrelease reads it: every finished message, entities decoded, by its source and
// disambiguation (empty for none).
std::map<std::pair<std::wstring, std::wstring>, std::wstring> ReadTs(const std::string& path) {
  // A file that cannot be opened gives an empty string and so an empty map, with no failure
  // reported here; the caller has to check for that. Binary mode keeps the bytes as they are on
  // disk.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string ts = content.str();
  const auto decode = [](std::string text) {
    // The ampersand's entity comes last so that escaped text is decoded just once: &amp;lt; ends
    // as &lt;. Were it decoded first, the pass for &lt; would go on to make it a bare <.
    for (const auto& [entity, character] : std::initializer_list<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
      // Searching on from at + 1 steps over the character just put in, so &amp;amp; becomes &amp;
      // and is not decoded a second time.
      for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
        text.replace(at, entity.size(), character);
      }
    }
    // UTF-8 to UTF-32 wchar_t (the native build's).
    std::wstring wide;
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = static_cast<unsigned char>(text[i]);
      const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      // The lead byte keeps its low bits and each byte after it adds six. For 关, the bytes E5 85
      // B3, the length is 3 and the mask 0x0F, so code goes from 5 to 0x145 and then to 0x5173.
      // This relies on the text being valid UTF-8.
      char32_t code = length == 1 ? byte : byte & (0xFF >> (length + 1));
      for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      wide += static_cast<wchar_t>(code);
      i += length;
    }
    return wide;
  };
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> messages;
  for (std::size_t at = ts.find("<message>"); at != std::string::npos; at = ts.find("<message>", at + 1)) {
    const std::size_t source = ts.find("<source>", at) + 8;
    // The closing bracket is searched for separately because the opening tag may carry attributes.
    // The position is then that of the translation's first character.
    const std::size_t translation = ts.find('>', ts.find("<translation", source)) + 1;
    const std::string opening = ts.substr(ts.find("<translation", source), translation - ts.find("<translation", source));
    // In Qt's format the type attribute marks a message as unfinished, vanished or obsolete; a
    // finished one has none.
    if (opening.find("type=") != std::string::npos) continue;
    std::string comment;
    // A comment belongs to this message only if it stands before its translation. If this message
    // has none, find gives either a later message's comment or npos, both beyond translation, and
    // the disambiguation stays empty.
    if (const std::size_t at = ts.find("<comment>", source); at < translation) {
      comment = ts.substr(at + 9, ts.find("</comment>", at) - at - 9);
    }
    const std::pair key{decode(ts.substr(source, ts.find("</source>", source) - source)), decode(comment)};
    // The same source may occur twice when the comments differ, hence the pair as key. A repeated
    // pair is reported because the assignment that follows would silently keep only the later
    // translation.
    EXPECT_FALSE(messages.contains(key)) << "twice in the .ts: " << testing::PrintToString(key.first);
    messages[key] = decode(ts.substr(translation, ts.find("</translation>", translation) - translation));
  }
  return messages;
}

// Every .ts of the Linux program is one language's table, message for message, and every language
// but the program's own words has its .ts.
TEST(Language, EveryLanguagesWordsAreItsLinuxTranslation) {
  std::set<std::wstring> files;
  for (const auto& entry : std::filesystem::directory_iterator(HX_SOURCE_DIR "/ui_qt/translations")) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() != ".ts" || !stem.starts_with("harlomyx_")) continue;
    // Cuts off the nine characters of the prefix, so harlomyx_zh_TW.ts gives zh_TW, the form
    // Language::name has. Widening byte by byte is enough for such ASCII names.
    const std::wstring name(stem.begin() + 9, stem.end());
    files.insert(name);
    const auto language = std::find_if(Languages().begin(), Languages().end(),
                                       [&](const Language& l) { return name == l.name; });
    // Reported without ending the test, so the remaining files are still compared.
    if (language == Languages().end()) {
      ADD_FAILURE() << entry.path() << " has no line in the languages' table";
      continue;
    }
    const std::map<std::pair<std::wstring, std::wstring>, std::wstring> ts = ReadTs(entry.path().string());
    ASSERT_FALSE(ts.empty()) << entry.path();
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> table;
    for (const Translation& t : language->words.Table()) {
      // A null disambiguation becomes an empty string, as ReadTs gives for a message without a
      // comment; otherwise the keys of the two maps could not match.
      table[{t.source, t.disambiguation ? t.disambiguation : L""}] = t.translation;
    }
    // Whole maps are compared, so a message missing on either side fails just as a differing
    // translation does.
    EXPECT_EQ(table, ts) << entry.path();
  }
  for (const Language& language : Languages()) {
    // Works in both directions: a language with a table must have had its file in the directory,
    // and the one with an empty table must have none.
    EXPECT_EQ(files.contains(language.name), !language.words.Table().empty())
        << testing::PrintToString(std::wstring(language.name));
  }
  // The ones most easily garbled: several lines, a quotation, a path with backslashes.
  const Words english = WordsForLanguage(L"en");
  EXPECT_NE(std::wstring(english(text::kMissingAtStart)).find(L":\n%1\nClick “Refresh tasks” first"), std::wstring::npos);
  EXPECT_NE(std::wstring(english(text::kFirstUse)).find(L"C:\\Program Files\\eMule\\Temp"), std::wstring::npos);
  const Words traditional = WordsForLanguage(L"zh-TW");
  EXPECT_NE(std::wstring(traditional(text::kMissingAtStart)).find(L"：\n%1\n請先按「重新整理任務」"), std::wstring::npos);
  EXPECT_NE(std::wstring(traditional(text::kFirstUse)).find(L"C:\\Program Files\\easyMule\\incoming"), std::wstring::npos);
}

// Every text the programs show: the windows', the watcher's (its log, terminal and --help) and each
// action's.
std::vector<Text> ProgramTexts() {
  // Kept by hand: a text that is not added here escapes the check that every language translates
  // it. Texts that belong to a power action need no line, as the loop at the end collects them for
  // each action.
  std::vector<Text> texts = {
      text::kAppTitle,     text::kBalloonTitle,   text::kMainCaption,      text::kDirPrompt,
      text::kBrowse,       text::kTasksPrompt,    text::kColumnTask,       text::kColumnFile,
      text::kColumnName,   text::kColumnSize,     text::kColumnProgress,   text::kShareBefore,
      text::kRefresh,      text::kStartWatching,  text::kStopWatching,     text::kHide,
      text::kExit,         text::kContact,        text::kTickAll,          text::kUntickAll,
      text::kTrayShow,     text::kTrayExit,       text::kFirstUse,         text::kFirstUseLinux,
      text::kNoTasks,
      text::kNothingTicked, text::kMissingAtStart, text::kChooseFolderTitle, text::kHiddenBalloon,
      text::kExitQuestion, text::kExitQuestionCaption, text::kExitWithoutSaving, text::kWarningSeconds,
      text::kWarningCancel, text::kActionChoice,  text::kNoSleepState,     text::kHibernationOff,
      text::kActionNotAllowed, text::kStorageLost,
      text::kColumnState,  text::kStateDownloading, text::kStatePaused,
      text::kStateStopped, text::kStateChecking, text::kStateFinished,  text::kStateCancelled,
      text::kStateVanished, text::kTipSpeed,     text::kTipTimeLeft,    text::kLinkLive,
      text::kLinkNoAnswer, text::kLinkWrongPassword, text::kLinkFailed, text::kStartWithPaused,
      text::kStartWithPausedPlain, text::kOutcomeFinished, text::kOutcomeCancelled, text::kOutcomeVanished,
      text::kOutcomeMoreCancelled, text::kOutcomeMoreVanished, text::kAllTempDirsCheck, text::kUnreadableFolders,
      text::kFoldersSeparator, text::kBadAllTempDirs,
      text::kDeadlineWarning, text::kLatestToday, text::kLatestTomorrow, text::kBadLatest, text::kBadCloseClient,
      text::kBadCloseClientSeconds,
      text::kCloseClientCheck, text::kClosingClient, text::kClientClosed, text::kNoClientToClose,
      text::kClientCloseNotAsked, text::kClientNotClosedInTime, text::kLatestBefore, text::kLatestAfter,
      text::kClientRefusedClose, text::kClientCloseDenied, text::kEstimateUnknown, text::kEstimateTimeTomorrow,
      text::kEstimateTimeLater,
  };
  namespace w = text::watch;
  const Text watcher[] = {
      w::kUsage, w::kUnknownOption, w::kMissingValue, w::kBadMinutes,
      w::kBadSeconds, w::kBadAction, w::kBadBoolean, w::kBadCommand,
      w::kBadUnit, w::kBadLatestTime, w::kWallDeadline, w::kAllAndTask, w::kDirAndHome, w::kUnknownKey,
      w::kBadLine, w::kConfigUnreadable, w::kDirAndHomeKeys, w::kConfigReadFailed,
      w::kConfigNotAFile, w::kConfigTooLarge, w::kNoDirectory, w::kNotADirectory,
      w::kWatching, w::kNoDownloads, w::kTaskNotFound, w::kMissingAtStart, w::kNotStarted,
      w::kTaskFinished, w::kTaskCancelled, w::kTaskGone, w::kTaskPaused, w::kTaskResumed, w::kStartsWithPaused,
      w::kSharing, w::kWarning, w::kWallMessage, w::kActionAsked,
      w::kActionFailed, w::kCancelled, w::kCancelRefused, w::kCancelSent,
      w::kNoWatcher, w::kCancelDenied, w::kStopped, w::kOnDoneStarted,
      w::kOnDoneOutput, w::kOnDoneEnded, w::kOnDoneFailed, w::kOnDoneTimedOut,
      w::kStoppingClient, w::kClientStopped, w::kClientNotStopped,
      w::kOnDoneStopped, w::kStatusWatching, w::kStatusSharing, w::kStatusWarning,
      w::kInhibitReason,
  };
  texts.insert(texts.end(), std::begin(watcher), std::end(watcher));
  for (const PowerAction action : kPowerActions) {
    const ActionTexts& t = TextsFor(action);
    for (const wchar_t* text : {t.name, t.completedBalloon, t.sharingStatus, t.shareLabel, t.warningCaption,
                                t.warningText, t.warningTimeLeft, t.failed, t.unavailable, t.fallback, t.estimate,
                                t.estimateSharing}) {
      // An action may leave some of these fields null or empty; there is nothing to translate
      // then.
      if (text != nullptr && *text != L'\0') texts.emplace_back(text);
    }
    // Added whole rather than as bare words, because its disambiguation is what tells it apart
    // from the action's name. It is added unconditionally, so each action must have one.
    texts.push_back(t.inSentence);
  }
  return texts;
}

// Every language's table has every text: a text missing from a .ts would leave its windows, log,
// terminal or --help in Chinese, or Simplified where they speak Traditional.
TEST(Language, EveryTextHasItsTranslationInEveryLanguage) {
  const std::vector<Text> texts = ProgramTexts();
  for (const Language& language : Languages()) {
    if (language.words.Table().empty()) continue;  // the program's own words
    const std::string name = testing::PrintToString(std::wstring(language.name));
    for (const Text& text : texts) {
      // Looks for source and disambiguation together, comparing characters rather than pointers,
      // with null taken as empty. The source alone would not do: an action's name and its
      // inSentence share the same Chinese words but need separate entries.
      const auto entry =
          std::find_if(language.words.Table().begin(), language.words.Table().end(), [&](const Translation& e) {
            return std::wstring_view(e.source) == text.words &&
                   std::wstring_view(e.disambiguation ? e.disambiguation : L"") ==
                       (text.disambiguation ? text.disambiguation : L"");
          });
      if (entry == language.words.Table().end()) {
        ADD_FAILURE() << "no " << name << " for " << testing::PrintToString(std::wstring(text.words));
        continue;
      }
      // The search above proves that an entry exists; this proves that the program's own lookup
      // finds that entry and not another with the same source.
      EXPECT_STREQ(language.words(text), entry->translation);
    }
  }
  // English leaves no Chinese anywhere.
  const Words english = WordsForLanguage(L"en");
  for (const Text& text : texts) {
    EXPECT_FALSE(HasChinese(english(text))) << "no English for " << testing::PrintToString(std::wstring(text.words));
  }
  // The action inside a sentence is not the choice's item, though both are 关机 in Chinese.
  for (const PowerAction action : kPowerActions) {
    // Words() without a language gives the source text, where both are the same word. English
    // needs two, as in “Sleep is unavailable” and “then sleep!”.
    EXPECT_STREQ(Words()(TextsFor(action).inSentence), TextsFor(action).name);
    EXPECT_STRNE(english(TextsFor(action).inSentence), english(TextsFor(action).name));
  }
}

// A text that tells the user where to look names the folders of its own platform's clients, in
// every language: the Windows program eMule's and easyMule's, the Linux program aMule's.
TEST(Language, EachPlatformsFirstUseNamesItsOwnClientsFolders) {
  for (const Language& language : Languages()) {
    const std::wstring windows = language.words(text::kFirstUse);
    const std::wstring onLinux = language.words(text::kFirstUseLinux);
    const std::string name = testing::PrintToString(std::wstring(language.name));
    EXPECT_NE(windows.find(L"C:\\Program Files\\easyMule\\incoming"), std::wstring::npos) << name;
    // Checked both ways: each text must name its own platform's folder and must not contain the
    // other platform's style of path, which a mixed-up translation would bring in.
    EXPECT_EQ(windows.find(L"~/"), std::wstring::npos) << name;
    EXPECT_NE(onLinux.find(L"~/.aMule/Temp"), std::wstring::npos) << name;
    EXPECT_EQ(onLinux.find(L"C:\\"), std::wstring::npos) << name;
  }
}

// Sentences are translated whole, then filled: the values stay as they are.
TEST(Language, SentencesAreWordedWholeThenFilled) {
  const Words english = WordsForLanguage(L"en-US");
  // The last number is the activity, shown as that many > marks: 3 gives >>>. The minutes are text
  // and go in as they are.
  EXPECT_EQ(StatusWords({L"45", PowerAction::Sleep, 3}, english), L"Sharing: 45 minutes, then sleep!>>>");
  EXPECT_EQ(StatusWords({std::nullopt, PowerAction::PowerOff, 2, true}, english),
            L"The download folder's drive or share cannot be reached; nothing counts as finished for now>>");
  EXPECT_EQ(CompletedWords(L"5", PowerAction::Hibernate, std::nullopt, english),
            L"Downloads complete. Sharing: 5 minutes, then hibernate!");
  // The counts are finished, cancelled and vanished, in that order. A count of zero is left out,
  // so 3, 0, 2 mentions nothing cancelled.
  EXPECT_EQ(CompletedWords(L"5", PowerAction::Hibernate, CompletionOutcome{3, 0, 2}, english),
            L"Downloads complete. Sharing: 5 minutes, then hibernate!\nDownloads finished: 3, gone: 2");
  EXPECT_EQ(CompletedWords(L"30", PowerAction::PowerOff, CompletionOutcome{3, 1, 0}, Words()),
            L"下载已完成,进入共享：30分钟后关机！\n3 个任务已完成，1 个已取消");
  // With nothing finished, the words 个任务 move to the first count that is shown, so the sentence
  // still says what is being counted.
  EXPECT_EQ(CompletedWords(L"30", PowerAction::PowerOff, CompletionOutcome{0, 1, 1}, Words()),
            L"下载已完成,进入共享：30分钟后关机！\n1 个任务已取消，1 个已消失");
  // An outcome with all counts zero adds no second line, just as no outcome at all adds none.
  EXPECT_EQ(CompletedWords(L"30", PowerAction::PowerOff, CompletionOutcome{}, Words()), L"下载已完成,进入共享：30分钟后关机！");
  // The first file name contains 关机, itself a text with a translation. It must come through
  // unchanged, which shows that values are filled in after translating and are not translated
  // themselves.
  Notice missing{Notice::Kind::MissingAtStart, {L"关机.iso", L"b.avi"}};
  EXPECT_EQ(NoticeText(missing, english),
            L"The temporary files of these ticked tasks are not there (finished, deleted, or the directory is "
            L"wrong), so watching cannot start:\n" + MissingNamesText(missing.names) +
                L"\nClick “Refresh tasks” first, then tick the tasks to watch.");
  Notice fallback{Notice::Kind::ActionFallsBack, {}, PowerAction::Hibernate, Unavailable::HibernationOff};
  EXPECT_EQ(NoticeText(fallback, english),
            L"Not possible on this computer now: Hibernate (hibernation is switched off on this computer). The "
            L"computer will power off instead when the downloads are done.");
  // The folders are the user's, never translated; the separator between them is the language's.
  EXPECT_EQ(UnreadableFoldersWords({L"D:\\下载\\Temp\\", L"E:\\Temp\\"}, english),
            L"Cannot read D:\\下载\\Temp\\, E:\\Temp\\; its downloads are not listed");
  EXPECT_EQ(UnreadableFoldersWords({L"E:\\Temp\\"}, Words()), L"无法读取目录 E:\\Temp\\，其中的下载未列出");
  // With no unreadable folder there is no sentence at all, rather than one with a gap in it.
  EXPECT_EQ(UnreadableFoldersWords({}, english), L"");
  EXPECT_EQ(AllTempDirsWords(2, english), L"Also watch the download client’s other temporary folders (2)");
  EXPECT_EQ(AllTempDirsWords(2, Words()), L"同时监控电驴的其他临时目录（2 个）");
  EXPECT_EQ(NoticeText(Notice{Notice::Kind::BadAllTempDirs, {L"yes"}}, english),
            L"AllTempDirs=“yes” in setting.ini is neither 0 nor 1; it is taken as 1: the download client’s other "
            L"temporary folders are watched too.");
  // Only a front end without a window is told this; were a window told, it would say the watcher's words.
  EXPECT_EQ(NoticeText(Notice{Notice::Kind::StartsWithPaused, {L"关机.iso", L"b.avi"}}, english),
            L"paused or stopped, waiting for them to finish all the same: 关机.iso\nb.avi");
  // The three values stand for power-off, sleep and hibernate in that order. An available action
  // gets no line, so the tooltip starts with sleep.
  EXPECT_EQ(ChoiceTooltipWords({Unavailable::No, Unavailable::NoSleepState, Unavailable::NotAllowed}, english),
            L"Sleep is unavailable: this computer has no sleep state\n"
            L"Hibernate is unavailable: the system does not allow this user to do it");
  const QuestionWords question = QuestionText(Question::ExitWithoutSaving, english);
  EXPECT_EQ(question.text, L"The settings cannot be saved. Exit without saving them?");
  EXPECT_EQ(question.caption, L"Exit");
  // The program's own words are unchanged.
  EXPECT_EQ(StatusWords({L"45", PowerAction::Sleep, 1}, Words()), L"进入共享：45分钟后睡眠！>");
}

TEST(Wording, TheDeadlineInBothLanguages) {
  const Words english = WordsForLanguage(L"en");
  const struct {
    // All three are worded when the table is built. The loop asks only that the English differs
    // from the Chinese, which catches a missing translation; exact English is checked after it for
    // two of the wordings.
    std::wstring words, chinese, inEnglish;
  } cases[] = {
      {DeadlineWords({{7, 30}, false}, Words()), L"最晚 今天 07:30", DeadlineWords({{7, 30}, false}, english)},
      {DeadlineWords({{0, 0}, true}, Words()), L"最晚 明天 00:00", DeadlineWords({{0, 0}, true}, english)},
      {DeadlineWarningWords(3, Words()), L"已到最晚时间，3 个下载尚未完成", DeadlineWarningWords(3, english)},
      {NoticeText(Notice{Notice::Kind::BadLatest, {L"24:00"}}), L"setting.ini 中的 Latest=“24:00”不是有效的时间（00:00 到 23:59），已忽略，不设最晚时间。",
       NoticeText(Notice{Notice::Kind::BadLatest, {L"24:00"}}, english)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.words, c.chinese);
    EXPECT_NE(c.inEnglish, c.chinese) << "translated";
  }
  EXPECT_EQ(DeadlineWords({{7, 30}, true}, english), L"at the latest tomorrow at 07:30");
  EXPECT_EQ(DeadlineWarningWords(3, english), L"The deadline has come: 3 downloads are not finished");
  // Sharing cut short, or no deadline: the warning's own words hold.
  EXPECT_EQ(DeadlineWarningWords(0, Words()), L"");
  // No count and a count of zero both give an empty text, so a caller can pass either without a
  // check of its own.
  EXPECT_EQ(DeadlineWarningWords(std::nullopt, Words()), L"");
}

TEST(Wording, TheEstimateInEachLanguageWithItsDayAndTheActionsWord) {
  const Words english = WordsForLanguage(L"en");
  const Words traditional = WordsForLanguage(L"zh-TW");
  // The last number is the days ahead and picks the form: 0 shows the time alone, 1 puts 明天 before
  // it, and 3 gives 3 天后.
  const LocalReading tonight{{23, 55}, 0}, tomorrow{{2, 41}, 1}, later{{7, 5}, 3};
  const struct {
    const char* what;
    EstimateShown estimate;
    bool sharing;
    PowerAction action;
    // The action's word changes with the action, and in English it is a noun of its own:
    // hibernation here, where the choice says Hibernate.
    std::wstring chinese, inEnglish, inTraditional;
  } cases[] = {
      {"watching, both today", {tonight, tonight}, false, PowerAction::PowerOff, L"预计 23:55 下载完成，约 23:55 关机",
       L"downloads done around 23:55, power-off around 23:55", L"預計 23:55 下載完成，約 23:55 關機"},
      {"the action tomorrow, a restart", {tonight, tomorrow}, false, PowerAction::Reboot,
       L"预计 23:55 下载完成，约 明天 02:41 重启", L"downloads done around 23:55, restart around tomorrow 02:41",
       L"預計 23:55 下載完成，約 明天 02:41 重新啟動"},
      {"days on, a sleep", {later, later}, false, PowerAction::Sleep, L"预计 3 天后 07:05 下载完成，约 3 天后 07:05 睡眠",
       L"downloads done around 07:05 in 3 days, sleep around 07:05 in 3 days",
       L"預計 3 天後 07:05 下載完成，約 3 天後 07:05 睡眠"},
      {"sharing: the action alone", {tonight, tomorrow}, true, PowerAction::Hibernate, L"约 明天 02:41 休眠",
       L"hibernation around tomorrow 02:41", L"約 明天 02:41 休眠"},
      {"not known", {}, false, PowerAction::PowerOff, L"预计完成时间未知", L"finish time not known yet", L"預計完成時間未知"},
      {"a finish without an action is not known either", {tonight, std::nullopt}, false, PowerAction::PowerOff,
       L"预计完成时间未知", L"finish time not known yet", L"預計完成時間未知"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EstimateWords(c.estimate, c.sharing, c.action, Words()), c.chinese);
    EXPECT_EQ(EstimateWords(c.estimate, c.sharing, c.action, english), c.inEnglish);
    EXPECT_EQ(EstimateWords(c.estimate, c.sharing, c.action, traditional), c.inTraditional);
  }
}

TEST(Wording, TheStatusLineAndTheTrayTipCarryTheEstimateWhileItMatters) {
  const LocalReading tonight{{23, 55}, 0}, tomorrow{{2, 41}, 1};
  // Builds only the fields the two lines depend on. The action is left at its default, which the
  // expected texts show to be power-off, and sharing minutes are set only while sharing, as the
  // status line would otherwise speak of sharing.
  const auto controls = [](MonitorState state, std::optional<EstimateShown> estimate, bool deadline, int activity) {
    ControlsState c;
    c.state = state;
    c.estimate = estimate;
    if (deadline) c.deadline = DeadlineShown{{7, 30}, true};
    c.status.activity = activity;
    if (state == MonitorState::Sharing) c.status.sharingMinutes = L"30";
    return c;
  };
  const EstimateShown known{tonight, tomorrow};
  const struct {
    const char* what;
    ControlsState controls;
    // The two differ on purpose. While watching, the status line has the deadline, the estimate
    // and the activity marks, set apart by two spaces, while the tip has the estimate only. While
    // sharing, the status line gives the minutes instead, and the tip alone still tells the
    // action's time.
    std::wstring status, tip;
  } cases[] = {
      {"idle", controls(MonitorState::Idle, std::nullopt, false, 0), L"", L"Harlomyx v1.0"},
      {"watching, not known yet", controls(MonitorState::Watching, EstimateShown{}, false, 2),
       L"预计完成时间未知  >>", L"Harlomyx v1.0  预计完成时间未知"},
      {"watching towards 最晚", controls(MonitorState::Watching, known, true, 1),
       L"最晚 明天 07:30  预计 23:55 下载完成，约 明天 02:41 关机  >", L"Harlomyx v1.0  预计 23:55 下载完成，约 明天 02:41 关机"},
      {"sharing: the status says it, the tip the action's time", controls(MonitorState::Sharing, known, false, 1),
       L"进入共享：30分钟后关机！>", L"Harlomyx v1.0  约 明天 02:41 关机"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StatusLineWords(c.controls, Words()), c.status);
    EXPECT_EQ(TrayTipWords(c.controls, Words()), c.tip);
  }
}

}  // namespace

namespace {

TEST(Wording, EveryStepOfTheClientsCloseHasItsLineAndNoneHasNone) {
  const Words english = WordsForLanguage(L"en");
  EXPECT_EQ(ClientCloseWords(ClientClose::Closing, Words()), L"正在关闭电驴…");
  EXPECT_EQ(ClientCloseWords(ClientClose::Closing, english), L"Closing the download client…");
  EXPECT_EQ(ClientCloseWords(ClientClose::None, Words()), L"");
  // insert reports false for a line already in the set, so two steps with the same wording fail
  // here. None is left out of the list, since its empty text is checked above.
  std::set<std::wstring> lines;
  // Written out by hand, so a new step has to be added here to be checked.
  for (const ClientClose close : {ClientClose::Closing, ClientClose::Closed, ClientClose::NoClient,
                                  ClientClose::NotAsked, ClientClose::NotClosedInTime, ClientClose::Refused,
                                  ClientClose::Denied}) {
    EXPECT_TRUE(lines.insert(ClientCloseWords(close, Words())).second) << "each step its own line";
    EXPECT_FALSE(HasChinese(ClientCloseWords(close, english)));
  }
}

}  // namespace
