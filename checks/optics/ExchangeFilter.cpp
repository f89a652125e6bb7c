#include "checks/optics/ExchangeFilter.h"

#include "platform/jobs/Properties.h"

namespace solvane {

TExchangeFilter::TExchangeFilter(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {}

void TExchangeFilter::InitCheck() {
  TOrbCheckBase::InitCheck();
}

void TExchangeFilter::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  const TStatusMapperPause Paused(*this);
  ServiceModeActive = true;
  InitModules(NoModules);
  NotifyId(1, false);
  Notify(Property::OutputValue(1), false);
  CtrlDetectionControl.InitFilterService(Response(), InitFilterTimeOut);
  Notify(Property::OutputValue(1), true);
  if (!HasDOVAVSoftwareVersion()) {
    NotifyUser("Instr SW1.5 or higher required");
    return;
  }
  ModuleResourceServer.GetFilters(Response(), DefaultTimeOut);
  // The installed filters, as the filter list response carries them.
  Notify(*FiltersFromResponse(Response()));
  NotifyId(2, false);
  while (!Terminated()) {
    MoveWheel(WaitForSelection());
  }
}

void TExchangeFilter::MoveWheel(int Button) {
  if (Button >= FirstExButton && Button < FirstExButton + Positions) {
    CtrlDetectionControl.MoveEXService(Button - FirstExButton, Response(), DefaultTimeOut);
  } else if (Button >= FirstEmButton && Button < FirstEmButton + Positions) {
    CtrlDetectionControl.MoveEMService(Button - FirstEmButton, Response(), DefaultTimeOut);
  }
}

void TExchangeFilter::ResetCheck() {
  if (ServiceModeActive) {
    NotifyId(3, false);
    Notify(Property::OutputValue(1), false);
    CtrlDetectionControl.InitFilter(Response(), InitFilterTimeOut);
  }
  TOrbCheckBase::ResetCheck();
}

}  // namespace solvane
