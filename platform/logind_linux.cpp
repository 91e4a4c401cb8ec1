/*
 * Turns the core's power actions and its wish to stay awake into D-Bus calls to logind, and
 * logind's answers back into the core's terms. A power request first asks the matching Can
 * question and waits for it, then sends the action asynchronously; its reply moves phase_, which
 * decides what the next request does. The inhibitor works the same way with wanted_ and pending_:
 * the reply is checked against the wish as it stands on arrival. Both depend on a running Qt event
 * loop, since their replies come through watchers' finished signals.
 */
#include "platform/logind_linux.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <iterator>
#include <vector>

#include "core/texts.h"

namespace hx::lnx {

namespace {

constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr int kQuestionTimeoutMs = 3000;

QString MethodOf(PowerAction action) {
  switch (action) {
    case PowerAction::PowerOff: return QStringLiteral("PowerOff");
    case PowerAction::Reboot: return QStringLiteral("Reboot");
    case PowerAction::Sleep: return QStringLiteral("Suspend");
    case PowerAction::Hibernate: return QStringLiteral("Hibernate");
  }
  return QStringLiteral("PowerOff");
}

// Only builds the message: the caller appends the arguments in the method's order and sends it on
// bus_.
QDBusMessage ManagerCall(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kManager, method);
}

}  // namespace

PowerAvailability AvailabilityFromAnswer(const QString& answer) {
  if (answer == QLatin1String("yes")) return PowerAvailability::Yes;
  if (answer == QLatin1String("challenge")) return PowerAvailability::Challenge;
  if (answer == QLatin1String("no")) return PowerAvailability::No;
  if (answer == QLatin1String("na")) return PowerAvailability::NotAvailable;
  return PowerAvailability::Unknown;
}

// The unqualified PowerAvailability is this namespace's enum, one answer; hx::PowerAvailability is
// the core's struct of three reasons, where Unavailable::No means the action is offered. Answers
// "yes", "na", "na" give No, NoSleepState and HibernationOff.
hx::PowerAvailability OfferedActions(PowerAvailability reboot, PowerAvailability sleep,
                                     PowerAvailability hibernate) noexcept {
  const auto offered = [](PowerAvailability answer, Unavailable whenNotAvailable) {
    switch (answer) {
      case PowerAvailability::Yes:
      case PowerAvailability::Challenge:
      case PowerAvailability::Unknown:
        return Unavailable::No;
      case PowerAvailability::No:
        return Unavailable::NotAllowed;
      case PowerAvailability::NotAvailable:
        return whenNotAvailable;
    }
    return Unavailable::No;
  };
  hx::PowerAvailability availability;
  availability.reboot = offered(reboot, Unavailable::NotAllowed);
  availability.sleep = offered(sleep, Unavailable::NoSleepState);
  availability.hibernate = offered(hibernate, Unavailable::HibernationOff);
  return availability;
}

LogindPowerControl::LogindPowerControl(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

PowerAvailability LogindPowerControl::Availability(PowerAction action) {
  const QDBusMessage reply =
      bus_.call(ManagerCall(QStringLiteral("Can") + MethodOf(action)), QDBus::Block, kQuestionTimeoutMs);
  // The empty check must come before constFirst, which needs at least one argument.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return PowerAvailability::Unknown;
  }
  return AvailabilityFromAnswer(reply.arguments().constFirst().toString());
}

hx::PowerAvailability LogindPowerControl::Offered(int timeoutMs) {
  // All three go out before the first answer is awaited: a slow bus costs the timeout once.
  const PowerAction actions[] = {PowerAction::Reboot, PowerAction::Sleep, PowerAction::Hibernate};
  std::vector<QDBusPendingCall> calls;
  for (const PowerAction action : actions) {
    calls.push_back(bus_.asyncCall(ManagerCall(QStringLiteral("Can") + MethodOf(action)), timeoutMs));
  }
  // Answers keep the order of actions, so the indexes passed to OfferedActions below must change
  // along with that array.
  PowerAvailability answers[std::size(actions)] = {};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    QDBusPendingReply<QString> reply = calls[i];
    reply.waitForFinished();
    // isValid is also false for a reply that carries no string, so a mismatched type counts as
    // Unknown just like an error.
    answers[i] = reply.isValid() ? AvailabilityFromAnswer(reply.value()) : PowerAvailability::Unknown;
  }
  return OfferedActions(answers[0], answers[1], answers[2]);
}

PowerOutcome LogindPowerControl::Request(PowerAction action) {
  // The phase is shared by all actions: a restart asked for while a power-off is in flight also
  // returns Done and sends nothing.
  switch (phase_) {
    case Phase::InFlight:
    case Phase::Accepted:
      return PowerOutcome::Done();
    case Phase::Failed:
      phase_ = Phase::Idle;
      return PowerOutcome::Failed(failure_.toStdWString());
    case Phase::Idle:
      break;
  }

  const PowerAvailability availability = Availability(action);
  // Unknown is refused here although OfferedActions offers it: the menu may be optimistic, the
  // request may not.
  if (availability != PowerAvailability::Yes && availability != PowerAvailability::Challenge) {
    return PowerOutcome::Failed(L"logind does not allow " + MethodOf(action).toStdWString());
  }
  QDBusMessage call = ManagerCall(MethodOf(action));
  call << (availability == PowerAvailability::Challenge);  // interactive: polkit may ask the user
  // No timeout of our own: a polkit question may stay open for a long time.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, -1), this);
  phase_ = Phase::InFlight;
  // Decided before the reply, because success means different things: a suspend is finished and
  // may be asked for again, while a power-off stays Accepted.
  const bool suspends = PlanPowerRequest(action).call == PowerRequestPlan::Call::Suspend;
  // The watcher is a child of this object and the connection has it as context, so the lambda
  // cannot run after the object is gone.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, action, suspends](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (phase_ != Phase::InFlight) return;
    if (suspends) {
      // Back from sleep, or it never happened: either way this request is over.
      phase_ = Phase::Idle;
      if (done->isError()) emit suspendFailed(action);
    } else if (done->isError()) {
      phase_ = Phase::Failed;
      failure_ = done->error().message();
    } else {
      phase_ = Phase::Accepted;
    }
  });
  return PowerOutcome::Done();
}

LogindInhibitor::LogindInhibitor(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

void LogindInhibitor::SetHeld(bool held) {
  // Recorded before anything else, since a call still under way reads it when its reply comes.
  wanted_ = held;
  if (!held) {
    if (lock_.isValid()) {
      lock_ = QDBusUnixFileDescriptor();  // closes our copy: logind drops the inhibitor
      emit changed();
    }
    return;
  }
  // One call at a time: held, dropped and held again before the reply sends a single Inhibit, and
  // its lock is kept because wanted_ is true again.
  if (lock_.isValid() || pending_) return;

  QDBusMessage call = ManagerCall(QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep:idle") << QStringLiteral("Harlomyx") << QString::fromWCharArray(text::kKeepAwakeReason)
       << QStringLiteral("block");
  pending_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kQuestionTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    // Cleared on failure too, so that a later SetHeld(true) can ask again; there is no retry from
    // here.
    pending_ = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
    if (reply.isError()) return;  // the computer may then sleep; nothing else depends on it
    if (!wanted_) return;         // let go before the lock came: the reply's descriptor closes here
    lock_ = reply.value();
    emit changed();
  });
}

}  // namespace hx::lnx
