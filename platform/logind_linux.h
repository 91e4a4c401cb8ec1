// systemd-logind over D-Bus (org.freedesktop.login1.Manager): power requests and the inhibitor
// that keeps the computer awake. The bus is handed in, so that tests use a private one.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include "core/power.h"
#include "core/power_action.h"

namespace hx::lnx {

// logind's answer to CanPowerOff, CanReboot, CanSuspend or CanHibernate.
enum class PowerAvailability {
  Yes,           // allowed without asking
  Challenge,     // allowed after polkit asks the user
  No,            // not allowed
  NotAvailable,  // "na": the system cannot do it
  Unknown,       // no answer (D-Bus error, or a word logind never sends)
};
PowerAvailability AvailabilityFromAnswer(const QString& answer);

// What the choice of action offers, from logind's answers to CanReboot, CanSuspend and
// CanHibernate: "yes" and "challenge" offer the action; "no" is NotAllowed; "na" is NoSleepState
// for sleep, HibernationOff for hibernation and NotAllowed for restart. No answer offers the action:
// greying it out would turn a stored sleep into a power-off on a passing bus hiccup, while the
// request itself asks again and reports a failure once.
hx::PowerAvailability OfferedActions(PowerAvailability reboot, PowerAvailability sleep,
                                     PowerAvailability hibernate) noexcept;

// PowerOff, Reboot, Suspend (for Sleep) and Hibernate.
//   Can<Action>: "yes" → <Action>(false); "challenge" → <Action>(true), so polkit can ask;
//   "no", "na", anything else or a D-Bus error → Failed.
// The Can question is answered at once; the action itself goes out without waiting (polkit may
// keep it open while the user types a password), and the window goes on answering. Until its
// reply comes, further requests send nothing and report Done.
//   Power-off and restart: after a successful reply, too, further requests send nothing and report
//   Done, as the system is going down; an error reply is reported as Failed by the next request,
//   once, and the request after that asks logind afresh.
//   Sleep and hibernation: once the reply is back the request is over, successful or not (the
//   computer slept, or stayed on, and the warning has closed), so the next request, the next
//   night's, asks logind afresh; an error reply is told by suspendFailed.
class LogindPowerControl final : public QObject, public PowerControl {
  Q_OBJECT

 public:
  explicit LogindPowerControl(QDBusConnection bus, QObject* parent = nullptr);

  PowerOutcome Request(PowerAction action) override;
  // What logind would say now; waits at most a few seconds.
  PowerAvailability Availability(PowerAction action);
  // OfferedActions from the three questions, sent together; waits at most `timeoutMs` in all.
  hx::PowerAvailability Offered(int timeoutMs);

 signals:
  // logind turned a sleep or hibernation down after its request was reported Done: the warning has
  // closed by then, so the front end shows the action's failure message itself.
  void suspendFailed(hx::PowerAction action);

 private:
  enum class Phase { Idle, InFlight, Accepted, Failed };

  QDBusConnection bus_;
  Phase phase_ = Phase::Idle;
  QString failure_;
};

// Inhibit("sleep:idle", "Harlomyx", <reason>, "block") while held; closing the descriptor lets go.
// The call goes out without waiting; a reply that comes after the hold was dropped is let go at once.
class LogindInhibitor final : public QObject, public KeepAwake {
  Q_OBJECT

 public:
  explicit LogindInhibitor(QDBusConnection bus, QObject* parent = nullptr);
  void SetHeld(bool held) override;
  bool Holding() const noexcept { return lock_.isValid(); }

 signals:
  void changed();  // the lock was taken or let go

 private:
  QDBusConnection bus_;
  bool wanted_ = false;
  bool pending_ = false;
  QDBusUnixFileDescriptor lock_;
};

}  // namespace hx::lnx
