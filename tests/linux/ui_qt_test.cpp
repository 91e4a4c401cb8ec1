// The Qt windows with the real Linux files, probe and settings file on a temporary directory, and
// fakes for the boxes, the power control and the keep-awake lock. Run with QT_QPA_PLATFORM=offscreen.
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>

#include <memory>

#include "core/error.h"
#include "core/part_met.h"
#include "core/power_action.h"
#include "core/texts.h"
#include "core/watch_controller.h"
#include "fakes_qt.h"
#include "platform/files_linux.h"
#include "platform/part_met_linux.h"
#include "platform/profile_linux.h"
#include "settings/settings.h"
#include "ui_qt/dialogs_qt.h"
#include "ui_qt/translation_qt.h"
#include "ui_qt/main_window_qt.h"
#include "ui_qt/warning_window_qt.h"
#include "ui_qt/wording_qt.h"
#include "tests/native/part_met_files.h"

using namespace hx;

Q_DECLARE_METATYPE(hx::PowerAvailability)
Q_DECLARE_METATYPE(hx::WallTime)

namespace {

QString Q(const wchar_t* text) { return QString::fromWCharArray(text); }

PowerAvailability Offering(Unavailable reboot, Unavailable sleep, Unavailable hibernate) {
  PowerAvailability availability;
  availability.reboot = reboot;
  availability.sleep = sleep;
  availability.hibernate = hibernate;
  return availability;
}

// 10 March 2026 (day 0) and the days after it, at hh:mm:ss, on the fixture's wall clock (UTC).
WallTime At(int day, int hour, int minute, int second = 0) {
  using namespace std::chrono;
  return sys_days{year{2026} / 3 / 10} + days(day) + hours(hour) + minutes(minute) + seconds(second);
}

// The two windows over a fixture: <tmp>/Temp holds the downloads, <tmp>/cfg/setting.ini the settings.
// The wall clock 最晚 is measured by is the fixture's, at 10:00 on day 0 until a test moves it.
struct Program {
  // With `details`, rows are described from their .part.met, and re-read on every watching tick.
  // With `closer`, the download client is asked to close before a power-off or restart.
  explicit Program(const QString& root, std::wstring proposal = {}, bool tray = false,
                   PowerAvailability availability = {}, bool details = false, ClientCloser* closer = nullptr)
      : settingsFile((root + QStringLiteral("/cfg/harlomyx/setting.ini")).toStdWString()),
        controller({{fakes::Borrowed(searcher), fakes::Borrowed(probe), details ? fakes::Borrowed(partMets) : nullptr, {}, nullptr},
                    settings, power, keepAwake, availability, PathStyle::Posix, [proposal] { return proposal; },
                    std::chrono::milliseconds(0), kLinkInterval, nullptr, WarningCountdown::kStartSeconds, closer,
                    false, &wall},
                   jobsDone),
        form2({dialogs, controller}),
        form1({dialogs, controller, form2, jobsDone, [tray] { return tray; }}) {}
  ~Program() {
    // A job let through its gate finishes at once on the fixture: none is left using the file
    // system stand-ins once the program is gone.
    disk.Open();
    static_cast<void>(QTest::qWaitFor([&] { return controller.JobsRunning() == 0; }, 10000));
  }

  template <typename T>
  T* Find(const char* name) {
    T* found = form1.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) found = form2.findChild<T*>(QString::fromLatin1(name));
    return found;
  }
  QString TextOf(const char* name) {
    if (auto* label = Find<QLabel>(name)) return label->text();
    if (auto* button = Find<QPushButton>(name)) return button->text();
    if (auto* edit = Find<QLineEdit>(name)) return edit->text();
    return QStringLiteral("<no control %1>").arg(QString::fromLatin1(name));
  }
  // Waits until the work off the window's thread (a listing, a start check, a tick's probes) has
  // come back and been taken.
  bool Settled() {
    // The rows' details follow the listing; they are waited for too.
    return QTest::qWaitFor([&] { return !controller.WorkPending() && !controller.DetailsPending(); }, 10000);
  }
  // Shows the main window and lets FormShow (and the listing it asks for) run.
  bool Start() {
    form1.show();
    QCoreApplication::processEvents();
    return Settled();
  }
  bool Refresh() {
    form1.OnRefreshClicked();
    return Settled();
  }
  bool StartStop() {
    form1.OnStartStopClicked();
    return Settled();
  }
  bool Tick() {
    form1.OnWatchTimer();
    return Settled();
  }

  fakes::FakeDialogs dialogs;
  fakes::FakeWallClock wall{At(0, 10, 0)};
  fakes::RecordingPower power;
  fakes::RecordingKeepAwake keepAwake;
  lnx::LinuxDirectorySearcher realSearcher;
  lnx::LinuxFileProbe realProbe;
  fakes::Gate disk;  // closed: the directory and its files stop answering
  fakes::GatedSearcher searcher{realSearcher, disk};
  fakes::GatedProbe probe{realProbe, disk};
  lnx::LinuxPartMetSource partMets;
  lnx::LinuxProfileStore profile;
  std::wstring settingsFile;
  ProfileSettingsStore settings{profile, settingsFile};
  ui_qt::JobsDoneEvent jobsDone;
  WatchController controller;
  ui_qt::WarningWindow form2;
  ui_qt::MainWindow form1;
};

}  // namespace

class UiQtTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> tmp_;
  QString Temp() const { return tmp_->path() + QStringLiteral("/Temp"); }
  void Touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  void WriteSettingsFile(const QByteArray& bytes) {
    QDir().mkpath(tmp_->path() + QStringLiteral("/cfg/harlomyx"));
    QFile file(tmp_->path() + QStringLiteral("/cfg/harlomyx/setting.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray SettingsFileBytes() {
    QFile file(tmp_->path() + QStringLiteral("/cfg/harlomyx/setting.ini"));
    if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<missing>");
    return file.readAll();
  }
  // A configured program watching 001.part and 002.part with the given minutes (and further lines
  // of setting.ini).
  std::unique_ptr<Program> Watching(const QByteArray& minutes, const QByteArray& more = {}, WallTime now = At(0, 10, 0)) {
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=" + minutes + "\n" + more);
    auto program = std::make_unique<Program>(tmp_->path());
    program->wall.now = now;
    // A failed wait shows in the caller's check of the state.
    if (program->Start()) {
      program->form1.OnTickAllChosen();
      program->StartStop();
    }
    return program;
  }

  // From idle in the configured directory: 001.part and 002.part listed and ticked, watching with
  // 0 sharing minutes, both finish, and the sharing tick hands over to the warning.
  bool RoadToWarning(Program& p) {
    for (const char* name : {"/001.part", "/002.part"}) Touch(Temp() + QLatin1String(name));
    p.Find<QLineEdit>("edt1")->setText(QStringLiteral("0"));
    if (!p.Refresh()) return false;
    p.form1.OnTickAllChosen();
    if (!p.StartStop() || p.controller.State() != MonitorState::Watching) return false;
    if (!QFile::remove(Temp() + "/001.part") || !QFile::remove(Temp() + "/002.part")) return false;
    if (!p.Tick()) return false;
    p.form1.OnShareTimer();
    return p.form2.isVisible();
  }

 private slots:
  void init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    QVERIFY(QDir().mkpath(Temp()));
    Touch(Temp() + QStringLiteral("/001.part"));
    Touch(Temp() + QStringLiteral("/001.part.met"));
    Touch(Temp() + QStringLiteral("/002.part"));
  }
  void cleanup() { tmp_.reset(); }

  void controlTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label1") << "Label1" << Q(text::kDirPrompt);
    QTest::newRow("BitBtn1") << "BitBtn1" << Q(text::kBrowse);  // the main window's: found first
    QTest::newRow("Label2") << "Label2" << Q(text::kTasksPrompt);
    QTest::newRow("lbl1") << "lbl1" << QStringLiteral("下载完共享");
    QTest::newRow("edt1") << "edt1" << QStringLiteral("30");
    QTest::newRow("lbl2") << "lbl2" << QStringLiteral("分钟后关机");
    QTest::newRow("BitBtn2") << "BitBtn2" << QStringLiteral("刷新当前任务");
    QTest::newRow("BitBtn3") << "BitBtn3" << QStringLiteral("开始监控");
    QTest::newRow("btn1") << "btn1" << QStringLiteral("最小化");
    QTest::newRow("BitBtn4") << "BitBtn4" << QStringLiteral("退出");
    QTest::newRow("lbl3") << "lbl3" << QString();
    QTest::newRow("Label3 (warning)") << "Label3" << QStringLiteral("30");
    QTest::newRow("Label4 (warning)") << "Label4" << QStringLiteral("秒");
  }
  void controlTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    Program program(tmp_->path());
    QCOMPARE(program.TextOf(name.toLatin1().constData()), text);
  }

  void windowsMenusAndList() {
    Program program(tmp_->path());
    QCOMPARE(program.form1.windowTitle(), QStringLiteral("Harlomyx 通用版"));
    QCOMPARE(program.form2.windowTitle(), QStringLiteral("关机"));
    QVERIFY(program.form2.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto* cancel = program.form2.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QVERIFY(cancel->isDefault());
    QCOMPARE(program.form2.findChild<QLabel*>(QStringLiteral("Label1"))->text(), Q(text::kWarningText));
    QCOMPARE(program.form2.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("距关机时间还剩："));

    QStringList items;
    for (const char* name : {"N1", "N2", "N3", "N4"}) {
      auto* action = program.form1.findChild<QAction*>(QString::fromLatin1(name));
      QVERIFY2(action != nullptr, name);
      items << action->text();
    }
    QCOMPARE(items, (QStringList{"全部选择", "全部不选", "显示", "退出"}));
    auto* list = program.Find<QTreeWidget>("lv1");
    QStringList headers;
    for (int column = 0; column < list->columnCount(); ++column) headers << list->headerItem()->text(column);
    QCOMPARE(headers, (QStringList{"任务", "名称", "大小", "进度", "状态", "文件名"}));
  }

  // What a screen reader reads: controls without text of their own carry a name; labels and
  // buttons are read by their visible text.
  void accessibleNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("Edit1") << "Edit1" << Q(text::kAccessibleDirectory);
    QTest::newRow("edt1") << "edt1" << Q(text::kAccessibleShareMinutes);
    QTest::newRow("lv1") << "lv1" << Q(text::kAccessibleTasks);
    QTest::newRow("Label1") << "Label1" << Q(text::kDirPrompt);
    QTest::newRow("lbl1") << "lbl1" << Q(text::kShareBefore);
    QTest::newRow("BitBtn3") << "BitBtn3" << Q(text::kStartWatching);
    QTest::newRow("BitBtn1") << "BitBtn1" << Q(text::kBrowse);
    QTest::newRow("lbl5") << "lbl5" << Q(text::kActionChoice);
  }
  void accessibleNames() {
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    Program program(tmp_->path());
    program.form1.show();
    QWidget* widget = program.form1.findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), spoken);
  }

  void firstUse_data() {
    QTest::addColumn<QByteArray>("settings");  // empty: no file
    QTest::addColumn<bool>("proposeTemp");
    QTest::addColumn<QString>("chosen");       // what the folder chooser answers; empty: cancel
    QTest::addColumn<QString>("edit1");        // "$T" stands for the Temp directory
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("firstUseMessages");
    QTest::addColumn<int>("rows");
    QTest::newRow("nothing known: message, chooser cancelled") << QByteArray() << false << "" << "" << "30" << 1 << 0;
    QTest::newRow("nothing known: a folder chosen") << QByteArray() << false << "$T" << "$T/" << "30" << 1 << 2;
    QTest::newRow("aMule's directory proposed") << QByteArray() << true << "" << "$T/" << "30" << 0 << 2;
    QTest::newRow("stored directory wins over aMule's")
        << QByteArray("[setting]\nDownloaddir=$T\nshareTime=15\n") << true << "" << "$T" << "15" << 0 << 2;
    QTest::newRow("only shareTime stored") << QByteArray("[setting]\nshareTime=45\n") << false << "" << "" << "45" << 1 << 0;
  }
  void firstUse() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, proposeTemp);
    QFETCH(QString, chosen);
    QFETCH(QString, edit1);
    QFETCH(QString, minutes);
    QFETCH(int, firstUseMessages);
    QFETCH(int, rows);
    if (!settings.isEmpty()) WriteSettingsFile(settings.replace("$T", Temp().toUtf8()));
    Program program(tmp_->path(), proposeTemp ? (Temp() + "/").toStdWString() : std::wstring());
    if (!chosen.isEmpty()) program.dialogs.folders.push_back(chosen.replace("$T", Temp()));
    QVERIFY(program.Start());

    QCOMPARE(program.TextOf("Edit1"), edit1.replace("$T", Temp()));
    QCOMPARE(program.TextOf("edt1"), minutes);
    QCOMPARE(program.dialogs.informations.count(Q(text::kFirstUseLinux)), firstUseMessages);
    QCOMPARE(program.dialogs.chooserCalls, firstUseMessages);
    QCOMPARE(static_cast<int>(program.controller.Tasks().Size()), rows);
    QCOMPARE(program.Find<QTreeWidget>("lv1")->topLevelItemCount(), rows);

    // Shown again (from the tray): a configured window reads and asks nothing; one still without a
    // directory asks again.
    program.form1.hide();
    program.form1.show();
    QCoreApplication::processEvents();
    QCOMPARE(program.dialogs.informations.count(Q(text::kFirstUseLinux)),
             edit1.isEmpty() ? 2 * firstUseMessages : firstUseMessages);
  }

  void pathsWithAndWithoutTheFinalSlash() {
    Program program(tmp_->path());
    auto* edit = program.Find<QLineEdit>("Edit1");
    for (const QString& typed : {Temp(), Temp() + "/"}) {
      edit->setText(typed);
      QVERIFY(program.Refresh());
      QCOMPARE(program.controller.Tasks().Size(), std::size_t{2});
      QCOMPARE(QString::fromStdWString(program.controller.Tasks()[0].FullPath).section('/', 0, -2), Temp());
    }
  }

  // aMule's .part.met names the download, its size and how much is there; while watching the ticked
  // rows' progress is read again, and it only ever shows: the monitor goes by the .part files alone.
  void rowsShowWhatTheirPartMetSaysAndItDecidesNothing() {
    const auto writeMet = [&](const QString& name, const testing::MetFile& met) {
      const testing::Bytes bytes = met.Build();
      QFile file(Temp() + "/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    };
    writeMet("001.part.met", testing::EmuleStyle("Debian 12 网络安装.iso", 650'000'000, 4));
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=0\n");
    Program p(tmp_->path(), {}, false, {}, /*details=*/true);
    QVERIFY(p.Start());
    auto* list = p.Find<QTreeWidget>("lv1");
    QCOMPARE(list->topLevelItemCount(), 2);
    QTreeWidgetItem* row = list->findItems("001.part", Qt::MatchExactly).value(0);
    QVERIFY(row != nullptr);
    QCOMPARE(QStringList({row->text(1), row->text(2), row->text(3)}),
             (QStringList{"Debian 12 网络安装.iso", QString::fromStdWString(SizeText(650'000'000)), "50%"}));
    QVERIFY(row->toolTip(4).startsWith("Debian 12 网络安装.iso\n"));
    QTreeWidgetItem* bare = list->findItems("002.part", Qt::MatchExactly).value(0);
    QCOMPARE(bare->text(1), QString());  // no .part.met: the file name alone

    p.form1.OnTickAllChosen();  // the list is filled anew
    QVERIFY(p.StartStop());
    row = list->findItems("001.part", Qt::MatchExactly).value(0);
    writeMet("001.part.met", testing::EmuleStyle("Debian 12 网络安装.iso", 650'000'000, 0));
    // 002 is paused (its status tag says so): the 状态 column shows it, and the watch goes on.
    writeMet("002.part.met", testing::MetFile().Number(0x14, 1));
    QVERIFY(p.Tick());
    QVERIFY(QTest::qWaitFor([&] { return row->text(3) == "100%"; }));
    bare = list->findItems("002.part", Qt::MatchExactly).value(0);
    QVERIFY(QTest::qWaitFor([&] { return bare->text(4) == "已暂停"; }));
    QCOMPARE(p.controller.State(), MonitorState::Watching);  // 100%, but 001.part is still there
    QCOMPARE(row->checkState(0), Qt::Checked);
  }

  // 进度 is a bar with the percentage on it, drawn by the list's style: filled as far as the download
  // is done, its text readable on both of its parts; a row of unknown progress keeps its empty cell.
  void progressIsABarWithItsPercentageOnIt() {
    const auto writeMet = [&](const QString& name, std::uint64_t gapStart) {
      testing::MetFile met;
      met.String(testing::kName, "x.iso").Number(testing::kSize, 1000);
      if (gapStart < 1000) met.Gap(0, gapStart, 1000);
      const testing::Bytes bytes = met.Build();
      QFile file(Temp() + "/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    };
    writeMet("001.part.met", 0);  // 0%
    Touch(Temp() + "/003.part");
    writeMet("003.part.met", 570);  // 57%
    Touch(Temp() + "/004.part");
    writeMet("004.part.met", 1000);  // 100%; 002.part has none: unknown
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=0\n");
    Program p(tmp_->path(), {}, false, {}, /*details=*/true);
    QVERIFY(p.Start());
    auto* list = p.Find<QTreeWidget>("lv1");
    QCOMPARE(list->topLevelItemCount(), 4);
    const auto cellOf = [&](const char* part) {
      QTreeWidgetItem* item = list->findItems(QString::fromLatin1(part), Qt::MatchExactly).value(0);
      return item != nullptr ? list->visualRect(list->model()->index(list->indexOfTopLevelItem(item), 3)) : QRect();
    };
    const QRect none = cellOf("001.part"), unknown = cellOf("002.part"), some = cellOf("003.part"), all = cellOf("004.part");
    QVERIFY(none.width() > 20);
    const QImage picture = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto at = [&](int x, int y) { return picture.pixel(x, y) & 0xFFFFFFu; };
    const auto column = [&](const QRect& cell, int x) {
      std::vector<QRgb> pixels;
      for (int y = cell.top(); y <= cell.bottom(); ++y) pixels.push_back(at(x, y));
      return pixels;
    };
    // Inside each bar, clear of its percentage: the left end of the full one, the right of the empty.
    const std::vector<QRgb> full = column(all, all.left() + 4), empty = column(none, none.right() - 4);
    const QRgb background = at(unknown.left() + 4, unknown.center().y());
    int differing = 0;
    for (std::size_t k = 0; k < full.size(); ++k) differing += full[k] != empty[k];
    QVERIFY2(differing >= static_cast<int>(full.size()) / 2, "the filled part stands out from the rest of the bar");
    // Each column counts as filled when its pixels are mostly the full bar's, as empty when mostly
    // the empty bar's (the percentage's pixels are neither); the percentage's contrast is the most
    // any of its pixels differs in luminance from the bar behind it.
    struct Look {
      int filled = 0, empty = 0, contrastFilled = 0, contrastEmpty = 0;
      double Fraction() const { return filled + empty > 0 ? static_cast<double>(filled) / (filled + empty) : -1; }
    };
    const auto lookOf = [&](const QRect& cell) {
      Look look;
      // The bar stands a pixel inside its cell, its frame another: only the columns within.
      for (int x = cell.left() + 2; x <= cell.right() - 2; ++x) {
        int asFull = 0, asEmpty = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
          const auto k = static_cast<std::size_t>(y - cell.top());
          if (full[k] == empty[k]) continue;
          asFull += at(x, y) == full[k];
          asEmpty += at(x, y) == empty[k];
        }
        if (asFull == 0 && asEmpty == 0) continue;
        const bool filled = asFull > asEmpty;
        (filled ? look.filled : look.empty) += 1;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
          const auto k = static_cast<std::size_t>(y - cell.top());
          const QRgb pixel = at(x, y);
          if (pixel == full[k] || pixel == empty[k]) continue;
          int& contrast = filled ? look.contrastFilled : look.contrastEmpty;
          contrast = std::max(contrast, std::abs(qGray(pixel) - qGray(filled ? full[k] : empty[k])));
        }
      }
      return look;
    };
    // The percentage on an empty bar, the best case of any text: the others stand out at least half
    // as much wherever they lie.
    const int yardstick = lookOf(none).contrastEmpty;
    QVERIFY2(yardstick >= 64, "0% is written");
    const struct {
      QRect cell;
      double low, high;
      bool textOnFilled, textOnEmpty;
    } cases[] = {
        {none, 0, 0.08, false, true},
        {some, 0.57 - 0.08, 0.57 + 0.08, true, true},
        {all, 0.92, 1, true, false},
    };
    for (const auto& c : cases) {
      const Look look = lookOf(c.cell);
      const QByteArray what = QByteArray::number(c.low);
      QVERIFY2(look.filled + look.empty >= c.cell.width() / 2, what);
      QVERIFY2(look.Fraction() >= c.low && look.Fraction() <= c.high, what + ": " + QByteArray::number(look.Fraction()));
      if (c.textOnFilled) QVERIFY2(2 * look.contrastFilled >= yardstick, what);
      if (c.textOnEmpty) QVERIFY2(2 * look.contrastEmpty >= yardstick, what);
    }
    // An empty bar is still a bar: something of it in nearly every column of its cell.
    int marked = 0;
    for (int x = none.left(); x <= none.right(); ++x) {
      bool found = false;
      for (int y = none.top(); y <= none.bottom(); ++y) found = found || at(x, y) != background;
      marked += found;
    }
    QVERIFY(marked >= none.width() * 8 / 10);
    // Unknown: the cell is the list's background, nothing of a bar.
    for (int x = unknown.left() + 1; x < unknown.right(); ++x) {
      for (int y = unknown.top() + 1; y < unknown.bottom(); ++y) QCOMPARE(at(x, y), background);
    }
  }

  void ticksFollowTheCheckBoxesAndTheMenu() {
    auto program = std::make_unique<Program>(tmp_->path());
    program->Find<QLineEdit>("Edit1")->setText(Temp());
    QVERIFY(program->Refresh());
    auto* list = program->Find<QTreeWidget>("lv1");
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QCOMPARE(program->controller.Tasks().CheckedCount(), std::size_t{1});
    QVERIFY(program->controller.Tasks()[1].Checked);
    program->form1.OnTickAllChosen();
    QCOMPARE(program->controller.Tasks().CheckedCount(), std::size_t{2});
    QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);
    program->form1.OnUntickAllChosen();
    QCOMPARE(program->controller.Tasks().CheckedCount(), std::size_t{0});
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
  }

  void refusalNotices_data() {
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("tickAll");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("information");
    QTest::addColumn<QString>("error");
    QTest::newRow("no tasks") << "/nonexistent-hx-dir/" << true << "30" << Q(text::kNoTasks) << "";
    QTest::newRow("nothing ticked") << "$T/" << false << "30" << Q(text::kNothingTicked) << "";
    QTest::newRow("minutes not a number") << "$T/" << true << "abc" << ""
                                          << QString::fromStdWString(ErrorDisplayText(NotAnIntegerText(L"abc")));
  }
  void refusalNotices() {
    QFETCH(QString, directory);
    QFETCH(bool, tickAll);
    QFETCH(QString, minutes);
    QFETCH(QString, information);
    QFETCH(QString, error);
    Program program(tmp_->path());
    program.Find<QLineEdit>("Edit1")->setText(directory.replace("$T", Temp()));
    QVERIFY(program.Refresh());
    if (tickAll) program.form1.OnTickAllChosen();
    program.Find<QLineEdit>("edt1")->setText(minutes);
    QVERIFY(program.StartStop());
    QCOMPARE(program.dialogs.informations, information.isEmpty() ? QStringList() : QStringList{information});
    QCOMPARE(program.dialogs.errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(program.controller.State(), MonitorState::Idle);
    QCOMPARE(program.TextOf("BitBtn3"), QStringLiteral("开始监控"));
    QVERIFY(!program.keepAwake.held);
  }

  // Watching, completion, the balloon, the sharing countdown, the warning and the power request.
  void theWholeRoadToThePowerRequest() {
    auto program = Watching("1");
    Program& p = *program;
    auto* timer1 = p.form1.findChild<QTimer*>(QStringLiteral("Timer1"));
    auto* tmr1 = p.form1.findChild<QTimer*>(QStringLiteral("tmr1"));
    QCOMPARE(p.controller.State(), MonitorState::Watching);
    QVERIFY(timer1->isActive());
    QCOMPARE(p.TextOf("BitBtn3"), QStringLiteral("停止监控"));
    for (const char* name : {"lv1", "edt1", "BitBtn2", "BitBtn1"}) {
      QVERIFY2(!p.form1.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled(), name);
    }
    QVERIFY(p.keepAwake.held);

    QSignalSpy balloons(&p.form1, &ui_qt::MainWindow::balloonShown);
    QVERIFY(p.Tick());
    // Files without their .part.met: no progress, so no estimate before the ticks' indicator.
    QCOMPARE(p.TextOf("lbl3"), QStringLiteral("预计完成时间未知  >"));
    QVERIFY(QFile::remove(Temp() + "/001.part"));
    QVERIFY(p.Tick());
    QCOMPARE(p.controller.State(), MonitorState::Watching);  // 002.part is still there
    QCOMPARE(p.TextOf("lbl3"), QStringLiteral("预计完成时间未知  >>"));
    QVERIFY(QFile::remove(Temp() + "/002.part"));
    QVERIFY(p.Tick());
    QCOMPARE(p.controller.State(), MonitorState::Sharing);
    QVERIFY(!timer1->isActive());
    QVERIFY(tmr1->isActive());
    QCOMPARE(balloons.count(), 1);
    QCOMPARE(balloons.at(0).at(0).toString(), QStringLiteral("Harlomyx"));
    QCOMPARE(balloons.at(0).at(1).toString(), QStringLiteral("下载已完成,进入共享：1分钟后关机！"));
    QCOMPARE(p.TextOf("lbl3"), QStringLiteral("进入共享：1分钟后关机！>"));
    QVERIFY(p.keepAwake.held);

    for (int tick = 1; tick <= 60; ++tick) p.form1.OnShareTimer();
    QVERIFY(!p.form2.isVisible());
    p.form1.OnShareTimer();  // the 61st sharing tick
    QVERIFY(p.form2.isVisible());
    QCOMPARE(p.controller.State(), MonitorState::Idle);
    QCOMPARE(p.TextOf("BitBtn3"), QStringLiteral("开始监控"));
    QCOMPARE(p.TextOf("lbl3"), QString());
    QVERIFY(p.keepAwake.held);  // the warning counts: still awake

    auto* seconds = p.form2.findChild<QLabel*>(QStringLiteral("Label3"));
    QCOMPARE(seconds->text(), QStringLiteral("30"));
    p.form2.OnTimer();
    QCOMPARE(seconds->text(), QStringLiteral("29"));
    for (int tick = 2; tick <= 30; ++tick) p.form2.OnTimer();
    QCOMPARE(seconds->text(), QStringLiteral("0"));
    QVERIFY(p.power.requests.empty());
    p.form2.OnTimer();  // the 31st tick
    QCOMPARE(p.power.requests, std::vector<PowerAction>{PowerAction::PowerOff});
    QVERIFY(p.form2.isVisible());
    QVERIFY(p.dialogs.informations.isEmpty());
  }

  // The warning is not modal: the main window is idle and enabled while it counts. A new watch
  // started then cancels the warning, which must never ask for the action under a running watch.
  void startingAWatchDuringTheWarningCancelsIt() {
    auto program = Watching("0");
    Program& p = *program;
    QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
    QVERIFY(p.Tick());
    p.form1.OnShareTimer();
    QVERIFY(p.form2.isVisible());

    Touch(Temp() + QStringLiteral("/003.part"));  // a download still running
    QVERIFY(p.Refresh());
    p.form1.OnTickAllChosen();
    QVERIFY(p.StartStop());
    QCOMPARE(p.controller.State(), MonitorState::Watching);
    QVERIFY(!p.form2.isVisible());
    for (int tick = 0; tick < 40; ++tick) p.form2.OnTimer();
    QVERIFY(p.power.requests.empty());
    QCOMPARE(p.controller.State(), MonitorState::Watching);
    QVERIFY(p.keepAwake.held);
  }

  void aVanishedDirectoryIsNeverCompletion() {
    auto program = Watching("0");
    QVERIFY(QDir(Temp()).removeRecursively());
    for (int tick = 0; tick < 3; ++tick) QVERIFY(program->Tick());
    QCOMPARE(program->controller.State(), MonitorState::Watching);
    QVERIFY(QDir().mkpath(Temp()));  // back, empty: now the downloads are done
    QVERIFY(program->Tick());
    QCOMPARE(program->controller.State(), MonitorState::Sharing);
  }

  // A tick whose probes hang (a share whose server went away) freezes nothing: the handler returns,
  // later ticks start no second round, 停止监控 acts at once, and the stuck round's late answer,
  // though every file is gone by then, is no completion.
  void aStuckProbeFreezesNothingAndItsLateAnswerDecidesNothing() {
    auto program = Watching("0");
    Program& p = *program;
    QCOMPARE(p.controller.State(), MonitorState::Watching);
    QSignalSpy balloons(&p.form1, &ui_qt::MainWindow::balloonShown);
    p.disk.Close();
    const int before = p.disk.Arrived();
    p.form1.OnWatchTimer();
    QVERIFY(QTest::qWaitFor([&] { return p.disk.Arrived() == before + 1; }));
    for (int tick = 0; tick < 3; ++tick) p.form1.OnWatchTimer();
    QTest::qWait(50);
    QCOMPARE(p.disk.Arrived(), before + 1);  // one probe waiting, no second round behind it
    QVERIFY(p.controller.WorkPending());
    QCOMPARE(p.TextOf("lbl3"), Q(text::kEstimateUnknown));  // the indicator moves only with a verdict

    QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
    p.form1.OnStartStopClicked();
    QCOMPARE(p.controller.State(), MonitorState::Idle);
    QCOMPARE(p.TextOf("BitBtn3"), QStringLiteral("开始监控"));
    QVERIFY(!p.keepAwake.held);
    p.disk.Open();
    QVERIFY(QTest::qWaitFor([&] { return p.controller.JobsRunning() == 0; }));
    QCoreApplication::processEvents();
    QCOMPARE(p.controller.State(), MonitorState::Idle);
    QCOMPARE(balloons.count(), 0);
    QVERIFY(!p.form1.findChild<QTimer*>(QStringLiteral("tmr1"))->isActive());
  }

  // A listing stuck on the directory keeps the rows locked (no start, no ticks) but never the exit;
  // its late rows are dropped.
  void aStuckListingLocksTheRowsButNotTheExit() {
    Program p(tmp_->path());
    p.Find<QLineEdit>("Edit1")->setText(Temp());
    p.disk.Close();
    p.form1.OnRefreshClicked();
    QVERIFY(p.controller.WorkPending());
    p.form1.OnTickAllChosen();
    p.form1.OnStartStopClicked();
    QCOMPARE(p.controller.State(), MonitorState::Idle);
    QVERIFY(p.dialogs.informations.isEmpty());
    QSignalSpy quit(&p.form1, &ui_qt::MainWindow::quitRequested);
    p.form1.OnExitClicked();
    QCOMPARE(quit.count(), 1);
    QVERIFY(SettingsFileBytes().contains("Downloaddir=" + Temp().toUtf8()));
    p.disk.Open();
    QVERIFY(QTest::qWaitFor([&] { return p.controller.JobsRunning() == 0; }));
    QCoreApplication::processEvents();
    QCOMPARE(p.controller.Tasks().Size(), std::size_t{0});
    QCOMPARE(p.Find<QTreeWidget>("lv1")->topLevelItemCount(), 0);
  }

  // A ticked row whose file is already gone would count as finished on the first tick: the start is
  // refused, naming it.
  void aTickedFileMissingAtStartRefusesTheStart() {
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=0\n");
    Program p(tmp_->path());
    QVERIFY(p.Start());
    p.form1.OnTickAllChosen();
    QVERIFY(QFile::remove(Temp() + "/001.part"));
    QVERIFY(p.StartStop());
    QCOMPARE(p.controller.State(), MonitorState::Idle);
    QCOMPARE(p.TextOf("BitBtn3"), QStringLiteral("开始监控"));
    QCOMPARE(p.dialogs.informations,
             QStringList{QString::fromStdWString(FillText(text::kMissingAtStart, {L"001.part"}))});
  }

  void aFailedPowerRequestIsToldOnceAndCloses() {
    auto program = Watching("0");
    Program& p = *program;
    p.power.outcome = PowerOutcome::Failed(L"logind said no");
    QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
    QVERIFY(p.Tick());
    p.form1.OnShareTimer();
    QVERIFY(p.form2.isVisible());
    for (int tick = 0; tick < 31 + 5; ++tick) p.form2.OnTimer();
    QCOMPARE(p.power.requests.size(), std::size_t{1});
    QCOMPARE(p.dialogs.informations, QStringList{QStringLiteral("关机失败！")});
    QVERIFY(!p.form2.isVisible());
    QCOMPARE(p.form2.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("30"));
    QVERIFY(!p.keepAwake.held);
  }

  void escapeCancelsTheWarningAndItStartsAgainFromThirty() {
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=0\n");
    Program p(tmp_->path());
    QVERIFY(p.Start());
    QVERIFY(RoadToWarning(p));
    QVERIFY(p.keepAwake.held);
    for (int tick = 0; tick < 18; ++tick) p.form2.OnTimer();
    QCOMPARE(p.form2.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("12"));
    QTest::keyClick(&p.form2, Qt::Key_Escape);
    QVERIFY(!p.form2.isVisible());
    QVERIFY(!p.form2.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    QVERIFY(!p.keepAwake.held);
    QVERIFY(RoadToWarning(p));
    QCOMPARE(p.form2.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("30"));
    p.form2.close();  // the close box cancels too
    QVERIFY(!p.form2.isVisible());
    QVERIFY(!p.controller.WarningCounting());
    for (int tick = 0; tick < 40; ++tick) p.form2.OnTimer();
    QVERIFY(p.power.requests.empty());
  }

  void exitRules_data() {
    QTest::addColumn<QString>("state");       // idle, watching, sharing
    QTest::addColumn<bool>("byCloseBox");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("saved");
    QTest::newRow("idle: saves and ends") << "idle" << false << QList<bool>{} << 0 << true << true;
    QTest::newRow("sharing: saves and ends") << "sharing" << false << QList<bool>{} << 0 << true << true;
    QTest::newRow("watching, No: stays") << "watching" << false << QList<bool>{false} << 1 << false << false;
    QTest::newRow("watching, Yes: ends unsaved") << "watching" << false << QList<bool>{true} << 1 << true << false;
    QTest::newRow("close box watching, Yes: asked once") << "watching" << true << QList<bool>{true, true} << 1 << true
                                                         << false;
    QTest::newRow("close box idle") << "idle" << true << QList<bool>{} << 0 << true << true;
  }
  void exitRules() {
    QFETCH(QString, state);
    QFETCH(bool, byCloseBox);
    QFETCH(QList<bool>, answers);
    QFETCH(int, questions);
    QFETCH(bool, quits);
    QFETCH(bool, saved);
    auto program = Watching("25");
    Program& p = *program;
    if (state == "idle") QVERIFY(p.StartStop());
    if (state == "sharing") {
      QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
      QVERIFY(p.Tick());
      QCOMPARE(p.controller.State(), MonitorState::Sharing);
    }
    WriteSettingsFile("[setting]\nshareTime=99\n");  // what the file holds before Exit
    p.Find<QLineEdit>("Edit1")->setText(Temp() + "/下载/");
    for (bool answer : answers) p.dialogs.answers.push_back(answer);
    QSignalSpy quit(&p.form1, &ui_qt::MainWindow::quitRequested);

    if (byCloseBox) {
      p.form1.close();
    } else {
      p.form1.OnExitClicked();
    }
    QCOMPARE(p.dialogs.questions.size(), questions);
    QCOMPARE(quit.count(), quits ? 1 : 0);
    QCOMPARE(p.form1.QuitRequested(), quits);
    const QByteArray expected = saved ? "[setting]\nshareTime=25\nDownloaddir=" + Temp().toUtf8() + "/下载/\nAction=poweroff\nCloseClient=1\nCloseClientSeconds=60\nAllTempDirs=1\n"
                                      : QByteArray("[setting]\nshareTime=99\n");
    QCOMPARE(SettingsFileBytes(), expected);
    if (quits) QVERIFY(!p.keepAwake.held);
  }

  // The session ends (log-out, the program's own power-off): the settings are saved quietly as 退出
  // would save them, never while watching, and nothing is asked.
  void sessionEndSavesQuietlyUnlessWatching_data() {
    QTest::addColumn<QString>("state");  // idle, watching, sharing
    QTest::addColumn<bool>("saved");
    QTest::newRow("idle") << "idle" << true;
    QTest::newRow("sharing") << "sharing" << true;
    QTest::newRow("watching") << "watching" << false;
  }
  void sessionEndSavesQuietlyUnlessWatching() {
    QFETCH(QString, state);
    QFETCH(bool, saved);
    auto program = Watching("25");
    Program& p = *program;
    if (state == "idle") QVERIFY(p.StartStop());
    if (state == "sharing") {
      QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
      QVERIFY(p.Tick());
      QCOMPARE(p.controller.State(), MonitorState::Sharing);
    }
    WriteSettingsFile("[setting]\nshareTime=99\n");
    p.Find<QLineEdit>("Edit1")->setText(Temp() + "/下载/");
    p.form1.OnSessionEnding();
    const QByteArray expected = saved ? "[setting]\nshareTime=25\nDownloaddir=" + Temp().toUtf8() + "/下载/\nAction=poweroff\nCloseClient=1\nCloseClientSeconds=60\nAllTempDirs=1\n"
                                      : QByteArray("[setting]\nshareTime=99\n");
    QCOMPARE(SettingsFileBytes(), expected);
    QVERIFY(p.dialogs.questions.isEmpty());
    QVERIFY(p.dialogs.informations.isEmpty());
  }

  // SIGTERM or SIGHUP (the session's end, systemctl, a power-off another program started): the
  // program ends in order whatever it is doing. Saved as at the session's end (never while
  // watching), nothing asked, and nothing that comes after it leads to a request.
  void aQuitSignalEndsWithoutAQuestion_data() {
    QTest::addColumn<QString>("state");  // idle, watching, warning
    QTest::addColumn<bool>("saved");
    QTest::newRow("idle") << "idle" << true;
    QTest::newRow("watching") << "watching" << false;
    QTest::newRow("warning") << "warning" << true;
  }
  void aQuitSignalEndsWithoutAQuestion() {
    QFETCH(QString, state);
    QFETCH(bool, saved);
    auto program = Watching("0");
    Program& p = *program;
    if (state == "idle") QVERIFY(p.StartStop());
    if (state == "warning") {
      QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
      QVERIFY(p.Tick());
      p.form1.OnShareTimer();
      QVERIFY(p.form2.isVisible());
    }
    WriteSettingsFile("[setting]\nshareTime=99\n");
    p.dialogs.answers = {false, false};  // a question would keep the program
    QSignalSpy quit(&p.form1, &ui_qt::MainWindow::quitRequested);

    p.form1.OnQuitSignal();
    QCOMPARE(quit.count(), 1);
    QVERIFY(p.form1.QuitRequested());
    // The application's quit then closes the windows: they let it.
    QVERIFY(p.form1.close());
    QVERIFY(p.form2.close());
    QCOMPARE(p.dialogs.questions, QStringList());
    QCOMPARE(p.dialogs.informations, QStringList());
    const QByteArray expected = saved ? "[setting]\nshareTime=0\nDownloaddir=" + Temp().toUtf8() + "/\nAction=poweroff\nCloseClient=1\nCloseClientSeconds=60\nAllTempDirs=1\n"
                                      : QByteArray("[setting]\nshareTime=99\n");
    QCOMPARE(SettingsFileBytes(), expected);
    QVERIFY(!p.keepAwake.held);

    // Until the loop ends: the downloads finish and every timer runs out, and no request comes.
    QFile::remove(Temp() + "/001.part");
    QFile::remove(Temp() + "/002.part");
    QVERIFY(p.Tick());
    for (int tick = 0; tick < 5; ++tick) p.form1.OnShareTimer();
    for (int tick = 0; tick < 40; ++tick) p.form2.OnTimer();
    QVERIFY(p.power.requests.empty());
    QCOMPARE(p.dialogs.questions, QStringList());
  }

  // The action stored in setting.ini (chosen elsewhere) is written back as it was: Exit loses no key
  // (and adds the client's close, with its defaults).
  void exitKeepsTheStoredAction() {
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=5\nAction=hibernate\n");
    Program p(tmp_->path());
    QVERIFY(p.Start());
    p.form1.OnExitClicked();
    QVERIFY(p.form1.QuitRequested());
    QCOMPARE(SettingsFileBytes(),
             "[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=5\nAction=hibernate\nCloseClient=1\nCloseClientSeconds=60\nAllTempDirs=1\n");
  }

  void anUnwritableSettingsFileAsksWhetherToExitWithoutSaving() {
    Program p(tmp_->path());
    QFile blocker(tmp_->path() + "/cfg");  // a file where the settings directory should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy quit(&p.form1, &ui_qt::MainWindow::quitRequested);
    p.dialogs.answers = {false, true};

    p.form1.OnExitClicked();  // No: stays
    QCOMPARE(p.dialogs.errors.size(), 1);
    QVERIFY(p.dialogs.errors[0].startsWith("Unable to write to " + tmp_->path() + "/cfg/harlomyx/setting.ini"));
    QCOMPARE(p.dialogs.questions, QStringList{Q(text::kExitWithoutSaving)});
    QCOMPARE(quit.count(), 0);

    p.form1.OnExitClicked();  // Yes: ends without saving
    QCOMPARE(p.dialogs.errors.size(), 2);
    QCOMPARE(quit.count(), 1);
  }

  void withoutATrayMinimiseMinimises() {
    Program p(tmp_->path(), {}, /*tray=*/false);
    p.Find<QLineEdit>("Edit1")->setText(Temp() + "/");
    p.form1.show();
    QCoreApplication::processEvents();
    QSignalSpy balloons(&p.form1, &ui_qt::MainWindow::balloonShown);
    p.form1.OnHideClicked();
    QVERIFY(p.form1.isVisible());
    QVERIFY(p.form1.windowState().testFlag(Qt::WindowMinimized));
    QCOMPARE(balloons.count(), 0);
    p.form1.OnTrayShowChosen();  // 显示 works without a tray as well
    QVERIFY(!p.form1.windowState().testFlag(Qt::WindowMinimized));
  }

  // Each locale's language, chosen as the Windows program and the watcher choose theirs: Traditional
  // Chinese for Taiwan, Hong Kong and Macau, the program's own Simplified for every other Chinese
  // and for C, English for every language without a translation.
  void languageOfTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("start");    // the start button
    QTest::addColumn<QString>("sharing");  // the status line while sharing
    QTest::addColumn<QString>("lost");     // and while the folder's storage is lost
    QTest::addColumn<QString>("refresh");  // BitBtn2, in a window made under the translation
    QTest::addColumn<QString>("seconds");  // Label4
    const auto row = [](const char* locale, bool translated, const char* start, const char* sharing,
                        const char* lost, const char* refresh, const char* seconds) {
      QTest::newRow(locale) << QString::fromUtf8(locale) << translated << QString::fromUtf8(start)
                            << QString::fromUtf8(sharing) << QString::fromUtf8(lost) << QString::fromUtf8(refresh)
                            << QString::fromUtf8(seconds);
    };
    for (const char* locale : {"zh_TW.UTF-8", "zh_HK.UTF-8", "zh_MO", "zh_TW"}) {
      row(locale, true, "開始監控", "進入分享：5 分鐘後關機！>>",
          "無法存取下載資料夾所在的磁碟或網路共用，暫不判斷任務是否完成>", "重新整理任務", "秒");
    }
    for (const char* locale : {"zh_CN.UTF-8", "zh_SG", "C.UTF-8", "C"}) {
      row(locale, false, "开始监控", "进入共享：5分钟后关机！>>",
          "下载目录所在的磁盘或共享无法访问，暂不判断任务是否完成>", "刷新当前任务", "秒");
    }
    for (const char* locale : {"en_US", "de_DE", "ja_JP.UTF-8"}) {
      row(locale, true, "Start watching", "Sharing: 5 minutes, then power off!>>",
          "The download folder's drive or share cannot be reached; nothing counts as finished for now>", "Refresh tasks", "s");
    }
  }
  void languageOfTheLocale() {
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    QFETCH(QString, start);
    QFETCH(QString, sharing);
    QFETCH(QString, lost);
    QFETCH(QString, refresh);
    QFETCH(QString, seconds);
    QTranslator translator;
    QCOMPARE(ui_qt::LoadTranslation(translator, QLocale(locale)), translated);
    if (translated) QCoreApplication::installTranslator(&translator);
    QCOMPARE(ui_qt::T(text::kStartWatching), start);
    QCOMPARE(ui_qt::StatusWords({L"5", PowerAction::PowerOff, 2}), sharing);
    QCOMPARE(ui_qt::StatusWords({std::nullopt, PowerAction::PowerOff, 1, true}), lost);
    // The first use names aMule's folder, never a Windows client's, in every language.
    const QString firstUse = ui_qt::NoticeWords(Notice{Notice::Kind::FirstUse, {}});
    QVERIFY2(firstUse.contains(QStringLiteral("~/.aMule/Temp")), qPrintable(firstUse));
    QVERIFY2(!firstUse.contains(QStringLiteral("C:\\")), qPrintable(firstUse));
    {
      Program p(tmp_->path());
      QCOMPARE(p.TextOf("BitBtn2"), refresh);
      QCOMPARE(p.TextOf("Label4"), seconds);
    }
    if (!translated) return;
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(ui_qt::T(text::kStartWatching), QStringLiteral("开始监控"));
  }
  // ---- the choice of action ----

  void theChoiceGreysOutWhatTheMachineCannotDo_data() {
    QTest::addColumn<PowerAvailability>("availability");
    QTest::addColumn<QList<bool>>("offered");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("everything") << Offering(Unavailable::No, Unavailable::No, Unavailable::No)
                                << QList<bool>{true, true, true, true} << QString();
    QTest::newRow("no sleep state, hibernation off")
        << Offering(Unavailable::No, Unavailable::NoSleepState, Unavailable::HibernationOff)
        << QList<bool>{true, true, false, false}
        << QStringLiteral("睡眠不可用：本机没有可用的睡眠状态\n休眠不可用：本机未开启休眠");
    QTest::newRow("restart not allowed") << Offering(Unavailable::NotAllowed, Unavailable::No, Unavailable::No)
                                         << QList<bool>{true, false, true, true}
                                         << QStringLiteral("重启不可用：系统不允许当前用户执行此操作");
  }
  void theChoiceGreysOutWhatTheMachineCannotDo() {
    QFETCH(PowerAvailability, availability);
    QFETCH(QList<bool>, offered);
    QFETCH(QString, tooltip);
    Program p(tmp_->path(), {}, false, availability);
    auto* choice = p.Find<QComboBox>("cbb1");
    QVERIFY(choice != nullptr);
    QStringList items;
    for (int i = 0; i < choice->count(); ++i) items << choice->itemText(i);
    QCOMPARE(items, (QStringList{"关机", "重启", "睡眠", "休眠"}));
    QCOMPARE(choice->toolTip(), tooltip);
    QCOMPARE(p.TextOf("lbl5"), QStringLiteral("下载完成后："));

    const QStringList shareLabels{"分钟后关机", "分钟后重启", "分钟后睡眠", "分钟后休眠"};
    for (int i = 0; i < choice->count(); ++i) {
      const bool enabled = choice->model()->flags(choice->model()->index(i, 0)).testFlag(Qt::ItemIsEnabled);
      QCOMPARE(enabled, offered[i]);
      const PowerAction before = p.controller.Action();
      choice->setCurrentIndex(i);  // as if chosen, greyed or not
      const PowerAction now = offered[i] ? kPowerActions[static_cast<std::size_t>(i)] : before;
      QCOMPARE(p.controller.Action(), now);
      QCOMPARE(choice->currentIndex(), static_cast<int>(now));
      QCOMPARE(p.TextOf("lbl2"), shareLabels[static_cast<int>(now)]);
    }
    // The arrow keys pass over a greyed item.
    choice->setCurrentIndex(0);
    QTest::keyClick(choice, Qt::Key_Down);
    const int next = offered[1] ? 1 : 2;
    QCOMPARE(choice->currentIndex(), next);
    QCOMPARE(p.controller.Action(), kPowerActions[next]);
  }

  void theChoiceIsDisabledWhileWatchingOrSharing() {
    auto program = Watching("1");
    Program& p = *program;
    auto* choice = p.Find<QComboBox>("cbb1");
    QVERIFY(!choice->isEnabled());
    choice->setCurrentIndex(2);  // slipped through: put back, and the monitor keeps its action
    QCOMPARE(p.controller.Action(), PowerAction::PowerOff);
    QCOMPARE(choice->currentIndex(), 0);
    QCOMPARE(p.TextOf("lbl2"), QStringLiteral("分钟后关机"));
    QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
    QVERIFY(p.Tick());
    QCOMPARE(p.controller.State(), MonitorState::Sharing);
    QVERIFY(!choice->isEnabled());
    QVERIFY(p.StartStop());
    QCOMPARE(p.controller.State(), MonitorState::Idle);
    QVERIFY(choice->isEnabled());
    choice->setCurrentIndex(2);
    QCOMPARE(p.controller.Action(), PowerAction::Sleep);
  }

  // The keyboard reaches the choice after the minutes box; a screen reader reads its item and, through
  // the label it belongs to, "下载完成后：".
  void theChoiceIsReachedByKeyboardAndScreenReader() {
    Program p(tmp_->path());
    p.form1.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(p.Find<QComboBox>("cbb1"));
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("关机"));
    const auto labels = accessible->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.at(0).first->text(QAccessible::Name), QStringLiteral("下载完成后："));
    // 最晚's time field is read by its check box's word.
    QAccessibleInterface* latest = QAccessible::queryAccessibleInterface(p.Find<QTimeEdit>("tme1"));
    QVERIFY(latest != nullptr);
    QCOMPARE(latest->text(QAccessible::Name), QStringLiteral("最晚"));

    // Then 最晚 and the client's close, which stand under the choice.
    const QStringList named{"Edit1", "BitBtn1", "BitBtn2", "BitBtn3", "lv1",  "edt1",
                            "cbb1",  "chk1",    "tme1",    "chk2",    "BitBtn4", "btn1"};
    QStringList order;
    QWidget* widget = p.Find<QWidget>("Edit1");
    do {
      if (named.contains(widget->objectName()) && !order.contains(widget->objectName())) order << widget->objectName();
      widget = widget->nextInFocusChain();
    } while (widget != p.Find<QWidget>("Edit1"));
    QCOMPARE(order, named);
  }

  // The Action key of setting.ini: taken when the machine can do it, otherwise 关机 and one notice
  // for the whole run; Exit writes what the choice holds.
  void aStoredActionIsTakenOrFallsBackOnce_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<PowerAvailability>("availability");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QByteArray>("written");
    const PowerAvailability all{};
    QTest::newRow("sleep, offered") << QByteArray("sleep") << all << int(PowerAction::Sleep) << QString()
                                    << QByteArray("sleep");
    QTest::newRow("hibernate, switched off")
        << QByteArray("hibernate") << Offering(Unavailable::No, Unavailable::No, Unavailable::HibernationOff)
        << int(PowerAction::PowerOff) << QStringLiteral("本机现在无法休眠（本机未开启休眠），下载完成后将改为关机。")
        << QByteArray("poweroff");
    QTest::newRow("restart, not allowed")
        << QByteArray("reboot") << Offering(Unavailable::NotAllowed, Unavailable::No, Unavailable::No)
        << int(PowerAction::PowerOff)
        << QStringLiteral("本机现在无法重启（系统不允许当前用户执行此操作），下载完成后将改为关机。")
        << QByteArray("poweroff");
    QTest::newRow("unknown value") << QByteArray("standby") << all << int(PowerAction::PowerOff) << QString()
                                   << QByteArray("poweroff");
  }
  void aStoredActionIsTakenOrFallsBackOnce() {
    QFETCH(QByteArray, stored);
    QFETCH(PowerAvailability, availability);
    QFETCH(int, action);
    QFETCH(QString, notice);
    QFETCH(QByteArray, written);
    // No directory yet: every show reads setting.ini again (and asks for the directory).
    WriteSettingsFile("[setting]\nshareTime=5\nAction=" + stored + "\n");
    Program p(tmp_->path(), {}, false, availability);
    QVERIFY(p.Start());
    QCOMPARE(p.controller.Action(), PowerAction(action));
    QCOMPARE(p.Find<QComboBox>("cbb1")->currentIndex(), action);
    QCOMPARE(p.TextOf("lbl2"), Q(TextsFor(PowerAction(action)).shareLabel));
    p.form1.hide();
    p.form1.show();
    QCoreApplication::processEvents();
    QVERIFY(p.Settled());
    QStringList expected{Q(text::kFirstUseLinux), Q(text::kFirstUseLinux)};
    if (!notice.isEmpty()) expected.prepend(notice);
    QCOMPARE(p.dialogs.informations, expected);

    p.form1.OnExitClicked();
    QVERIFY(p.form1.QuitRequested());
    QVERIFY2(SettingsFileBytes().contains("\nAction=" + written + "\n"), SettingsFileBytes().constData());
  }

  void exitWritesTheChosenAction() {
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=5\n");
    Program p(tmp_->path());
    QVERIFY(p.Start());
    p.Find<QComboBox>("cbb1")->setCurrentIndex(1);
    p.form1.OnExitClicked();
    QCOMPARE(SettingsFileBytes(), "[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=5\nAction=reboot\nCloseClient=1\nCloseClientSeconds=60\nAllTempDirs=1\n");
  }

  void theWarningNamesItsAction_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("timeLeft");
    QTest::addColumn<QString>("failed");
    QTest::newRow("power off") << int(PowerAction::PowerOff) << "关机"
                               << "电驴任务已经下载完成，即将关闭计算机，请保存未存盘文件"
                               << "距关机时间还剩：" << "关机失败！";
    QTest::newRow("restart") << int(PowerAction::Reboot) << "重启"
                             << "电驴任务已经下载完成，即将重启计算机，请保存未存盘文件"
                             << "距重启时间还剩：" << "重启失败！";
    QTest::newRow("sleep") << int(PowerAction::Sleep) << "睡眠" << "电驴任务已经下载完成，即将进入睡眠，请保存未存盘文件"
                           << "距睡眠时间还剩：" << "睡眠失败！";
    QTest::newRow("hibernate") << int(PowerAction::Hibernate) << "休眠"
                               << "电驴任务已经下载完成，即将休眠，请保存未存盘文件"
                               << "距休眠时间还剩：" << "休眠失败！";
  }
  void theWarningNamesItsAction() {
    QFETCH(int, action);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QString, timeLeft);
    QFETCH(QString, failed);
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=0\n");
    Program p(tmp_->path());
    QVERIFY(p.Start());
    p.power.outcome = PowerOutcome::Failed(L"not this time");
    // Shown for another action first and cancelled: nothing of it stays.
    const PowerAction other = PowerAction(action) == PowerAction::Sleep ? PowerAction::Reboot : PowerAction::Sleep;
    p.Find<QComboBox>("cbb1")->setCurrentIndex(static_cast<int>(other));
    QVERIFY(RoadToWarning(p));
    p.form2.OnCancelClicked();
    p.Find<QComboBox>("cbb1")->setCurrentIndex(action);
    QVERIFY(RoadToWarning(p));
    QCOMPARE(p.form2.windowTitle(), caption);
    QCOMPARE(p.form2.findChild<QLabel*>(QStringLiteral("Label1"))->text(), text);
    QCOMPARE(p.form2.findChild<QLabel*>(QStringLiteral("Label2"))->text(), timeLeft);
    for (int tick = 0; tick < 31 + 3; ++tick) p.form2.OnTimer();
    QCOMPARE(p.power.requests, std::vector<PowerAction>{PowerAction(action)});
    QCOMPARE(p.dialogs.informations, QStringList{failed});
    QVERIFY(!p.form2.isVisible());
  }

  // What became of the downloads shows on its own line under the warning's text, whole and above the
  // countdown's row, given when the warning opens or later; nothing shows while it is not known.
  void theWarningShowsWhatBecameOfTheDownloads() {
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=0\n");
    Program p(tmp_->path());
    QVERIFY(p.Start());
    auto* outcome = p.form2.findChild<QLabel*>(QStringLiteral("Label5"));
    QVERIFY(outcome != nullptr);
    QVERIFY(RoadToWarning(p));  // no client configuration to look in: nothing is known
    QVERIFY(!outcome->isVisible());
    p.form2.OnCancelClicked();

    p.form2.ShowWarning(PowerAction::PowerOff, 30, CompletionOutcome{3, 1, 0}, std::nullopt);
    QVERIFY(p.form2.isVisible());
    QVERIFY(outcome->isVisible());
    QCOMPARE(outcome->text(), QStringLiteral("3 个任务已完成，1 个已取消"));
    QCoreApplication::processEvents();  // the layout settles
    const QRect text = p.form2.findChild<QLabel*>(QStringLiteral("Label1"))->geometry();
    const QRect row = p.form2.findChild<QLabel*>(QStringLiteral("Label2"))->geometry();
    const QRect line = outcome->geometry();
    QVERIFY(line.top() > text.bottom());
    QVERIFY(line.bottom() < row.top());
    QVERIFY(p.form2.rect().contains(line));
    QVERIFY(line.width() >= outcome->fontMetrics().horizontalAdvance(outcome->text()));
    p.form2.CloseWarning(30);

    p.form2.ShowWarning(PowerAction::PowerOff, 30, std::nullopt, std::nullopt);
    QVERIFY2(!outcome->isVisible(), "the last night's outcome does not stay");
    p.form2.ShowWarningOutcome(CompletionOutcome{0, 0, 2});
    QVERIFY(outcome->isVisible());
    QCOMPARE(outcome->text(), QStringLiteral("2 个任务已消失"));
    p.form2.CloseWarning(30);
  }

  // From the finished downloads to the request and what follows it, per action and answer. A sleep
  // or hibernation lets the inhibitor go before the request and, once back, leaves the main window
  // shown and idle, ready for the next night; a power-off or restart keeps it and stays at "0".
  void afterTheRequest_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("heldAtRequest");
    QTest::addColumn<bool>("warningOpen");
    QTest::addColumn<bool>("mainShown");
    QTest::addColumn<QString>("information");
    using Kind = PowerOutcome::Kind;
    QTest::newRow("power off, done") << int(PowerAction::PowerOff) << int(Kind::Done) << 3 << true << true << false << "";
    QTest::newRow("restart, refused") << int(PowerAction::Reboot) << int(Kind::Refused) << 3 << true << true << false
                                      << "";
    QTest::newRow("restart, failed") << int(PowerAction::Reboot) << int(Kind::Failed) << 1 << true << false << false
                                     << "重启失败！";
    QTest::newRow("sleep, done") << int(PowerAction::Sleep) << int(Kind::Done) << 1 << false << false << true << "";
    QTest::newRow("hibernate, done") << int(PowerAction::Hibernate) << int(Kind::Done) << 1 << false << false << true
                                     << "";
    QTest::newRow("sleep, refused") << int(PowerAction::Sleep) << int(Kind::Refused) << 1 << false << false << false
                                    << "睡眠失败！";
    QTest::newRow("hibernate, failed") << int(PowerAction::Hibernate) << int(Kind::Failed) << 1 << false << false
                                       << false << "休眠失败！";
  }
  void afterTheRequest() {
    QFETCH(int, action);
    QFETCH(int, outcome);
    QFETCH(int, requests);
    QFETCH(bool, heldAtRequest);
    QFETCH(bool, warningOpen);
    QFETCH(bool, mainShown);
    QFETCH(QString, information);
    auto program = Watching("0", "Action=" + QString::fromWCharArray(ActionSettingValue(PowerAction(action))).toUtf8() + "\n");
    Program& p = *program;
    QCOMPARE(p.controller.Action(), PowerAction(action));
    p.power.outcome = {PowerOutcome::Kind(outcome), L"as the case says"};
    std::vector<bool> held;
    p.power.onRequest = [&] { held.push_back(p.keepAwake.held); };

    QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
    QVERIFY(p.Tick());
    p.form1.OnShareTimer();
    QVERIFY(p.form2.isVisible());
    QCOMPARE(p.form2.windowTitle(), Q(TextsFor(PowerAction(action)).warningCaption));
    p.form1.hide();  // in the tray overnight
    for (int tick = 0; tick < 31 + 2; ++tick) p.form2.OnTimer();

    QCOMPARE(static_cast<int>(p.power.requests.size()), requests);
    QCOMPARE(held.front(), heldAtRequest);
    QCOMPARE(p.form2.isVisible(), warningOpen);
    QCOMPARE(p.keepAwake.held, warningOpen);  // held exactly while the warning still counts
    QCOMPARE(p.form1.isVisible(), mainShown);
    QCOMPARE(p.dialogs.informations, information.isEmpty() ? QStringList() : QStringList{information});
    if (!mainShown) return;

    // Idle and ready for the next night.
    QCOMPARE(p.controller.State(), MonitorState::Idle);
    QVERIFY(!p.form1.windowState().testFlag(Qt::WindowMinimized));
    QCOMPARE(p.TextOf("BitBtn3"), QStringLiteral("开始监控"));
    QVERIFY(p.Find<QComboBox>("cbb1")->isEnabled());
    QCOMPARE(p.form2.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("30"));
    Touch(Temp() + "/003.part");
    QVERIFY(p.Refresh());
    p.form1.OnTickAllChosen();
    QVERIFY(p.StartStop());
    QCOMPARE(p.controller.State(), MonitorState::Watching);
    QVERIFY(p.keepAwake.held);
  }

  // ---- 最晚 and the client's close ----

  // The controls under the choice show what setting.ini holds; 退出 writes them back after Action=.
  void latestAndTheClientsCloseAreDrawnFromTheSettings_data() {
    QTest::addColumn<QByteArray>("stored");  // further lines of setting.ini
    QTest::addColumn<bool>("latestTicked");
    QTest::addColumn<QString>("time");  // what the time field shows
    QTest::addColumn<bool>("closeTicked");
    QTest::addColumn<QByteArray>("written");  // the file after shareTime= once 退出 has saved it
    QTest::newRow("neither key: unticked, closing") << QByteArray() << false << "07:30" << true
                                                    << QByteArray("Action=poweroff\nCloseClient=1\nCloseClientSeconds=60\nAllTempDirs=1\n");
    QTest::newRow("both set") << QByteArray("Latest=23:05\nCloseClient=0\n") << true << "23:05" << false
                              << QByteArray("Latest=23:05\nCloseClient=0\nAction=poweroff\nCloseClientSeconds=60\nAllTempDirs=1\n");
    QTest::newRow("one-digit hour") << QByteArray("Latest=0:00\n") << true << "00:00" << true
                                    << QByteArray("Latest=00:00\nAction=poweroff\nCloseClient=1\nCloseClientSeconds=60\nAllTempDirs=1\n");
    // Kept as typed until 最晚 is set in the window.
    QTest::newRow("no time of day") << QByteArray("Latest=24:00\nCloseClient=1\n") << false << "07:30" << true
                                    << QByteArray("Latest=24:00\nCloseClient=1\nAction=poweroff\nCloseClientSeconds=60\nAllTempDirs=1\n");
  }
  void latestAndTheClientsCloseAreDrawnFromTheSettings() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, latestTicked);
    QFETCH(QString, time);
    QFETCH(bool, closeTicked);
    QFETCH(QByteArray, written);
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=5\n" + stored);
    Program p(tmp_->path());
    QVERIFY(p.Start());
    auto* latest = p.Find<QCheckBox>("chk1");
    auto* field = p.Find<QTimeEdit>("tme1");
    auto* close = p.Find<QCheckBox>("chk2");
    QVERIFY(latest != nullptr && field != nullptr && close != nullptr);
    QCOMPARE(latest->text(), QStringLiteral("最晚"));
    QCOMPARE(p.TextOf("lbl6"), QStringLiteral("关机（即使下载未完成）"));
    QCOMPARE(close->text(), QStringLiteral("关机前先关闭电驴（保存下载进度）"));
    QCOMPARE(latest->isChecked(), latestTicked);
    QCOMPARE(field->text(), time);
    QCOMPARE(field->isEnabled(), latestTicked);  // greyed while 最晚 is off
    QCOMPARE(close->isChecked(), closeTicked);
    p.form1.OnExitClicked();
    QVERIFY(p.form1.QuitRequested());
    QCOMPARE(SettingsFileBytes(), "[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=5\n" + written);
  }

  // Each change is the controller's at once; the words after the time follow the action; 退出 saves
  // what the controls show.
  void editingLatestAndTheClientsCloseIsSavedOnExit() {
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=5\n");
    Program p(tmp_->path());
    QVERIFY(p.Start());
    auto* latest = p.Find<QCheckBox>("chk1");
    auto* field = p.Find<QTimeEdit>("tme1");
    auto* close = p.Find<QCheckBox>("chk2");

    QTest::mouseClick(latest, Qt::LeftButton);
    QCOMPARE(p.controller.Controls().latest, (std::optional<ClockTime>{{7, 30}}));
    QVERIFY(field->isEnabled());
    field->setTime(QTime(23, 30));
    QCOMPARE(p.controller.Controls().latest, (std::optional<ClockTime>{{23, 30}}));
    QTest::mouseClick(latest, Qt::LeftButton);
    QCOMPARE(p.controller.Controls().latest, std::optional<ClockTime>());
    QVERIFY(!field->isEnabled());
    QCOMPARE(field->text(), QStringLiteral("23:30"));  // kept for the next tick
    QTest::keyClick(latest, Qt::Key_Space);
    QCOMPARE(p.controller.Controls().latest, (std::optional<ClockTime>{{23, 30}}));

    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!p.controller.Controls().closeClient);

    const QStringList after{"关机（即使下载未完成）", "重启（即使下载未完成）", "睡眠（即使下载未完成）", "休眠（即使下载未完成）"};
    for (int i = 3; i >= 0; --i) {
      p.Find<QComboBox>("cbb1")->setCurrentIndex(i);
      QCOMPARE(p.TextOf("lbl6"), after[i]);
    }
    p.Find<QComboBox>("cbb1")->setCurrentIndex(2);
    p.form1.OnExitClicked();
    QCOMPARE(SettingsFileBytes(), "[setting]\nDownloaddir=" + Temp().toUtf8() +
                                      "/\nshareTime=5\nAction=sleep\nLatest=23:30\nCloseClient=0\nCloseClientSeconds=60\nAllTempDirs=1\n");
  }

  void latestAndTheClientsCloseAreDisabledWhileWatching() {
    auto program = Watching("1", "Latest=07:30\n");
    Program& p = *program;
    QCOMPARE(p.controller.State(), MonitorState::Watching);
    auto* latest = p.Find<QCheckBox>("chk1");
    auto* field = p.Find<QTimeEdit>("tme1");
    auto* close = p.Find<QCheckBox>("chk2");
    for (QWidget* input : {static_cast<QWidget*>(latest), static_cast<QWidget*>(field), static_cast<QWidget*>(close)}) {
      QVERIFY2(!input->isEnabled(), qPrintable(input->objectName()));
    }
    // Slipped through: put back, and the watch keeps what it started with.
    latest->setChecked(false);
    field->setTime(QTime(6, 0));
    close->setChecked(false);
    QVERIFY(latest->isChecked());
    QCOMPARE(field->text(), QStringLiteral("07:30"));
    QVERIFY(close->isChecked());
    QCOMPARE(p.controller.Controls().latest, (std::optional<ClockTime>{{7, 30}}));
    QVERIFY(p.controller.Controls().closeClient);

    QVERIFY(p.StartStop());
    QCOMPARE(p.controller.State(), MonitorState::Idle);
    for (QWidget* input : {static_cast<QWidget*>(latest), static_cast<QWidget*>(field), static_cast<QWidget*>(close)}) {
      QVERIFY2(input->isEnabled(), qPrintable(input->objectName()));
    }
    close->setChecked(false);
    QVERIFY(!p.controller.Controls().closeClient);
  }

  // While watching or sharing towards 最晚 the status line leads with it; 停止监控 drops it.
  void theStatusLineNamesTheDeadline_data() {
    QTest::addColumn<QByteArray>("latest");
    QTest::addColumn<WallTime>("now");
    QTest::addColumn<QString>("words");
    QTest::newRow("passed today") << QByteArray("07:30") << At(0, 10, 0) << "最晚 明天 07:30";
    QTest::newRow("ahead today") << QByteArray("23:00") << At(0, 10, 0) << "最晚 今天 23:00";
    QTest::newRow("midnight") << QByteArray("00:00") << At(0, 23, 59) << "最晚 明天 00:00";
  }
  void theStatusLineNamesTheDeadline() {
    QFETCH(QByteArray, latest);
    QFETCH(WallTime, now);
    QFETCH(QString, words);
    auto program = Watching("1", "Latest=" + latest + "\n", now);
    Program& p = *program;
    QCOMPARE(p.controller.State(), MonitorState::Watching);
    QVERIFY(p.Tick());
    QCOMPARE(p.TextOf("lbl3"), words + QStringLiteral("  预计完成时间未知  >"));
    QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
    QVERIFY(p.Tick());
    QCOMPARE(p.controller.State(), MonitorState::Sharing);
    QCOMPARE(p.TextOf("lbl3"), words + QStringLiteral("  进入共享：1分钟后关机！>"));
    QVERIFY(p.StartStop());
    QVERIFY2(!p.TextOf("lbl3").contains(QStringLiteral("最晚")), qPrintable(p.TextOf("lbl3")));
  }

  // 最晚 comes before the downloads: the warning opens its 30 seconds before it, and its line says
  // how many are unfinished; the status line no longer leads with a deadline that is spent.
  void theDeadlineOpensTheWarningWithItsLine() {
    auto program = Watching("1", "Latest=10:05\n");
    Program& p = *program;
    QCOMPARE(p.controller.State(), MonitorState::Watching);
    auto* line = p.form2.findChild<QLabel*>(QStringLiteral("Label6"));
    QVERIFY(line != nullptr);
    p.wall.now = At(0, 10, 4, 29);
    QVERIFY(p.Tick());
    QVERIFY(!p.form2.isVisible());
    QCOMPARE(p.TextOf("lbl3"), QStringLiteral("最晚 今天 10:05  预计完成时间未知  >"));
    p.wall.now = At(0, 10, 4, 30);
    QVERIFY(p.Tick());
    QVERIFY(p.form2.isVisible());
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("已到最晚时间，2 个下载尚未完成"));
    QVERIFY(!p.TextOf("lbl3").contains(QStringLiteral("最晚")));
    QCoreApplication::processEvents();  // the layout settles
    QVERIFY(line->geometry().top() > p.form2.findChild<QLabel*>(QStringLiteral("Label1"))->geometry().bottom());
    QVERIFY(line->geometry().bottom() < p.form2.findChild<QLabel*>(QStringLiteral("Label2"))->geometry().top());

    // 取消 goes back to watching; the next warning is the downloads' own, without the line.
    p.form2.OnCancelClicked();
    QVERIFY(!p.form2.isVisible());
    QCOMPARE(p.controller.State(), MonitorState::Watching);
    QVERIFY(QFile::remove(Temp() + "/001.part") && QFile::remove(Temp() + "/002.part"));
    QVERIFY(p.Tick());
    for (int tick = 0; tick <= 60; ++tick) p.form1.OnShareTimer();
    QVERIFY(p.form2.isVisible());
    QVERIFY(!line->isVisible());
  }

  // Without a line the warning keeps the size it first had; a line makes it taller only while it is
  // shown, whichever line it is.
  void theWarningGrowsOnlyWhileALineIsShown_data() {
    QTest::addColumn<int>("which");  // 0: the downloads' outcome, 1: the deadline's, 2: the client's close
    QTest::newRow("outcome") << 0;
    QTest::newRow("deadline") << 1;
    QTest::newRow("client's close") << 2;
  }
  void theWarningGrowsOnlyWhileALineIsShown() {
    QFETCH(int, which);
    Program p(tmp_->path());
    const auto settled = [&] {
      QCoreApplication::processEvents();
      return p.form2.size();
    };
    // No room is kept for a hidden line: the text, the spacing, the countdown's row, the margin.
    const auto keepsNoRoom = [&] {
      const QLayout& layout = *p.form2.layout();
      const QRect text = p.form2.findChild<QLabel*>(QStringLiteral("Label1"))->geometry();
      const QRect button = p.form2.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->geometry();  // the row's tallest
      return button.top() - text.bottom() - 1 == layout.spacing() &&
             p.form2.height() - button.bottom() - 1 == layout.contentsMargins().bottom();
    };
    p.form2.ShowWarning(PowerAction::PowerOff, 30, std::nullopt, std::nullopt);
    const QSize first = settled();
    QVERIFY(!first.isEmpty());
    QVERIFY(keepsNoRoom());
    p.form2.CloseWarning(30);

    ControlsState controls = p.controller.Controls();
    const std::optional<CompletionOutcome> outcome =
        which == 0 ? std::optional<CompletionOutcome>(CompletionOutcome{3, 1, 0}) : std::nullopt;
    p.form2.ShowWarning(PowerAction::PowerOff, 30, outcome, which == 1 ? std::optional<std::size_t>(3) : std::nullopt);
    if (which == 2) {
      controls.clientClose = ClientClose::Closing;
      p.form1.ControlsChanged(controls);
    }
    const QSize grown = settled();
    QVERIFY2(grown.height() > first.height(), qPrintable(QStringLiteral("%1 → %2").arg(first.height()).arg(grown.height())));
    QVERIFY(grown.width() >= first.width());

    if (which == 2) {
      controls.clientClose = ClientClose::None;
      p.form1.ControlsChanged(controls);
    } else {
      p.form2.CloseWarning(30);
      p.form2.ShowWarning(PowerAction::PowerOff, 30, std::nullopt, std::nullopt);
    }
    QCOMPARE(settled(), first);
    QVERIFY(keepsNoRoom());
    p.form2.CloseWarning(30);
  }

  // At the warning's "0" of a power-off or restart the client is asked to close; its last line says
  // so, under the countdown, until the warning closes, and the request waits for the close. A client
  // that does not close in time gets a balloon.
  void theClientsCloseOnTheWarning_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("more");  // further lines of setting.ini
    QTest::addColumn<int>("answer");       // the closer's answer to Start
    QTest::addColumn<bool>("closes");      // the client ends one tick after "0"
    QTest::addColumn<QString>("atZero");   // the last line just after "0"
    QTest::addColumn<int>("ticksToRequest");  // after the tick past "0"
    QTest::addColumn<QString>("atRequest");
    QTest::addColumn<bool>("balloon");
    using S = ClientCloser::Started;
    const QString closing = QStringLiteral("正在关闭电驴…");
    QTest::newRow("closes in time") << int(PowerAction::PowerOff) << QByteArray() << int(S::Closing) << true << closing
                                    << 1 << "电驴已关闭" << false;
    QTest::newRow("hangs, restart") << int(PowerAction::Reboot) << QByteArray("CloseClientSeconds=3\n") << int(S::Closing)
                                    << false << closing << 3 << "电驴未能及时关闭" << true;
    QTest::newRow("no client") << int(PowerAction::PowerOff) << QByteArray() << int(S::NoClient) << false
                               << "没有找到正在运行的电驴，无需关闭" << 0 << "没有找到正在运行的电驴，无需关闭" << false;
    QTest::newRow("not asked") << int(PowerAction::PowerOff) << QByteArray() << int(S::NotAsked) << false
                               << "无法通知电驴关闭" << 0 << "无法通知电驴关闭" << false;
    QTest::newRow("the box unticked") << int(PowerAction::PowerOff) << QByteArray("CloseClient=0\n") << int(S::Closing)
                                      << false << QString() << 0 << QString() << false;
  }
  void theClientsCloseOnTheWarning() {
    QFETCH(int, action);
    QFETCH(QByteArray, more);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(QString, atZero);
    QFETCH(int, ticksToRequest);
    QFETCH(QString, atRequest);
    QFETCH(bool, balloon);
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=0\nAction=" +
                      QString::fromWCharArray(ActionSettingValue(PowerAction(action))).toUtf8() + "\n" + more);
    fakes::ScriptedCloser closer;
    closer.answer = ClientCloser::Started(answer);
    Program p(tmp_->path(), {}, false, {}, false, &closer);
    QVERIFY(p.Start());
    QSignalSpy balloons(&p.form1, &ui_qt::MainWindow::balloonShown);
    QVERIFY(RoadToWarning(p));
    balloons.clear();  // the completion's
    auto* line = p.form2.findChild<QLabel*>(QStringLiteral("Label7"));
    QVERIFY(line != nullptr);
    const auto shown = [&] { return line->isVisible() ? line->text() : QString(); };
    for (int tick = 0; tick < 30; ++tick) p.form2.OnTimer();
    QCOMPARE(shown(), QString());  // "0", nothing asked yet

    p.form2.OnTimer();
    QCOMPARE(shown(), atZero);
    const bool asked = !more.contains("CloseClient=0");
    QCOMPARE(closer.started, asked ? std::vector<PowerAction>{PowerAction(action)} : std::vector<PowerAction>{});
    closer.finished = closes;
    for (int tick = 0; tick < ticksToRequest; ++tick) {
      QVERIFY2(p.power.requests.empty(), "the request waits for the client");
      QCOMPARE(shown(), QStringLiteral("正在关闭电驴…"));
      p.form2.OnTimer();
    }
    QCOMPARE(p.power.requests, std::vector<PowerAction>{PowerAction(action)});
    QVERIFY(p.form2.isVisible());  // at "0" until the machine goes down
    QCOMPARE(shown(), atRequest);
    if (!atRequest.isEmpty()) {
      QCoreApplication::processEvents();  // the layout settles
      QVERIFY(line->geometry().top() > p.form2.findChild<QLabel*>(QStringLiteral("Label2"))->geometry().bottom());
      QVERIFY(p.form2.rect().contains(line->geometry()));
    }
    // The close is told once, however often the controls are drawn again (the main window is idle).
    p.form2.OnTimer();
    QTest::mouseClick(p.Find<QCheckBox>("chk1"), Qt::LeftButton);
    QCOMPARE(balloons.count(), balloon ? 1 : 0);
    if (balloon) QCOMPARE(balloons.at(0).at(1).toString(), QStringLiteral("电驴未能及时关闭"));
  }

  // 取消 while the client closes gives up the wait: no request, the line gone with the warning.
  void cancellingWhileTheClientClosesAsksNothing() {
    WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=0\n");
    fakes::ScriptedCloser closer;
    Program p(tmp_->path(), {}, false, {}, false, &closer);
    QVERIFY(p.Start());
    QVERIFY(RoadToWarning(p));
    for (int tick = 0; tick < 31; ++tick) p.form2.OnTimer();
    auto* line = p.form2.findChild<QLabel*>(QStringLiteral("Label7"));
    QCOMPARE(line->text(), QStringLiteral("正在关闭电驴…"));
    p.form2.OnCancelClicked();
    QVERIFY(!p.form2.isVisible());
    QCOMPARE(closer.abandoned, 1);
    closer.finished = true;
    p.form2.OnTimer();  // a tick that was already queued
    QVERIFY(p.power.requests.empty());
    p.form2.ShowWarning(PowerAction::PowerOff, 30, std::nullopt, std::nullopt);
    QVERIFY(!line->isVisible());
    p.form2.CloseWarning(30);
  }

  void englishNamesTheAction() {
    QTranslator translator;
    QVERIFY(ui_qt::LoadTranslation(translator, QLocale(QStringLiteral("en_US"))));
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(ui_qt::CompletedWords(L"5", PowerAction::Sleep, std::nullopt),
             QStringLiteral("Downloads complete. Sharing: 5 minutes, then sleep!"));
    QCOMPARE(ui_qt::CompletedWords(L"5", PowerAction::Sleep, CompletionOutcome{0, 2, 1}),
             QStringLiteral("Downloads complete. Sharing: 5 minutes, then sleep!\nDownloads cancelled: 2, gone: 1"));
    // Every text that names an action, or says why it is not offered, has its English.
    for (const PowerAction action : kPowerActions) {
      const ActionTexts& texts = TextsFor(action);
      for (const wchar_t* chinese : {texts.name, texts.completedBalloon, texts.sharingStatus, texts.shareLabel,
                                     texts.warningCaption, texts.warningText, texts.warningTimeLeft, texts.failed}) {
        QVERIFY2(ui_qt::T(chinese) != Q(chinese), qPrintable(Q(chinese)));
      }
    }
    for (const PowerAction action : {PowerAction::Reboot, PowerAction::Sleep, PowerAction::Hibernate}) {
      for (const wchar_t* chinese : {TextsFor(action).unavailable, TextsFor(action).fallback}) {
        QVERIFY2(ui_qt::T(chinese) != Q(chinese), qPrintable(Q(chinese)));
      }
    }
    for (const wchar_t* chinese : {text::kActionChoice, text::kNoSleepState, text::kHibernationOff,
                                   text::kActionNotAllowed, text::kMissingAtStart, text::kUnreadableFolders,
                                   text::kAllTempDirsCheck, text::kBadAllTempDirs}) {
      QVERIFY2(ui_qt::T(chinese) != Q(chinese), qPrintable(Q(chinese)));
    }
    // A download's name is the user's: an action's name in it stays as it is.
    QVERIFY(ui_qt::NoticeWords({Notice::Kind::MissingAtStart, {L"休眠（关机）.part"}}).contains("\n休眠（关机）.part\n"));
    {
      WriteSettingsFile("[setting]\nDownloaddir=" + Temp().toUtf8() + "/\nshareTime=5\nAction=hibernate\n");
      Program p(tmp_->path(), {}, false, Offering(Unavailable::No, Unavailable::NoSleepState, Unavailable::HibernationOff));
      QVERIFY(p.Start());
      auto* choice = p.Find<QComboBox>("cbb1");
      QStringList items;
      for (int i = 0; i < choice->count(); ++i) items << choice->itemText(i);
      QCOMPARE(items, (QStringList{"Power off", "Restart", "Sleep", "Hibernate"}));
      QCOMPARE(choice->toolTip(), QStringLiteral("Sleep is unavailable: this computer has no sleep state\n"
                                                 "Hibernate is unavailable: hibernation is switched off on this computer"));
      QCOMPARE(p.dialogs.informations,
               QStringList{"Not possible on this computer now: Hibernate (hibernation is switched off on this computer). "
                           "The computer will power off instead when the downloads are done."});
      QCOMPARE(p.TextOf("lbl5"), QStringLiteral("When done:"));
      choice->setCurrentIndex(1);
      QCOMPARE(p.TextOf("lbl2"), QStringLiteral("minutes, then restart"));
      QCOMPARE(p.Find<QCheckBox>("chk1")->text(), QStringLiteral("At the latest"));
      QCOMPARE(p.TextOf("lbl6"), QStringLiteral("reboot even if unfinished"));
      QCOMPARE(p.Find<QCheckBox>("chk2")->text(), QStringLiteral("Close the download client first (saves download progress)"));
      QCOMPARE(ui_qt::DeadlineWords({{7, 30}, true}), QStringLiteral("at the latest tomorrow at 07:30"));
      QVERIFY(RoadToWarning(p));
      QCOMPARE(p.form2.windowTitle(), QStringLiteral("Restart"));
      QCOMPARE(p.form2.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("Restart in:"));
      p.form2.ShowWarningOutcome(CompletionOutcome{3, 1, 0});
      QCOMPARE(p.form2.findChild<QLabel*>(QStringLiteral("Label5"))->text(),
               QStringLiteral("Downloads finished: 3, cancelled: 1"));
    }
    QCoreApplication::removeTranslator(&translator);
  }
};

QTEST_MAIN(UiQtTest)
#include "ui_qt_test.moc"
