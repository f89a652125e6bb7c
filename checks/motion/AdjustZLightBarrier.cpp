#include "checks/motion/AdjustZLightBarrier.h"

#include <cstdlib>

#include "checks/motion/DrawerMoves.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
constexpr int Measurements = 3;
// The rough approach lowers Z in steps and gives up after this much travel.
constexpr std::int32_t RoughStep = 2000;
constexpr std::int32_t RoughTravelLimit = 50000;
constexpr std::int32_t RoughOvershoot = 500;
constexpr int NextStepPollMs = 500;
}  // namespace

TAdjustZLightBarrier::TAdjustZLightBarrier(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {
  LoadingParameters = std::make_unique<TLoadingTTParameters>();
  LoadingParameters->Init();
}

TAdjustZLightBarrier::~TAdjustZLightBarrier() {
  LoadingParameters.reset();
}

void TAdjustZLightBarrier::InitCheck() {
  TOrbCheckBase::InitCheck();
  Notify(Property::ModuleState, GetStateAsString());
}

std::uint8_t TAdjustZLightBarrier::GetState() {
  return GetLoadingState();
}

std::string TAdjustZLightBarrier::GetStateAsString() {
  return LoadingStateText(GetState());
}

void TAdjustZLightBarrier::InitAxis() {
  InitDrawerAxes(CtrlDcMotors, Response());
}

bool TAdjustZLightBarrier::GetLBStateZ() {
  // Every move of the search follows a look at the barrier: an ended check stops here.
  LeaveIfTerminated();
  return LightBarrierOn(CtrlDcMotors, LightBarrierBitZ, Response());
}

void TAdjustZLightBarrier::Unload() {
  MoveDrawerX(CtrlDcMotors, LoadingParameters->UnloadPositionX, Response());
}

std::int32_t TAdjustZLightBarrier::GetMaxAbweichungLBZ() const {
  return LoadingParameters->MaxAbweichungLBZ;
}

std::int32_t TAdjustZLightBarrier::GetMaxLBPositionZ() const {
  return LoadingParameters->MaxLBPositionZ;
}

void TAdjustZLightBarrier::WaitTillNext() {
  LeaveIfTerminated();
  NotifyId(4, false);
  Notify(Property::EnableNextStep, true);
  // A signal still set from before ends the wait at once.
  const bool WentOn = PollNextStep(NextStepPollMs);
  if (WentOn) {
    NotifyId(2, false);
  }
  Notify(Property::EnableNextStep, false);
  NextStepSignal = 0;
  LeaveIfTerminated();
}

std::int32_t TAdjustZLightBarrier::ReadPositionZ() {
  return ReadAxisPosition(CtrlDcMotors, AxisZ, Response());
}

std::int32_t TAdjustZLightBarrier::RoughApproach() {
  std::int32_t Travelled = 0;
  while (!GetLBStateZ()) {
    Travelled += RoughStep;
    CtrlDcMotors.MovePosRelNoVA(AxisZ, -RoughStep, 0, Response(), DefaultTimeOut);
    if (Travelled > RoughTravelLimit) {
      // The barrier never switched on: the engineer looks, then Z starts again at its bumper.
      WaitTillNext();
      CtrlDcMotors.InitMotorBumper(AxisZ, Response(), DefaultTimeOut);
      Travelled = 0;
      if (GetLBStateZ()) {
        WaitTillNext();
        CtrlDcMotors.InitMotorBumper(AxisZ, Response(), DefaultTimeOut);
      }
    }
  }
  CtrlDcMotors.MovePosRelNoVA(AxisZ, -RoughOvershoot, 0, Response(), DefaultTimeOut);
  const std::int32_t Position = ReadPositionZ();
  AddTraceEntry(TraceLevel::Value, "Rough switch on postion of the light barrier of the Z-axis: " +
                                       std::to_string(Position));
  return Position;
}

std::int32_t TAdjustZLightBarrier::GetLBPositionZ() {
  LeaveIfTerminated();
  CtrlDcMotors.InitMotorBumper(AxisZ, Response(), DefaultTimeOut);
  const std::int32_t TravelLimit = ReadPositionZ();
  if (GetLBStateZ()) {
    WaitTillNext();
    CtrlDcMotors.InitMotorBumper(AxisZ, Response(), DefaultTimeOut);
  }
  std::int32_t P = RoughApproach();
  // Coarse, medium and fine passes raise Z until the barrier switches off, each
  // starting again from below the switching point found by the pass before.
  while (GetLBStateZ()) {
    P += 500;
    CtrlDcMotors.MovePosAbsNoVA(AxisZ, P, 0, Response(), DefaultTimeOut);
    if (P > TravelLimit) {
      WaitTillNext();
      CtrlDcMotors.InitMotorBumper(AxisZ, Response(), DefaultTimeOut);
      P = RoughApproach();
    }
  }
  P -= 1000;
  RoughApproach();
  while (GetLBStateZ()) {
    P += 50;
    CtrlDcMotors.MovePosAbsNoVA(AxisZ, P, 0, Response(), DefaultTimeOut);
  }
  P -= 100;
  RoughApproach();
  while (GetLBStateZ()) {
    P += 5;
    CtrlDcMotors.MovePosAbsNoVA(AxisZ, P, 0, Response(), DefaultTimeOut);
    Sleep(10);
  }
  const std::int32_t Position = ReadPositionZ();
  AddTraceEntry(TraceLevel::Value, "Switch of position of the light barrier of the Z-axis: " +
                                       std::to_string(Position));
  return Position;
}

void TAdjustZLightBarrier::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  bool Done = false;
  while (!Done) {
    Notify(Property::OutputValue(1), "");
    Notify(Property::OutputValue(2), "");
    Notify(Property::OutputValue(3), "");
    Sleep(300);
    std::int64_t Sum = 0;
    for (int I = 1; I <= Measurements; ++I) {
      NotifyUser(InstructionTextHandler().GetInstruction(2, false) + " " + std::to_string(I) +
                 " of 3 ");
      Sum += GetLBPositionZ();
    }
    // Integer division truncates toward zero.
    const std::int64_t Mean = Sum / Measurements;
    const std::int64_t Deviation = LoadingParameters->MaxLBPositionZ - Mean;
    const std::int64_t Amount = std::llabs(Deviation);
    AddTraceEntry(TraceLevel::Value,
                  "Deviation of the light barrier: " + std::to_string(Amount) + " Increments");
    if (Amount <= LoadingParameters->MaxAbweichungLBZ) {
      Notify(Property::OutputValue(2), std::to_string(Mean));
      Notify(Property::OutputValue(3), std::to_string(Deviation));
      Done = true;
    } else {
      Notify(Property::FailedValue(2), std::to_string(Mean));
      Notify(Property::FailedValue(3), std::to_string(Deviation));
      AdjustmentPhase();
    }
  }
  InitAxis();
  CheckDone(true);
}

void TAdjustZLightBarrier::AdjustmentPhase() {
  LeaveIfTerminated();
  CtrlDcMotors.InitMotorBumper(AxisZ, Response(), DefaultTimeOut);
  CtrlDcMotors.MovePosAbsNoVA(AxisZ, LoadingParameters->MaxLBPositionZ, 0, Response(),
                              DefaultTimeOut);
  bool State = GetLBStateZ();
  // The first pass always reports.
  bool Previous = !State;
  NextStepSignal = 0;
  while (AwaitingNextStep()) {
    if (State != Previous) {
      Notify(Property::EnableNextStep, true);
      NotifyId(3, false);
      Previous = State;
      if (State) {
        Notify(Property::FailedValue(1), "Inactiv");
        Context().Os.Beep(880, 150);
      } else {
        Notify(Property::OutputValue(1), "Activ");
        Context().Os.Beep(440, 150);
      }
      Sleep(300);
    }
    Sleep(50);
    State = GetLBStateZ();
  }
  // The signal stays set: the next measurement's first confirmation passes at once.
  Notify(Property::EnableNextStep, false);
  LeaveIfTerminated();
}

}  // namespace solvane
