#include "checks/motion/AdjustXLightBarrier.h"

#include "checks/motion/DrawerMoves.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
constexpr std::int64_t DoorClosed = 1;
}  // namespace

TAdjustXLightBarrier::TAdjustXLightBarrier(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {
  LoadingParameters = std::make_unique<TLoadingTTParameters>();
  LoadingParameters->Init();
}

TAdjustXLightBarrier::~TAdjustXLightBarrier() {
  LoadingParameters.reset();
}

void TAdjustXLightBarrier::InitCheck() {
  TOrbCheckBase::InitCheck();
  Notify(Property::ModuleState, GetStateAsString());
}

std::uint8_t TAdjustXLightBarrier::GetState() {
  return GetLoadingState();
}

std::string TAdjustXLightBarrier::GetStateAsString() {
  return LoadingStateText(GetState());
}

void TAdjustXLightBarrier::InitAxis() {
  InitDrawerAxes(CtrlDcMotors, Response());
}

bool TAdjustXLightBarrier::GetLBStateX() {
  return LightBarrierOn(CtrlDcMotors, LightBarrierBitX, Response());
}

void TAdjustXLightBarrier::Unload() {
  MoveDrawerX(CtrlDcMotors, LoadingParameters->UnloadPositionX, Response());
}

std::int32_t TAdjustXLightBarrier::ReadPositionX() {
  return ReadAxisPosition(CtrlDcMotors, AxisX, Response());
}

std::int32_t TAdjustXLightBarrier::GetLBPositionDifferenceX() {
  Sleep(200);
  LeaveIfTerminated();  // the press comes down only for an engineer still at work
  const std::int32_t Before = ReadPositionX();
  CtrlDcMotors.MovePosAbsNoVA(AxisZ, LoadingParameters->PressPositionZ, 0, Response(),
                              DefaultTimeOut);
  const std::int32_t After = ReadPositionX();
  return After - Before;
}

std::int32_t TAdjustXLightBarrier::GetMaxAbweichungLBX() const {
  return LoadingParameters->MaxAbweichungLBX;
}

void TAdjustXLightBarrier::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  CtrlDcMotors.SetMagnet(0, MagnetUnlocked, Response(), DefaultTimeOut);
  // An ended wait ends the procedure: ResetCheck brings the drawer to rest.
  bool Finished = false;
  do {
    NotifyId(1, false);
    InitAxis();
    NotifyId(2, false);
    if (!WaitForNextStepOrEnd()) {
      return;
    }
    GetLBPositionDifferenceX();
    NotifyId(3, false);
    const int Decision = WaitForYesNoDecision();
    if (Decision == NoDecision) {
      return;
    }
    Finished = Decision == DecisionNo;
    if (!Finished && !AdjustmentPhase()) {
      return;
    }
  } while (!Finished);
  CtrlDcMotors.MovePosAbsNoVAAsync(AxisZ, LoadingParameters->FinalPositionZ, 0);
  do {
    NotifyId(6, false);
    if (!WaitForNextStepOrEnd()) {
      return;
    }
    CtrlDcMotors.GetSwitchState(SwitchDoor, Response(), DefaultTimeOut);
  } while (ReplyOf<TSwitchStateReply>(Response()).State != DoorClosed);
  CheckDone(true);
}

bool TAdjustXLightBarrier::AdjustmentPhase() {
  NotifyId(4, false);
  CtrlDcMotors.StopMotors(AxisX, Response(), DefaultTimeOut);
  CtrlDcMotors.MotorsOn(AxisX, Response(), DefaultTimeOut);
  NextStepSignal = 0;
  bool State = GetLBStateX();
  // The first pass always reports.
  bool Previous = !State;
  while (AwaitingNextStep()) {
    if (State != Previous) {
      Notify(Property::EnableNextStep, true);
      Previous = State;
      if (State) {
        Notify(Property::OutputValue(1), "Inactiv");
        Context().Os.Beep(880, 150);
      } else {
        Notify(Property::FailedValue(1), "Activ");
        Context().Os.Beep(440, 150);
      }
      NotifyId(5, false);
      Sleep(300);
    }
    Sleep(50);
    State = GetLBStateX();
  }
  Notify(Property::EnableNextStep, false);
  Notify(Property::OutputValue(1), "");
  return !Terminated();
}

void TAdjustXLightBarrier::ResetCheck() {
  TOrbCheckBase::ResetCheck();
  // A response of its own: the worker may still be polling the barrier with the shared one.
  TResponseObject R;
  CtrlDcMotors.SetMagnet(0, MagnetLocked, R, DefaultTimeOut);
  CtrlDcMotors.MovePosAbsNoVAAsync(AxisZ, LoadingParameters->FinalPositionZ, 0);
}

}  // namespace solvane
