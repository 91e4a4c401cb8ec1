// The logind power control and inhibitor against python3-dbusmock's logind template, on a private
// bus that this test starts (dbus-daemon on a socket in a temporary folder). The system bus is
// never used: the code under test gets the private connection, and the test's environment points
// DBUS_SYSTEM_BUS_ADDRESS at nothing.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <QDir>

#include "core/power_action.h"
#include "core/texts.h"
#include "core/warning_countdown.h"
#include "fakes_qt.h"
#include "platform/logind_linux.h"
#include "core/watch_controller.h"
#include "platform/files_linux.h"
#include "platform/profile_linux.h"
#include "settings/settings.h"
#include "ui_qt/main_window_qt.h"
#include "ui_qt/warning_window_qt.h"

using namespace hx;

namespace {

// The import check in initTestCase and StartLogind both run this interpreter, so a check that
// passes speaks for the same Python that later runs the fake.
constexpr char kPython[] = "/usr/bin/python3";

// One entry of logind's ListInhibitors reply, which is a D-Bus array of (ssssuu) structures: four
// strings, then two unsigned 32-bit numbers.
struct Inhibitor {
  QString what, who, why, mode;
  uint uid = 0, pid = 0;
};

// Reads the fields in wire order, so a swap of two strings here would still parse but fill the
// wrong members. QtDBus calls this for each element when Inhibitors() reads a whole list.
const QDBusArgument& operator>>(const QDBusArgument& in, Inhibitor& inhibitor) {
  in.beginStructure();
  in >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> inhibitor.uid >> inhibitor.pid;
  in.endStructure();
  return in;
}
// No test sends an Inhibitor, but qDBusRegisterMetaType needs both operators, and QtDBus works out
// the type's signature from what this one writes. It must therefore stay in step with the reading
// operator.
QDBusArgument& operator<<(QDBusArgument& out, const Inhibitor& inhibitor) {
  out.beginStructure();
  out << inhibitor.what << inhibitor.who << inhibitor.why << inhibitor.mode << inhibitor.uid << inhibitor.pid;
  out.endStructure();
  return out;
}

// The program with the real control, on a folder of one download: brought to its warning, counting
// towards `action` with 0 sharing minutes.
struct Desk {
  // Only the power control talks to logind here; keep-awake goes to a recording fake, so it adds
  // nothing to the call log that the tests compare. The ini is written before the controller and
  // the windows are made, so it is in place by the time one of them can read it.
  Desk(PowerControl& power, PowerAction action) : settings(profile, (dir.path() + "/setting.ini").toStdWString()) {
    QFile ini(dir.path() + "/setting.ini");
    if (ini.open(QIODevice::WriteOnly)) {
      // The slash after the folder matters: without it the listing would take the last part of the
      // path as a name prefix and search the parent folder. With shareTime=0 a single sharing tick
      // is enough to reach the warning.
      ini.write("[setting]\nDownloaddir=" + dir.path().toUtf8() + "/\nshareTime=0\nAction=" +
                QString::fromWCharArray(ActionSettingValue(action)).toUtf8() + "\n");
    }
    controller.emplace(WatchController::Services{{std::make_shared<lnx::LinuxDirectorySearcher>(),
                                                  std::make_shared<lnx::LinuxFileProbe>(), nullptr, {}, nullptr},
                                                 settings, power, keepAwake, {}, PathStyle::Posix},
                       jobsDone);
    // The warning takes a reference to the controller, and the main window takes references to
    // both, so the three are made in this order.
    warning.emplace(ui_qt::WarningWindow::Services{dialogs, *controller});
    main.emplace(ui_qt::MainWindow::Services{dialogs, *controller, *warning, jobsDone, [] { return false; }});
  }
  // Runs before any member is destroyed, so background jobs get up to 10 seconds to end while the
  // folder, the fakes and the controller they may use still exist. The wait also runs the event
  // loop. Its result is dropped because a destructor cannot fail the test.
  ~Desk() { static_cast<void>(QTest::qWaitFor([&] { return controller->JobsRunning() == 0; }, 10000)); }

  // Runs the event loop until the controller has no work pending; false means that 10 seconds were
  // not enough.
  bool Settled() { return QTest::qWaitFor([&] { return !controller->WorkPending(); }, 10000); }
  // Watches the download until it is gone, then the sharing tick opens the warning.
  bool ToWarning() {
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the condition. countdownsInARow calls this function twice, so the file removed by the first
    // run is made again here.
    if (!QFile(dir.path() + "/001.part").open(QIODevice::WriteOnly)) return false;
    main->show();
    QCoreApplication::processEvents();
    if (!Settled()) return false;
    // Refresh, start and watch tick can each leave work pending, so each is followed by Settled()
    // before the next step relies on its result.
    main->OnRefreshClicked();
    if (!Settled()) return false;
    main->OnTickAllChosen();
    main->OnStartStopClicked();
    // The file may go only once watching has really begun; a download that vanished earlier would
    // never have been a watched one.
    if (!Settled() || controller->State() != MonitorState::Watching) return false;
    QFile::remove(dir.path() + "/001.part");
    // The timer handlers are called directly, so the test does not wait for real timer intervals.
    main->OnWatchTimer();
    if (!Settled()) return false;
    main->OnShareTimer();
    return warning->isVisible();
  }

  // Declaration order counts. The settings store is built from the profile and the folder's path,
  // so both come before it. Destruction runs backwards: main window, warning and controller go
  // before the event, the fakes and the folder they refer to.
  QTemporaryDir dir;
  fakes::FakeDialogs dialogs;
  fakes::RecordingKeepAwake keepAwake;
  lnx::LinuxProfileStore profile;
  ProfileSettingsStore settings;
  ui_qt::JobsDoneEvent jobsDone;
  // These three are optional so that the constructor can write the ini first and build them
  // afterwards.
  std::optional<WatchController> controller;
  std::optional<ui_qt::WarningWindow> warning;
  std::optional<ui_qt::MainWindow> main;
};

}  // namespace

// Stands at global scope because the macro specialises a Qt template, which cannot be done inside
// the unnamed namespace. qDBusRegisterMetaType depends on it.
Q_DECLARE_METATYPE(Inhibitor)

class LogindTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QProcess bus_;
  QString address_;
  std::unique_ptr<QDBusConnection> connection_;
  QProcess logind_;
  QString log_;

  // Starts the fake logind with the given answers; its calls go to a fresh log.
  bool StartLogind(const QString& parameters) {
    // A new file for each start, logind-1.log, then logind-2.log and so on, keeps the calls of an
    // earlier test or data row out of Calls().
    log_ = dir_.filePath(QStringLiteral("logind-%1.log").arg(++logs_));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child process only. With --system dbusmock joins the bus that this variable
    // names, here the private one.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    logind_.setProcessEnvironment(env);
    logind_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    logind_.start(QString::fromLatin1(kPython), {"-m", "dbusmock", "--system", "--template", "logind", "-p",
                                                parameters, "-l", log_});
    if (!logind_.waitForStarted(5000)) return false;
    QDBusConnectionInterface* names = connection_->interface();
    // waitForStarted only shows that Python was launched. The fake is usable once it owns logind's
    // bus name, so that is polled up to 100 times, 50 ms apart, about 5 seconds in all.
    for (int i = 0; i < 100; ++i) {
      if (names->isServiceRegistered(QStringLiteral("org.freedesktop.login1"))) return true;
      QTest::qWait(50);
    }
    return false;
  }
  void StopLogind() {
    // Some tests stop the fake themselves, and cleanup() then calls this again; the second call
    // has nothing to do.
    if (logind_.state() == QProcess::NotRunning) return;
    logind_.terminate();
    // A process that ignores the polite request for 3 seconds is killed. The last wait lets
    // QProcess see the end, since the same object must be idle before StartLogind can start it
    // again.
    if (!logind_.waitForFinished(3000)) logind_.kill();
    logind_.waitForFinished(3000);
  }
  // The calls the fake logind recorded, without their time stamps.
  QStringList Calls() {
    QFile file(log_);
    QStringList calls;
    if (!file.open(QIODevice::ReadOnly)) return calls;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QString text = QString::fromUtf8(line).trimmed();
      // Drops everything up to the first space: "1700000000.5 PowerOff False" becomes "PowerOff
      // False". A log that cannot be opened gives an empty list, as one without calls does.
      if (!text.isEmpty()) calls << text.section(' ', 1);
    }
    return calls;
  }
  // Asks the fake directly over the private connection, independently of the inhibitor under test.
  // Any reply other than a normal return gives an empty list.
  QList<Inhibitor> Inhibitors() {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "ListInhibitors");
    const QDBusMessage reply = connection_->call(call);
    QList<Inhibitor> list;
    if (reply.type() == QDBusMessage::ReplyMessage) {
      // QtDBus hands over a compound value still packed in a QDBusArgument; the operator above
      // unpacks it entry by entry. The list type is known because initTestCase registered it.
      reply.arguments().constFirst().value<QDBusArgument>() >> list;
    }
    return list;
  }
  int logs_ = 0;

 private slots:
  void initTestCase() {
    // The element type and the list type are registered separately, before the first reply is
    // read.
    qDBusRegisterMetaType<Inhibitor>();
    qDBusRegisterMetaType<QList<Inhibitor>>();
    QProcess probe;
    probe.start(QString::fromLatin1(kPython), {"-c", "import dbusmock"});
    // A skip in initTestCase skips every test in the class, so a machine without dbusmock reports
    // a skip and not a failure.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) QSKIP("python3-dbusmock is not installed");
    QVERIFY(dir_.isValid());
    const QString socket = dir_.filePath(QStringLiteral("bus"));
    // --nofork keeps the daemon as this process's child, so cleanupTestCase can end it.
    // --print-address=1 writes the address to standard output, from where it is read below.
    bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                               "--address=unix:path=" + socket});
    QVERIFY2(bus_.waitForStarted(5000), "dbus-daemon cannot start");
    // The printed line gives the address and also shows that the daemon has got as far as its
    // socket, so connecting afterwards does not race with its start.
    QVERIFY(bus_.waitForReadyRead(5000));
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    QVERIFY(address_.startsWith("unix:"));
    connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("hx-private")));
    QVERIFY2(connection_->isConnected(), qPrintable(connection_->lastError().message()));
  }
  // Qt Test runs this after each test function and each data row, failed ones included, so no fake
  // keeps logind's name into the next start.
  void cleanup() { StopLogind(); }
  void cleanupTestCase() {
    // The connection object goes first: Qt closes a named connection only when no QDBusConnection
    // refers to it any more. The name must be the one given to connectToBus.
    connection_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("hx-private"));
    bus_.terminate();
    bus_.waitForFinished(3000);
  }

  void availabilityFollowsTheCanAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("availability");
    QTest::newRow("yes") << "yes" << int(lnx::PowerAvailability::Yes);
    QTest::newRow("challenge") << "challenge" << int(lnx::PowerAvailability::Challenge);
    QTest::newRow("no") << "no" << int(lnx::PowerAvailability::No);
    QTest::newRow("na") << "na" << int(lnx::PowerAvailability::NotAvailable);
  }
  void availabilityFollowsTheCanAnswers() {
    QFETCH(QString, answer);
    QFETCH(int, availability);
    // A single arg() call replaces every %1, so all four questions get the same answer.
    const QString parameters = QStringLiteral(R"({"CanPowerOff":"%1","CanReboot":"%1","CanSuspend":"%1","CanHibernate":"%1"})").arg(answer);
    QVERIFY(StartLogind(parameters));
    lnx::LogindPowerControl control(*connection_);
    for (PowerAction action : {PowerAction::PowerOff, PowerAction::Reboot, PowerAction::Sleep, PowerAction::Hibernate}) {
      QCOMPARE(int(control.Availability(action)), availability);
    }
    // Compares the whole log: one question per action, in the order asked, and no request to act.
    QCOMPARE(Calls(), (QStringList{"CanPowerOff", "CanReboot", "CanSuspend", "CanHibernate"}));
  }

  // The flag after the method name is logind's "interactive" argument: "yes" leads to False,
  // "challenge" to True so that the user may be asked to authenticate. With "no" or "na" the
  // question is the only call and the request fails.
  void requestsAskThenActOnce_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("failed");
    QTest::newRow("power off, yes") << int(PowerAction::PowerOff) << R"({"CanPowerOff":"yes"})"
                                    << QStringList{"CanPowerOff", "PowerOff False"} << false;
    QTest::newRow("power off, challenge") << int(PowerAction::PowerOff) << R"({"CanPowerOff":"challenge"})"
                                          << QStringList{"CanPowerOff", "PowerOff True"} << false;
    QTest::newRow("power off, no") << int(PowerAction::PowerOff) << R"({"CanPowerOff":"no"})"
                                   << QStringList{"CanPowerOff"} << true;
    QTest::newRow("power off, na") << int(PowerAction::PowerOff) << R"({"CanPowerOff":"na"})"
                                   << QStringList{"CanPowerOff"} << true;
    QTest::newRow("reboot, yes") << int(PowerAction::Reboot) << R"({"CanReboot":"yes"})"
                                 << QStringList{"CanReboot", "Reboot False"} << false;
    QTest::newRow("reboot, challenge") << int(PowerAction::Reboot) << R"({"CanReboot":"challenge"})"
                                       << QStringList{"CanReboot", "Reboot True"} << false;
    QTest::newRow("reboot, no") << int(PowerAction::Reboot) << R"({"CanReboot":"no"})"
                                << QStringList{"CanReboot"} << true;
    QTest::newRow("sleep, yes") << int(PowerAction::Sleep) << R"({"CanSuspend":"yes"})"
                                << QStringList{"CanSuspend", "Suspend False"} << false;
    QTest::newRow("sleep, challenge") << int(PowerAction::Sleep) << R"({"CanSuspend":"challenge"})"
                                      << QStringList{"CanSuspend", "Suspend True"} << false;
    QTest::newRow("hibernate, yes") << int(PowerAction::Hibernate) << R"({"CanHibernate":"yes"})"
                                    << QStringList{"CanHibernate", "Hibernate False"} << false;
    QTest::newRow("hibernate, challenge") << int(PowerAction::Hibernate) << R"({"CanHibernate":"challenge"})"
                                          << QStringList{"CanHibernate", "Hibernate True"} << false;
    QTest::newRow("hibernate, na") << int(PowerAction::Hibernate) << R"({"CanHibernate":"na"})"
                                   << QStringList{"CanHibernate"} << true;
  }
  void requestsAskThenActOnce() {
    QFETCH(int, action);
    QFETCH(QString, parameters);
    QFETCH(QStringList, calls);
    QFETCH(bool, failed);
    QVERIFY(StartLogind(parameters));
    lnx::LogindPowerControl control(*connection_);
    const PowerOutcome first = control.Request(PowerAction(action));
    QCOMPARE(first.kind, failed ? PowerOutcome::Kind::Failed : PowerOutcome::Kind::Done);
    if (!failed) {
      // Asked again before logind has answered: nothing more goes out.
      QCOMPARE(control.Request(PowerAction(action)).kind, PowerOutcome::Kind::Done);
    }
    // The request is sent without waiting for its answer, so the log is polled until it matches.
    QTRY_COMPARE(Calls(), calls);
    // A sleep may be requested again once logind has answered, so the ticks below would rightly
    // add calls for sleep and hibernation.
    if (failed || PlanPowerRequest(PowerAction(action)).call == PowerRequestPlan::Call::Suspend) return;
    // Power-off and restart accepted: the ticks that follow at "0" send nothing more.
    for (int tick = 0; tick < 3; ++tick) {
      QCOMPARE(control.Request(PowerAction(action)).kind, PowerOutcome::Kind::Done);
      QTest::qWait(100);
    }
    // A plain comparison after the waits: a retrying one would pass at its first look and prove
    // nothing about late calls.
    QCOMPARE(Calls(), calls);
  }

  // Countdown after countdown with the real control: a sleep or hibernation is over once logind has
  // answered, so the next night's countdown sends its request again; an accepted power-off or
  // restart is never sent twice, however many ticks and countdowns follow.
  void countdownsInARow_data() {
    // The last column is the total over two countdowns: 2 where each one sends its own request, 1
    // where the first request stands.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("calls");
    QTest::newRow("sleep") << int(PowerAction::Sleep) << R"({"CanSuspend":"yes"})" << "Suspend False" << 2;
    QTest::newRow("hibernate") << int(PowerAction::Hibernate) << R"({"CanHibernate":"yes"})" << "Hibernate False" << 2;
    QTest::newRow("power off") << int(PowerAction::PowerOff) << R"({"CanPowerOff":"yes"})" << "PowerOff False" << 1;
    QTest::newRow("restart") << int(PowerAction::Reboot) << R"({"CanReboot":"yes"})" << "Reboot False" << 1;
  }
  void countdownsInARow() {
    QFETCH(int, action);
    QFETCH(QString, parameters);
    QFETCH(QString, call);
    QFETCH(int, calls);
    QVERIFY(StartLogind(parameters));
    lnx::LogindPowerControl control(*connection_);
    Desk desk(control, PowerAction(action));
    fakes::FakeDialogs& dialogs = desk.dialogs;
    for (int countdown = 0; countdown < 2; ++countdown) {
      QVERIFY(desk.ToWarning());
      // The 31st tick sends the request, and three more follow at "0". A control that resent on
      // each tick would show up as extra calls.
      for (int tick = 0; tick < 31 + 3; ++tick) {
        desk.warning->OnTimer();
        QTest::qWait(20);  // logind's answers come in between the ticks, as they would
      }
      desk.warning->OnCancelClicked();  // a power-off still at "0" is cancelled; a sleep has closed already
    }
    QTRY_COMPARE(Calls().count(call), calls);
    // The first comparison waits for the expected count; the pause and the second one catch a call
    // that arrives too late.
    QTest::qWait(200);
    QCOMPARE(Calls().count(call), calls);
    QVERIFY(dialogs.informations.isEmpty());
  }

  // logind turns a sleep down after the warning has closed: told once through suspendFailed, and
  // the next night's request asks again.
  void aSleepTurnedDownLaterIsToldOnce() {
    QVERIFY(StartLogind(R"({"CanSuspend":"challenge"})"));
    // AddMethod is dbusmock's own call. It replaces Suspend, taking one boolean and returning
    // nothing, with a body that raises AccessDenied. CanSuspend still answers "challenge", so the
    // refusal comes only after the request has gone out.
    QDBusMessage replace = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                          "org.freedesktop.DBus.Mock", "AddMethod");
    replace << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("Suspend") << QStringLiteral("b")
            << QStringLiteral("") << QStringLiteral("raise dbus.exceptions.DBusException('denied', name='org.freedesktop.DBus.Error.AccessDenied')");
    QCOMPARE(connection_->call(replace).type(), QDBusMessage::ReplyMessage);

    lnx::LogindPowerControl control(*connection_);
    QSignalSpy failed(&control, &lnx::LogindPowerControl::suspendFailed);
    // Done means that the request was sent. The refusal arrives later through the event loop,
    // which is why the signal is polled for.
    QCOMPARE(control.Request(PowerAction::Sleep).kind, PowerOutcome::Kind::Done);
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<PowerAction>(), PowerAction::Sleep);
    // Done alone does not show a new request, since a repeat of a pending one returns it too; the
    // second "Suspend True" in the log and the second signal do.
    QCOMPARE(control.Request(PowerAction::Sleep).kind, PowerOutcome::Kind::Done);
    QTRY_COMPARE(Calls().count("Suspend True"), 2);
    QTRY_COMPARE(failed.count(), 2);
  }

  // What the choice offers follows the answers to the three questions; no logind offers everything
  // (the request asks again then).
  void theChoiceFollowsTheCanAnswers() {
    QVERIFY(StartLogind(R"({"CanReboot":"challenge","CanSuspend":"na","CanHibernate":"no"})"));
    lnx::LogindPowerControl control(*connection_);
    // This is hx::PowerAvailability, the offer for all the actions together, and not
    // lnx::PowerAvailability, which is logind's answer to one question.
    const PowerAvailability offered = control.Offered(1000);
    QCOMPARE(int(offered.reboot), int(Unavailable::No));
    QCOMPARE(int(offered.sleep), int(Unavailable::NoSleepState));
    QCOMPARE(int(offered.hibernate), int(Unavailable::NotAllowed));
    QCOMPARE(Calls(), (QStringList{"CanReboot", "CanSuspend", "CanHibernate"}));

    // The same control is used with its service gone, so missing answers must lead to an offer of
    // everything, whatever the earlier answers were.
    StopLogind();
    const PowerAvailability unanswered = control.Offered(1000);
    for (PowerAction action : kPowerActions) QVERIFY(unanswered.Offers(action));
  }

  // The warning window with the real control: "no" gives one message, no PowerOff, and the window closes.
  void theWarningTellsARefusalOnce() {
    QVERIFY(StartLogind(R"({"CanPowerOff":"no"})"));
    lnx::LogindPowerControl control(*connection_);
    Desk desk(control, PowerAction::PowerOff);
    QVERIFY(desk.ToWarning());
    // The countdown runs out at the 31st tick, and the refusal is told there. The five further
    // ticks must bring neither a second message nor a second question.
    for (int tick = 0; tick < 31 + 5; ++tick) desk.warning->OnTimer();
    QCOMPARE(desk.dialogs.informations, QStringList{QString::fromWCharArray(text::kPowerOffFailed)});
    QVERIFY(!desk.warning->isVisible());
    QCOMPARE(Calls(), QStringList{"CanPowerOff"});
  }

  // A D-Bus error is one failure, never a loop of retries: an error reply to PowerOff, and no logind at all.
  void aDBusErrorIsOneFailure() {
    QVERIFY(StartLogind(R"({"CanPowerOff":"yes"})"));
    // Only PowerOff is replaced with a failing body. CanPowerOff still says "yes", so the failure
    // comes from the request itself.
    QDBusMessage replace = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                          "org.freedesktop.DBus.Mock", "AddMethod");
    replace << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PowerOff") << QStringLiteral("b")
            << QStringLiteral("") << QStringLiteral("raise dbus.exceptions.DBusException('denied', name='org.freedesktop.DBus.Error.AccessDenied')");
    QCOMPARE(connection_->call(replace).type(), QDBusMessage::ReplyMessage);

    lnx::LogindPowerControl control(*connection_);
    Desk desk(control, PowerAction::PowerOff);
    QVERIFY(desk.ToWarning());
    for (int tick = 0; tick < 31; ++tick) desk.warning->OnTimer();  // the 31st sends PowerOff
    QTRY_COMPARE(Calls().count("PowerOff False"), 1);
    // The error reply needs the event loop, and a later tick then picks it up. The loop stops as
    // soon as the window closes, or after five rounds.
    for (int tick = 0; tick < 5 && desk.warning->isVisible(); ++tick) {
      QTest::qWait(200);  // the error reply arrives
      desk.warning->OnTimer();
    }
    QCOMPARE(desk.dialogs.informations, QStringList{QString::fromWCharArray(text::kPowerOffFailed)});
    QVERIFY(!desk.warning->isVisible());
    QCOMPARE(Calls().count("PowerOff False"), 1);

    StopLogind();  // nobody answers on the bus now
    // The failed request must not count as an accepted one; otherwise this would return Done
    // without sending anything.
    QCOMPARE(control.Request(PowerAction::PowerOff).kind, PowerOutcome::Kind::Failed);
  }

  void anInhibitorIsHeldWhileWantedAndGoneWhenIdle() {
    QVERIFY(StartLogind(R"({})"));
    lnx::LogindInhibitor inhibitor(*connection_);
    QVERIFY(Inhibitors().isEmpty());
    inhibitor.SetHeld(true);
    // The lock is held only once logind has answered the request, so this has to be waited for.
    QTRY_VERIFY(inhibitor.Holding());
    const QList<Inhibitor> held = Inhibitors();
    QCOMPARE(held.size(), 1);
    QCOMPARE(held[0].what, QStringLiteral("sleep:idle"));
    QCOMPARE(held[0].who, QStringLiteral("Harlomyx"));
    QCOMPARE(held[0].why, QString::fromWCharArray(text::kKeepAwakeReason));
    QCOMPARE(held[0].mode, QStringLiteral("block"));
    inhibitor.SetHeld(true);  // held already: no second inhibitor
    QTest::qWait(200);
    QCOMPARE(Inhibitors().size(), 1);

    inhibitor.SetHeld(false);
    // Letting go takes effect at once on this side, while logind's list may follow a moment later,
    // hence the plain check here and the retrying one below.
    QVERIFY(!inhibitor.Holding());
    QTRY_VERIFY(Inhibitors().isEmpty());

    // Let go before the answer came: the late lock is dropped at once.
    inhibitor.SetHeld(true);
    // No event loop runs between the two calls, so the answer to the first cannot have been
    // handled yet. The 500 ms below give it time to arrive and be dropped.
    inhibitor.SetHeld(false);
    QTest::qWait(500);
    QVERIFY(!inhibitor.Holding());
    QTRY_VERIFY(Inhibitors().isEmpty());
  }
};

// The windows in Desk are widgets and need a QApplication, which this macro creates in a build
// with Qt Widgets; the guiless variant would not.
QTEST_MAIN(LogindTest)
#include "logind_test.moc"
