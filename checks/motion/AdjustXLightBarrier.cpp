#include "checks/motion/AdjustXLightBarrier.h"

#include "framework/Properties.h"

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
  CtrlDcMotors.InitMotorLightswitch(AxisZ, Response(), DefaultTimeOut);
  CtrlDcMotors.InitMotorLightswitch(AxisX, Response(), DefaultTimeOut);
}

bool TAdjustXLightBarrier::GetLBStateX() {
  CtrlDcMotors.GetLBPort(Response(), DefaultTimeOut);
  return (Response().Int("Port") & LightBarrierBitX) != 0;
}

void TAdjustXLightBarrier::Unload() {
  CtrlDcMotors.MovePosAbsNoVA(AxisX, LoadingParameters->UnloadPositionX, 0, Response(),
                              DefaultTimeOut);
}

std::int32_t TAdjustXLightBarrier::ReadPositionX() {
  CtrlDcMotors.GetPosition(AxisX, Response(), DefaultTimeOut);
  return static_cast<std::int32_t>(Response().Int("Position"));
}

std::int32_t TAdjustXLightBarrier::GetLBPositionDifferenceX() {
  Sleep(200);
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
  bool Finished = false;
  do {
    NotifyId(1, false);
    InitAxis();
    NotifyId(2, false);
    WaitForNextStep();
    GetLBPositionDifferenceX();
    NotifyId(3, false);
    Finished = WaitForYesNoDecision() == DecisionNo;
    if (!Finished) {
      AdjustmentPhase();
    }
  } while (!Finished);
  CtrlDcMotors.MovePosAbsNoVAAsync(AxisZ, LoadingParameters->FinalPositionZ, 0);
  do {
    NotifyId(6, false);
    WaitForNextStep();
    CtrlDcMotors.GetSwitchState(SwitchDoor, Response(), DefaultTimeOut);
  } while (Response().Int("State") != DoorClosed);
  CheckDone(true);
}

void TAdjustXLightBarrier::AdjustmentPhase() {
  NotifyId(4, false);
  CtrlDcMotors.StopMotors(AxisX, Response(), DefaultTimeOut);
  CtrlDcMotors.MotorsOn(AxisX, Response(), DefaultTimeOut);
  NextStepSignal = 0;
  bool State = GetLBStateX();
  // The first pass always reports.
  bool Previous = !State;
  while (NextStepSignal != 1) {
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
}

void TAdjustXLightBarrier::ResetCheck() {
  TOrbCheckBase::ResetCheck();
  // A response of its own: the worker may still be polling the barrier with the shared one.
  TResponseObject R;
  CtrlDcMotors.SetMagnet(0, MagnetLocked, R, DefaultTimeOut);
  CtrlDcMotors.MovePosAbsNoVAAsync(AxisZ, LoadingParameters->FinalPositionZ, 0);
}

}  // namespace solvane
