#include "checks/motion/CheckLEDs.h"

#include "platform/instrument/Vocabulary.h"
#include "platform/jobs/Properties.h"

namespace solvane {

TCheckLEDs::TCheckLEDs(int Number, TJobContext& Context) : TOrbCheckBase(Number, Context) {}

void TCheckLEDs::InitCheck() {
  TOrbCheckBase::InitCheck();
  AutoExecute();
}

void TCheckLEDs::SetLED(TELedPosition Position, TELedColor Color, const std::string& Name) {
  {
    std::lock_guard G(FResponseMutex);
    CtrlDcMotors.SetLED(Position, Color, Response(), DefaultTimeOut);
  }
  Notify(Property::OutputValue(1), Name);
  Notify(Property::OutputValue(2), Name);
}

std::uint8_t TCheckLEDs::GetState() {
  return GetLoadingState();
}

void TCheckLEDs::SetBoth(TELedColor Color, const std::string& Name) {
  SetLED(0, Color, Name);
  SetLED(1, Color, Name);
}

void TCheckLEDs::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  NotifyId(1, false);
  while (!Terminated()) {
    switch (WaitForSelection()) {
      case SelectRed:
        SetBoth(Red, "Red");
        break;
      case SelectOrange:
        SetBoth(Orange, "Orange");
        break;
      case SelectGreen:
        SetBoth(Green, "Green");
        break;
      default:
        break;
    }
  }
}

void TCheckLEDs::ResetCheck() {
  SetLED(0, Off, "");
  // The usual indication of LED 1 follows the drawer; the state is compared unmasked.
  TELedColor Color = Orange;
  switch (GetState()) {
    case LoadingCode::Failure:
      Color = Red;
      break;
    case LoadingCode::Loaded:
      Color = Green;
      break;
    case LoadingCode::Open:
      Color = Open;
      break;
    default:
      break;
  }
  SetLED(1, Color, "");
}

}  // namespace solvane
