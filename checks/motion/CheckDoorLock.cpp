#include "checks/motion/CheckDoorLock.h"

#include "platform/jobs/Properties.h"
#include "platform/jobs/TimerGuard.h"

namespace solvane {

namespace {
constexpr TClockMs DoorSwitchPollInterval = 500;
const char* const DoorSwitchStateFailed =
    "Command \"GetSwitchState\" of the dc-motor controller failed.";
}  // namespace

TCheckDoorLock::TCheckDoorLock(int Number, TJobContext& Context) : TOrbCheckBase(Number, Context) {
  SwitchTimer =
      std::make_unique<TTimer>(Context.Ui, DoorSwitchPollInterval, [this] { DoDoorSwitchTimer(); });
}

TCheckDoorLock::~TCheckDoorLock() {
  SwitchTimer.reset();
}

void TCheckDoorLock::InitCheck() {
  TOrbCheckBase::InitCheck();
  AutoExecute();
}

std::int64_t TCheckDoorLock::GetDoorSwitchState() {
  CtrlDcMotors.GetSwitchState(SwitchDoor, Response(), DefaultTimeOut);
  return ReplyOf<TSwitchStateReply>(Response()).State;
}

void TCheckDoorLock::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  Notify(Property::OutputValue(1), "Unknown");
  Notify(Property::OutputValue(2), std::to_string(GetDoorSwitchState()));
  SwitchTimer->SetEnabled(true);
  NotifyId(1, false);
  while (!Terminated()) {
    const int Selection = WaitForSelection();
    if (Selection == SelectLock) {
      CtrlDcMotors.SetMagnet(0, MagnetLocked, Response(), DefaultTimeOut);
      Notify(Property::OutputValue(1), "Locked");
    } else if (Selection == SelectUnlock) {
      CtrlDcMotors.SetMagnet(0, MagnetUnlocked, Response(), DefaultTimeOut);
      Notify(Property::OutputValue(1), "Unlocked");
    }
    Notify(Property::OutputValue(2), std::to_string(GetDoorSwitchState()));
  }
}

void TCheckDoorLock::DoDoorSwitchTimer() {
  RunTimerGuarded(*this, *SwitchTimer, {true, DoorSwitchStateFailed}, [&] {
    // A response of its own: the selection loop uses the job's response meanwhile.
    TResponseObject R;
    CtrlDcMotors.GetSwitchState(SwitchDoor, R, DefaultTimeOut);
    Notify(Property::OutputValue(2), std::to_string(ReplyOf<TSwitchStateReply>(R).State));
  });
}

void TCheckDoorLock::ResetCheck() {
  // The magnet keeps its last state.
  SwitchTimer->SetEnabled(false);
}

}  // namespace solvane
