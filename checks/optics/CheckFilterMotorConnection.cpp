#include "checks/optics/CheckFilterMotorConnection.h"

#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
constexpr int InitFilterTimeOut = 90;
constexpr int LastWheelPosition = 5;
}  // namespace

void InitFiltersWhenLoadingUndefined(TOrbCheckBase& Check) {
  // The loading state is read once, and a second time only when it is not Undefined.
  if (Check.GetLoadingState() == LoadingCode::Undefined ||
      Check.GetLoadingState() == LoadingCode::Failure) {
    Check.NotifyId(1, false);
    TResponseObject R;
    Check.CtrlDetectionControl.InitFilter(R, InitFilterTimeOut);
  }
}

TCheckFilterMotorConnection::TCheckFilterMotorConnection(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {}

void TCheckFilterMotorConnection::InitCheck() {
  TOrbCheckBase::InitCheck();
}

void TCheckFilterMotorConnection::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules(NoModules);
  InitFiltersWhenLoadingUndefined(*this);
  NotifyId(2, false);
  Notify(Property::EnableFilterFunction, true);
  while (!Terminated()) {
    Sweep(WaitForSelection());
  }
}

// Eleven moves: positions 0 to 5 and back to 1 on the chosen wheel, the other at 0.
void TCheckFilterMotorConnection::Sweep(int Selection) {
  const int Ex = Selection == ButtonSweepEx ? 1 : 0;
  const int Em = Selection == ButtonSweepEm ? 1 : 0;
  for (int I = 0; I <= LastWheelPosition; ++I) {
    CtrlDetectionControl.MoveEXEMToPosition(I * Ex, I * Em, Response(), DefaultTimeOut);
  }
  for (int I = LastWheelPosition; I >= 1; --I) {
    CtrlDetectionControl.MoveEXEMToPosition(I * Ex, I * Em, Response(), DefaultTimeOut);
  }
}

}  // namespace solvane
