#include "checks/thermal/CheckCoverHeater.h"

#include "platform/jobs/Properties.h"
#include "platform/jobs/TimerGuard.h"

namespace solvane {

namespace {
// The state byte value that selects system data item 1 (otherwise item 2).
constexpr std::int64_t SystemStateItem1 = 2;
}  // namespace

TCheckCoverHeater::TCheckCoverHeater(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context),
      CoverTempTimer(std::make_unique<TTimer>(Context.Ui, CoverTempInterval,
                                              [this] { DoUpdateCoverTemp(); })) {}

TCheckCoverHeater::~TCheckCoverHeater() {
  // Waits for a running reading before its response goes.
  CoverTempTimer.reset();
}

void TCheckCoverHeater::InitCheck() {
  TOrbCheckBase::InitCheck();
  CoverTempTimer->SetInterval(CoverTempInterval);
  CoverTempTimer->SetOnTimer([this] { DoUpdateCoverTemp(); });
  CoverTempTimer->SetEnabled(true);
  AutoExecute();
}

void TCheckCoverHeater::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules({.BlockThermoCycler = true});
  Notify(Property::OutputValue(3), "Unknown");
  PublishSystemDataValue();
  ModuleBlockThermoCycler.CoverHeaterOnAsync();
  Notify(Property::OutputValue(3), "On");
  while (!Terminated()) {
    NotifyId(1, false);
    switch (WaitForSelection()) {
      case ButtonHeaterOn:
        Notify(Property::OutputValue(3), "On");
        ModuleBlockThermoCycler.CoverHeaterOnAsync();
        break;
      case ButtonHeaterOff:
        Notify(Property::OutputValue(3), "Off");
        ModuleBlockThermoCycler.CoverHeaterOffAsync();
        break;
      default:
        break;
    }
  }
}

void TCheckCoverHeater::ResetCheck() {
  TOrbCheckBase::ResetCheck();
  ModuleBlockThermoCycler.CoverHeaterOnAsync();
}

void TCheckCoverHeater::PublishSystemDataValue() {
  ModuleResourceServer.GetAllInstrumentStates(Response(), DefaultTimeOut);
  const int Item =
      ReplyOf<TInstrumentStatesReply>(Response()).SystemState() == SystemStateItem1 ? 1 : 2;
  ModuleDataServer.GetInstrumentSystemData(Item, Response(), DefaultTimeOut);
  Notify(Property::OutputValue(2),
         std::to_string(ReplyOf<TSystemDataReply>(Response()).Number / 100));
}

void TCheckCoverHeater::DoUpdateCoverTemp() {
  RunTimerGuarded(
      *this, *CoverTempTimer,
      {true, "Command \"GetCoverTemp\" of the block-thermo-cycler controller failed."}, [&] {
        CtrlBlockThermoCycler.GetCoverTemp(CoverTempResponse, DefaultTimeOut);
        Notify(Property::OutputValue(1),
               std::to_string(ReplyOf<TCoverTempReply>(CoverTempResponse).CoverTemp / 100));
      });
}

}  // namespace solvane
