// The user's choice of what happens once the downloads are done and sharing is over: power off,
// restart, sleep or hibernate. Everything both front ends need about the choice: its setting value,
// the texts that name it, which actions the machine offers and why not, the fall-back rule, what a
// request for it comes down to, and what the warning window does after the request.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/language.h"
#include "core/power.h"

namespace hx {

inline constexpr std::array<PowerAction, 4> kPowerActions = {PowerAction::PowerOff, PowerAction::Reboot,
                                                             PowerAction::Sleep, PowerAction::Hibernate};

// ---- setting.ini value ----

// "poweroff", "reboot", "sleep" or "hibernate".
const wchar_t* ActionSettingValue(PowerAction action) noexcept;
// The action a stored value names (exact, lower case); anything else, an empty value included, is
// PowerOff.
PowerAction ActionFromSetting(std::wstring_view value) noexcept;

// ---- texts that name the action ----

struct ActionTexts {
  const wchar_t* name;            // the choice's item: "关机", "重启", "睡眠", "休眠"
  const wchar_t* completedBalloon;  // "下载已完成,进入共享：%1分钟后关机！" (%1: the minutes)
  const wchar_t* sharingStatus;     // "进入共享：%1分钟后关机！"
  const wchar_t* shareLabel;      // after the minutes box: "分钟后关机"
  const wchar_t* warningCaption;  // the warning window's caption: "关机"
  const wchar_t* warningText;     // "电驴任务已经下载完成，即将关闭计算机，请保存未存盘文件"
  const wchar_t* warningTimeLeft; // "距关机时间还剩："
  const wchar_t* failed;          // "关机失败！"
  const wchar_t* unavailable;     // "睡眠不可用：%1" (%1: the reason); none for 关机
  const wchar_t* fallback;        // "本机现在无法睡眠（%1），下载完成后将改为关机。"; none for 关机
  Text inSentence;                // the headless watcher's "…，然后关机" ("…, then power off")
  const wchar_t* estimate;        // "预计 %1 下载完成，约 %2 关机" (%1, %2: times)
  const wchar_t* estimateSharing; // "约 %1 关机" (%1: a time)
};
// A pattern's "%1" … "%9" replaced by the values, in one pass ("%%" is "%").
std::wstring FillText(std::wstring_view pattern, std::initializer_list<std::wstring_view> values);
const ActionTexts& TextsFor(PowerAction action) noexcept;

// ---- what the machine can do ----

enum class Unavailable {
  No,              // available
  NoSleepState,    // the machine has no sleep state (Windows: none of S1 to S3)
  HibernationOff,  // hibernation is switched off or not supported
  NotAllowed,      // the system does not let this user do it
};

struct PowerAvailability {
  Unavailable reboot = Unavailable::No;
  Unavailable sleep = Unavailable::No;
  Unavailable hibernate = Unavailable::No;

  Unavailable Of(PowerAction action) const noexcept;
  bool Offers(PowerAction action) const noexcept { return Of(action) == Unavailable::No; }
};

// The machine's sleep states as Windows reports them (GetPwrCapabilities).
struct SleepStates {
  bool s1 = false, s2 = false, s3 = false;  // sleep
  bool s4 = false;                          // hibernation supported
  bool hiberFile = false;                   // hibernation switched on (its file is there)
};
// Restart is always there; sleep needs one of S1 to S3; hibernation needs S4 and its file.
PowerAvailability AvailabilityFromSleepStates(const SleepStates& states) noexcept;

// The words of a reason why an action is not offered: "本机没有可用的睡眠状态"; empty for No.
const wchar_t* ReasonText(Unavailable why) noexcept;
// Why an action is greyed out, e.g. "睡眠不可用：本机没有可用的睡眠状态"; empty for an available one.
std::wstring UnavailableText(PowerAction action, Unavailable why);
// The choice's tooltip: one line per greyed-out action; empty when everything is offered.
std::wstring ChoiceTooltip(const PowerAvailability& availability);

// A stored choice the machine cannot carry out becomes PowerOff; `notice` then tells the user so
// (shown once, when the setting is read).
struct ResolvedAction {
  PowerAction action = PowerAction::PowerOff;
  std::wstring notice;  // empty when the stored choice stands
};
ResolvedAction ResolveStoredAction(PowerAction stored, const PowerAvailability& availability);

// ---- carrying a request out ----

// What a request comes down to. Every one is made after the same privilege steps (Windows:
// SeShutdownPrivilege); the front end makes exactly the call named here.
struct PowerRequestPlan {
  enum class Call {
    EndSession,  // Windows: ExitWindowsEx, forced; logind: PowerOff / Reboot
    Suspend,     // Windows: SetSuspendState; logind: Suspend / Hibernate
  };
  Call call = Call::EndSession;
  bool reboot = false;     // EndSession: restart instead of powering off
  bool hibernate = false;  // Suspend: hibernate instead of sleeping
  // Sleep and hibernation: the keep-awake request (and on Linux the inhibitor) is released before
  // the call, or the system may refuse it.
  bool releaseKeepAwakeFirst = false;
};
PowerRequestPlan PlanPowerRequest(PowerAction action) noexcept;

// What the warning window does after a request at "0".
enum class AfterRequest {
  StayAndAskAgain,   // the system is going down (or refused for now): stay at "0", ask again next tick
  ReportFailure,     // tell the action's failure once, then close as on cancel
  CloseAndShowMain,  // the computer slept and is awake again: close, show the main window, idle
};
// Power-off and restart: Done and Refused stay (the system goes down; should it not, the next tick
// asks again), Failed is reported. Sleep and hibernation return when the computer wakes: Done closes
// the warning and shows the main window; a refusal is reported like a failure, since asking again
// each second could put the computer to sleep at a moment nobody expects.
AfterRequest DecideAfterRequest(PowerAction action, PowerOutcome::Kind outcome) noexcept;

}  // namespace hx
