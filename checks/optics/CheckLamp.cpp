#include "checks/optics/CheckLamp.h"

#include "checks/optics/LampState.h"
#include "platform/jobs/Properties.h"
#include "platform/jobs/TimerGuard.h"

namespace solvane {

TCheckLamp::TCheckLamp(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      LampTimer(
          std::make_unique<TTimer>(Context.Ui, LampInterval, [this] { doCheckLampTimer(); })) {
  LampTimer->SetEnabled(true);
}

TCheckLamp::~TCheckLamp() {
  // Waits for a running reading before its response goes.
  LampTimer.reset();
}

void TCheckLamp::InitCheck() {
  TOrbCheckBase::InitCheck();
  AutoExecute();
}

void TCheckLamp::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules({.Lamp = true});
  NotifyId(1, false);
  while (!Terminated()) {
    switch (WaitForSelection()) {
      case ButtonSwitchOn:
        ModuleLamp.SwitchOnAsync();
        if (GetState() == LampCode::Warmup) {  // the byte as sent, flag bit included
          ModuleLamp.SwitchOn(Response(), SwitchOnTimeOut);
        }
        break;
      case ButtonSwitchOff:
        ModuleLamp.SwitchOff(Response(), DefaultTimeOut);
        break;
      default:
        break;
    }
  }
}

void TCheckLamp::ResetCheck() {
  TOrbCheckBase::ResetCheck();
}

std::uint8_t TCheckLamp::GetState() {
  return ReadLampState(ModuleResourceServer, Response());
}

std::string TCheckLamp::GetStateAsString(TResponseObject& R) {
  return LampStateText(ReadLampState(ModuleResourceServer, R));
}

void TCheckLamp::doCheckLampTimer() {
  RunTimerGuarded(*this, *LampTimer,
                  {true, "Command \"LampIntensity\" of the resource-server failed."},
                  [&] { Notify(Property::OutputValue(1), GetStateAsString(LampTimerResponse)); });
}

}  // namespace solvane
