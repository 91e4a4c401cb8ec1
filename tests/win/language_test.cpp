// The windows in each language the program speaks: every text translated, and laid out so that no
// text is clipped at 96, 120, 144 and 192 DPI; and the real program choosing its language from the
// user's interface language (Wine takes it from LC_ALL / LANG).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/language.h"
#include "core/power_action.h"
#include "core/texts.h"
#include "core/watch_controller.h"
#include "core/wording.h"
#include "platform/language_win.h"
#include "tests/native/fakes.h"
#include "tests/win/test_util_win.h"
#include "ui/control_ids.h"
#include "ui/main_window_win.h"
#include "ui/warning_window_win.h"

namespace hx {
// A language names itself in a test's name and its messages.
void PrintTo(const Language& language, std::ostream* os) {
  for (const wchar_t* c = language.name; *c != L'\0'; ++c) *os << static_cast<char>(*c);
}
}  // namespace hx

namespace fs = std::filesystem;
using namespace hx;
using namespace std::chrono_literals;

namespace {

// ---- helpers ----

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) narrow += c < 128 ? static_cast<char>(c) : '?';
  return narrow;
}

std::wstring WindowText(HWND hwnd) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(hwnd, buffer, 1024);
  return buffer;
}

RECT RectInParent(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool Within(const RECT& inner, const RECT& outer) {
  RECT common{};
  return IntersectRect(&common, &inner, &outer) && EqualRect(&common, &inner);
}

// The room a control's text needs in its own font: one line, or the lines a word-breaking label
// breaks it into at its width.
SIZE TextExtent(HWND control, bool oneLine = false) {
  const std::wstring text = WindowText(control);
  HDC dc = GetDC(control);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT client{};
  GetClientRect(control, &client);
  wchar_t cls[64] = {};
  GetClassNameW(control, cls, 64);
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  const bool wraps = !oneLine && _wcsicmp(cls, WC_STATICW) == 0 && (style & SS_TYPEMASK) == SS_LEFT;
  RECT needed{0, 0, client.right, 0};
  DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {needed.right - needed.left, needed.bottom - needed.top};
}

// The text shows whole: a label's fits its client area; a button's leaves room for its frame.
void ExpectTextFits(HWND control, UINT dpi, const char* what) {
  RECT client{};
  GetClientRect(control, &client);
  const SIZE needed = TextExtent(control);
  wchar_t cls[64] = {};
  GetClassNameW(control, cls, 64);
  const int margin = _wcsicmp(cls, WC_BUTTONW) == 0 ? 2 * win::Scale(4, dpi) : 0;
  EXPECT_LE(needed.cx + margin, client.right) << what << " \"" << Narrow(WindowText(control)) << "\" is clipped sideways";
  // Lines broken by the label: all of them show. (One line stands as high as the design has it;
  // Wine's fallback font for Chinese draws a pixel taller than the design at 144 DPI.)
  if (needed.cy > TextExtent(control, true).cy) {
    EXPECT_LE(needed.cy, client.bottom) << what << " \"" << Narrow(WindowText(control)) << "\" is clipped below";
  }
}

// Every action's name fits the choice's field beside its arrow; every heading but the last column's
// (which takes what is left) fits its column.
void ExpectChoiceAndHeadingsFit(HWND hwnd, UINT dpi) {
  HWND choice = GetDlgItem(hwnd, ui::kIdActionChoice);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(choice, &info));
  HDC dc = GetDC(choice);
  // The items are drawn in the window's font, which the action's label has too.
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(hwnd, ui::kIdActionLabel), WM_GETFONT, 0, 0)));
  const int count = static_cast<int>(SendMessageW(choice, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t item[64] = {};
    SendMessageW(choice, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    SIZE size{};
    GetTextExtentPoint32W(dc, item, static_cast<int>(wcslen(item)), &size);
    EXPECT_LE(size.cx + win::Scale(2, dpi), info.rcItem.right - info.rcItem.left) << "the choice clips " << Narrow(item);
  }
  SelectObject(dc, old);
  ReleaseDC(choice, dc);

  HWND list = GetDlgItem(hwnd, ui::kIdTaskList);
  for (const int subItem : {0, 2, 3, 4, 5}) {
    wchar_t heading[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = heading;
    column.cchTextMax = 64;
    ASSERT_TRUE(ListView_GetColumn(list, subItem, &column));
    EXPECT_LE(ListView_GetStringWidth(list, heading) + win::Scale(8, dpi), ListView_GetColumnWidth(list, subItem))
        << "the heading " << Narrow(heading) << " is clipped";
  }
}

// Moves the form to another DPI as Windows does when it goes to another monitor.
void MoveToDpi(HWND hwnd, int clientWidth96, int clientHeight96, UINT dpi) {
  RECT suggested{0, 0, win::Scale(clientWidth96, dpi), win::Scale(clientHeight96, dpi)};
  AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  OffsetRect(&suggested, 50 - suggested.left, 50 - suggested.top);
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// Every placed control within the client area, no two overlapping.
void ExpectLaidOut(HWND hwnd, const std::vector<int>& ids) {
  RECT client{};
  GetClientRect(hwnd, &client);
  for (std::size_t a = 0; a < ids.size(); ++a) {
    const RECT r = RectInParent(GetDlgItem(hwnd, ids[a]));
    EXPECT_TRUE(Within(r, client)) << "control " << ids[a] << " reaches out of the client area";
    for (std::size_t b = a + 1; b < ids.size(); ++b) {
      const RECT other = RectInParent(GetDlgItem(hwnd, ids[b]));
      RECT overlap{};
      EXPECT_FALSE(IntersectRect(&overlap, &r, &other))
          << "control " << ids[a] << " overlaps " << ids[b] << " \"" << Narrow(WindowText(GetDlgItem(hwnd, ids[b])))
          << "\" (" << other.left << "," << other.top << ")-(" << other.right << "," << other.bottom << ")";
    }
  }
}

class NoDialogs final : public win::Dialogs {
 public:
  void Information(HWND, const std::wstring&) override {}
  void Error(HWND, std::wstring_view) override {}
  bool AskYesNo(HWND, const wchar_t*, const wchar_t*) override { return false; }
  std::optional<std::wstring> ChooseFolder(HWND, const wchar_t*) override { return std::nullopt; }
};


// ---- the windows in each language ----

class WindowsInLanguage : public ::testing::TestWithParam<Language> {
 protected:
  WindowsInLanguage()
      : words_(GetParam().words),
        controller_(WatchController::Services{{std::make_shared<fakes::FakeSearcher>(), std::make_shared<fakes::FakeProbe>(),
                                               nullptr, {}, nullptr},
                                              settings_, power_, keepAwake_, PowerAvailability{}, PathStyle::Windows, {}},
                    [] {}),
        warning_({dialogs_, controller_}, words_),
        main_({dialogs_, controller_, warning_, {}}, words_) {}

  Words words_;
  NoDialogs dialogs_;
  fakes::MemorySettings settings_;
  fakes::RecordingPower power_;
  fakes::RecordingKeepAwake keepAwake_;
  WatchController controller_;
  ui::WarningWindow warning_;
  ui::MainWindow main_;
};

TEST_P(WindowsInLanguage, MainWindowShowsEveryTextInItAndClipsNone) {
  using namespace hx::ui;
  HWND hwnd = main_.Handle();
  EXPECT_EQ(WindowText(hwnd), words_(text::kMainCaption));
  const std::pair<int, const wchar_t*> captions[] = {
      {kIdFolderPrompt, text::kDirPrompt},
      {kIdBrowseButton, text::kBrowse},
      {kIdTasksPrompt, text::kTasksPrompt},
      {kIdShareBeforeLabel, text::kShareBefore},
      {kIdShareAfterLabel, text::kShareAfter},
      {kIdRefreshButton, text::kRefresh},
      {kIdStartStopButton, text::kStartWatching},
      {kIdHideButton, text::kHide},
      {kIdExitButton, text::kExit},
      {kIdContactLabel, text::kContact},
      {kIdActionLabel, text::kActionChoice},
      {kIdLatestLabel, text::kLatestBefore},
      {kIdCloseClientCheck, text::kCloseClientCheck},
  };
  for (const auto& [id, text] : captions) EXPECT_EQ(WindowText(GetDlgItem(hwnd, id)), words_(text)) << id;

  const std::vector<int> placed = {kIdFolderPrompt, kIdFolderEdit,      kIdBrowseButton,  kIdTasksPrompt,
                                   kIdActionLabel,  kIdActionChoice,    kIdTaskList,      kIdShareBeforeLabel,
                                   kIdMinutesEdit,  kIdShareAfterLabel, kIdRefreshButton, kIdStartStopButton,
                                   kIdHideButton,   kIdExitButton,      kIdStatusLabel,   kIdContactLabel,
                                   kIdLatestLabel,  kIdLatestPicker,    kIdLatestAfterLabel, kIdCloseClientCheck};
  const int labelsAndButtons[] = {kIdFolderPrompt,     kIdBrowseButton,    kIdTasksPrompt,   kIdActionLabel,
                                  kIdShareBeforeLabel, kIdShareAfterLabel, kIdRefreshButton, kIdStartStopButton,
                                  kIdHideButton,       kIdExitButton,      kIdStatusLabel,   kIdContactLabel,
                                  kIdLatestLabel,      kIdLatestAfterLabel};
  for (const UINT dpi : {96u, 120u, 144u, 192u}) {
    MoveToDpi(hwnd, 379, 418, dpi);
    ASSERT_EQ(main_.Dpi(), dpi);
    // Every state's word shows whole in the 状态 column.
    HWND list = GetDlgItem(hwnd, kIdTaskList);
    for (const TaskState state : {TaskState::Downloading, TaskState::Paused, TaskState::Stopped, TaskState::Checking,
                                  TaskState::Finished, TaskState::Cancelled, TaskState::Vanished}) {
      EXPECT_LE(ListView_GetStringWidth(list, words_(StateText(state))) + win::Scale(8, dpi), ListView_GetColumnWidth(list, 5))
          << dpi << " DPI: " << Narrow(words_(StateText(state)));
    }
    // The longest texts each control shows: the action with the longest words, sharing towards
    // tomorrow's deadline with the status line's activity indicator at its longest, "停止监控".
    for (const PowerAction action : kPowerActions) {
      SCOPED_TRACE(::testing::Message() << dpi << " DPI, " << Narrow(words_(TextsFor(action).name)));
      for (const bool stop : {false, true}) {
        ControlsState state;
        state.stopCaption = stop;
        state.action = action;
        state.status.action = action;
        state.status.sharingMinutes = L"120";
        state.status.activity = stop ? 5 : 0;
        state.deadline = DeadlineShown{{23, 59}, true};
        main_.ControlsChanged(state);
        ExpectLaidOut(hwnd, placed);
        for (const int id : labelsAndButtons) ExpectTextFits(GetDlgItem(hwnd, id), dpi, "control");
        EXPECT_EQ(WindowText(GetDlgItem(hwnd, kIdLatestAfterLabel)),
                  words_.Fill(text::kLatestAfter, {words_(TextsFor(action).inSentence)}));
        EXPECT_NE(WindowText(GetDlgItem(hwnd, kIdStatusLabel)).find(DeadlineWords(*state.deadline, words_)),
                  std::wstring::npos);
        // The check box's words after its box.
        HWND check = GetDlgItem(hwnd, kIdCloseClientCheck);
        RECT checkClient{};
        GetClientRect(check, &checkClient);
        EXPECT_LE(TextExtent(check).cx + win::Scale(13 + 8, dpi), checkClient.right)
            << "the client's close \"" << Narrow(WindowText(check)) << "\" is clipped";
        ExpectChoiceAndHeadingsFit(hwnd, dpi);
        const RECT frame = RectInParent(GetDlgItem(hwnd, kIdMainGroup));
        for (const int id : {kIdFolderPrompt, kIdFolderEdit, kIdBrowseButton, kIdTasksPrompt, kIdActionLabel,
                             kIdActionChoice, kIdTaskList, kIdShareBeforeLabel, kIdMinutesEdit, kIdShareAfterLabel,
                             kIdRefreshButton, kIdStartStopButton, kIdLatestLabel, kIdLatestPicker,
                             kIdLatestAfterLabel, kIdCloseClientCheck}) {
          const RECT r = RectInParent(GetDlgItem(hwnd, id));
          EXPECT_TRUE(Within(r, frame)) << "control " << id << " (" << r.left << "," << r.top << ")-(" << r.right << ","
                                        << r.bottom << ") sticks out of the group box, bottom " << frame.bottom;
        }
      }
    }
  }

  // The choice names each action in the language.
  HWND choice = GetDlgItem(hwnd, kIdActionChoice);
  for (int i = 0; i < 4; ++i) {
    wchar_t item[64] = {};
    SendMessageW(choice, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, words_(TextsFor(kPowerActions[static_cast<std::size_t>(i)]).name));
  }
}

TEST_P(WindowsInLanguage, WarningShowsEachActionsTextsInItAndClipsNone) {
  using namespace hx::ui;
  HWND hwnd = warning_.Handle();
  EXPECT_EQ(WindowText(GetDlgItem(hwnd, IDCANCEL)), words_(text::kWarningCancel));
  EXPECT_EQ(WindowText(GetDlgItem(hwnd, kIdWarningSecondsUnit)), words_(text::kWarningSeconds));
  // Each action's texts, laid out again at each DPI while the window shows them.
  // With every line under the countdown: why 最晚 opened it, the longest line of what became of the
  // downloads, and the client's close at its longest.
  const CompletionOutcome outcome{120, 35, 48};
  for (const PowerAction action : kPowerActions) {
    warning_.ShowWarning(action, 30, outcome, 120);
    warning_.ShowClientClose(ClientClose::NoClient);
    EXPECT_EQ(WindowText(GetDlgItem(hwnd, kIdWarningDeadline)), DeadlineWarningWords(120, words_));
    EXPECT_EQ(WindowText(GetDlgItem(hwnd, kIdWarningClientClose)), ClientCloseWords(ClientClose::NoClient, words_));
    EXPECT_EQ(WindowText(hwnd), words_(TextsFor(action).warningCaption));
    EXPECT_EQ(WindowText(GetDlgItem(hwnd, kIdWarningText)), words_(TextsFor(action).warningText));
    EXPECT_EQ(WindowText(GetDlgItem(hwnd, kIdWarningTimeLeftLabel)), words_(TextsFor(action).warningTimeLeft));
    EXPECT_EQ(WindowText(GetDlgItem(hwnd, kIdWarningOutcome)), OutcomeWords(outcome, words_));
    for (const UINT dpi : {96u, 120u, 144u, 192u}) {
      SCOPED_TRACE(::testing::Message() << dpi << " DPI, " << Narrow(words_(TextsFor(action).name)));
      MoveToDpi(hwnd, 358, 136, dpi);  // three lines
      ASSERT_EQ(warning_.Dpi(), dpi);
      ExpectLaidOut(hwnd, {kIdWarningText, kIdWarningTimeLeftLabel, kIdWarningSeconds, kIdWarningSecondsUnit, IDCANCEL,
                           kIdWarningOutcome, kIdWarningDeadline, kIdWarningClientClose});
      for (const int id : std::initializer_list<int>{kIdWarningText, kIdWarningTimeLeftLabel, kIdWarningSecondsUnit,
                                                     IDCANCEL, kIdWarningOutcome, kIdWarningDeadline,
                                                     kIdWarningClientClose}) {
        ExpectTextFits(GetDlgItem(hwnd, id), dpi, "control");
      }
    }
    warning_.ShowClientClose(ClientClose::None);
    warning_.CloseWarning(30);
  }
}

// The live link's word over the status line and the state's heading is in the window's language; the
// heading's tool stays over its column at every DPI.
TEST_P(WindowsInLanguage, TheLinksTooltipsAreInTheLanguageAndStayOverTheStateHeading) {
  ControlsState state;
  state.link = LinkStatus::WrongPassword;
  main_.ControlsChanged(state);
  const std::wstring refused = words_(text::kLinkWrongPassword);
  EXPECT_EQ(main_.StatusTooltipText(), refused);
  EXPECT_EQ(main_.StateHeadingTooltipText(), refused);

  HWND header = ListView_GetHeader(GetDlgItem(main_.Handle(), ui::kIdTaskList));
  for (const UINT dpi : {96u, 144u, 192u}) {
    MoveToDpi(main_.Handle(), 379, 418, dpi);
    RECT heading{};
    ASSERT_TRUE(Header_GetItemRect(header, 5, &heading));
    const RECT tool = main_.StateHeadingTooltipRect();
    EXPECT_TRUE(EqualRect(&tool, &heading)) << dpi << " DPI: the tool at " << tool.left << "-" << tool.right
                                            << ", the heading at " << heading.left << "-" << heading.right;
  }
}

// Every language of the table, the program's own words among them.
INSTANTIATE_TEST_SUITE_P(Languages, WindowsInLanguage, ::testing::ValuesIn(Languages().begin(), Languages().end()),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// ---- the user's interface language ----

// Each interface language Windows names gets its words: Traditional Chinese for Taiwan, Hong Kong
// and Macau, Simplified for the mainland and Singapore, English for a language without its own.
TEST(UserLanguage, EachWindowsLanguageGetsItsWords) {
  const struct {
    LANGID language;
    const wchar_t* tag;
    const wchar_t* words;
  } cases[] = {
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL), L"zh-TW", L"zh_TW"},
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_HONGKONG), L"zh-HK", L"zh_TW"},
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_MACAU), L"zh-MO", L"zh_TW"},
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), L"zh-CN", L"zh_CN"},
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SINGAPORE), L"zh-SG", L"zh_CN"},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"en-US", L"en"},
      {MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), L"ja-JP", L"en"},
  };
  for (const auto& c : cases) {
    const std::wstring tag = win::LanguageTag(c.language);
    EXPECT_EQ(tag, c.tag) << std::hex << c.language;
    EXPECT_STREQ(LanguageFor(tag).name, c.words) << Narrow(tag);
  }
}

// Traditional Chinese says nothing in Simplified: every translation can be written in code page 950
// (Big5), which has no Simplified forms of the characters it holds.
TEST(UserLanguage, TheTraditionalWordsHoldNoSimplifiedCharacter) {
  const Words traditional = WordsForLanguage(L"zh-TW");
  ASSERT_FALSE(traditional.Table().empty());
  for (const Translation& entry : traditional.Table()) {
    for (const wchar_t* c = entry.translation; *c != L'\0'; ++c) {
      BOOL lost = FALSE;
      char bytes[8] = {};
      EXPECT_GT(WideCharToMultiByte(950, WC_NO_BEST_FIT_CHARS, c, 1, bytes, sizeof bytes, nullptr, &lost), 0)
          << GetLastError();
      EXPECT_FALSE(lost) << "U+" << std::hex << static_cast<unsigned>(*c) << " of \"" << Narrow(entry.source)
                         << "\" is not in code page 950";
    }
  }
}

// ---- the real program and the user's language ----

struct WindowSearch {
  DWORD process;
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<WindowSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  wchar_t cls[128] = {};
  GetClassNameW(hwnd, cls, 128);
  if (owner == search->process && wcscmp(cls, search->className) == 0 && IsWindowVisible(hwnd)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The process's visible window of that class, waited for up to 30 s; null when it never shows.
HWND AwaitWindow(DWORD process, const wchar_t* className) {
  WindowSearch search{process, className, nullptr};
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (search.found == nullptr && std::chrono::steady_clock::now() < end) {
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) std::this_thread::sleep_for(100ms);
  }
  return search.found;
}

// Wine takes the user's language from LC_ALL / LANG when it starts, and a program it starts shares it:
// CTest runs this test once with each of an English, a Simplified and a Traditional Chinese locale
// (cmake/windows.cmake), naming it in HX_EXPECTED_LOCALE.
class ProgramLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = win::test::FreshTempFolder(L"hx-language-");
    fs::copy_file(win::test::BinDir() / L"HarlomyxTestHost.exe", root_ / L"Harlomyx.exe");
  }
  void TearDown() override {
    if (process_.hProcess) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
  PROCESS_INFORMATION process_{};
};

// The main window, then (its one download gone, no sharing minutes) the warning, in the user's
// language.
TEST_F(ProgramLanguage, StartsInTheUsersLanguage) {
  const std::wstring tag = win::UserLanguageTag();
  const Language& language = LanguageFor(tag);
  // The language of the locale CTest started Wine with.
  if (const char* expected = std::getenv("HX_EXPECTED_LOCALE")) {
    const std::string locale(expected);
    EXPECT_STREQ(language.name, LanguageFor(std::wstring(locale.begin(), locale.end())).name)
        << Narrow(tag) << " for " << locale;
  }
  const Words words = language.words;
  // setting.ini names a folder, so that no first-use notice covers the window.
  const fs::path downloads = root_ / L"Temp";
  fs::create_directories(downloads);
  { std::ofstream(downloads / L"001.part") << "x"; }
  const std::wstring ini = (root_ / L"setting.ini").wstring();
  ASSERT_TRUE(WritePrivateProfileStringW(L"setting", L"Downloaddir", (downloads.wstring() + L"\\").c_str(), ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"setting", L"shareTime", L"0", ini.c_str()));
  const std::wstring exe = (root_ / L"Harlomyx.exe").wstring();
  std::wstring command = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, root_.wstring().c_str(), &startup, &process_))
      << GetLastError();
  HWND main = AwaitWindow(process_.dwProcessId, ui::kMainWindowClass);
  ASSERT_NE(main, nullptr) << "the main window never appeared";
  const auto text = [&](HWND hwnd) {
    wchar_t buffer[512] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &copied);
    return std::wstring(buffer);
  };
  EXPECT_EQ(text(main), words(text::kMainCaption)) << Narrow(tag);
  for (const auto& [id, caption] : std::initializer_list<std::pair<int, const wchar_t*>>{
           {ui::kIdFolderPrompt, text::kDirPrompt},
           {ui::kIdStartStopButton, text::kStartWatching},
           {ui::kIdShareAfterLabel, text::kShareAfter},
           {ui::kIdCloseClientCheck, text::kCloseClientCheck}}) {
    EXPECT_EQ(text(GetDlgItem(main, id)), words(caption)) << id;
  }

  // Every row ticked and watched; its download gone, the warning shows at once (the test host only
  // records the power-off it would ask for).
  HWND list = GetDlgItem(main, ui::kIdTaskList);
  const auto until = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
    return done();
  };
  ASSERT_TRUE(until([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; })) << "the download is not listed";
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(ui::kIdMenuTickAll, 0), 0);
  ASSERT_TRUE(until([&] {
    return SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK) == static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2));
  }));
  HWND start = GetDlgItem(main, ui::kIdStartStopButton);
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(ui::kIdStartStopButton, BN_CLICKED), reinterpret_cast<LPARAM>(start));
  ASSERT_TRUE(until([&] { return text(start) == words(text::kStopWatching); })) << "watching never started";
  fs::remove(downloads / L"001.part");
  HWND warning = AwaitWindow(process_.dwProcessId, ui::kWarningWindowClass);
  ASSERT_NE(warning, nullptr) << "the warning never appeared";
  EXPECT_EQ(text(warning), words(text::kWarningCaption));
  EXPECT_EQ(text(GetDlgItem(warning, ui::kIdWarningText)), words(text::kWarningText));
  EXPECT_EQ(text(GetDlgItem(warning, ui::kIdWarningTimeLeftLabel)), words(text::kWarningTimeLeft));
  EXPECT_EQ(text(GetDlgItem(warning, IDCANCEL)), words(text::kWarningCancel));
}

}  // namespace
