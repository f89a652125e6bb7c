#include "checks/optics/ExchangeLamp.h"

#include "checks/optics/LampState.h"
#include "platform/instrument/InstrumentAccess.h"
#include "platform/instrument/OpticsReplies.h"
#include "platform/jobs/Properties.h"

namespace solvane {

TExchangeLamp::TExchangeLamp(int Number, TJobContext& Context) : TOrbCheckBase(Number, Context) {}

void TExchangeLamp::InitCheck() {
  TOrbCheckBase::InitCheck();
  GetLampCounters();
  Notify(Property::ModuleState, GetStateAsString());
  Notify(Property::OutputValue(1), std::to_string(GetOperationTime()));
  UpdateAndCheckLampIntensity();
}

void TExchangeLamp::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  if (HasDOVAVSoftwareVersion()) {
    // A run without InitCheck has no snapshot yet; the limit comes from a fresh one.
    if (!Counters) {
      GetLampCounters();
    }
    MinLampIntensity = Counters->LampMinIntensity;
  } else {
    MinLampIntensity = DefaultMinLampIntensity;
  }
  // The record keeps the limit with the second figure: it is known only now.
  Notify(Property::FieldDetail(Property::TFieldDetail::Above, 3), std::int64_t{MinLampIntensity});
  InitModules({.Camera = true});
  NotifyId(1, false);
  if (WaitForYesNoDecision() != DecisionYes) {
    CheckDone(false);
    return;
  }
  NotifyId(2, false);
  ModuleResourceServer.LampExchange(Response(), LampExchangeTimeOut);
  Notify(Property::OutputValue(1), std::to_string(GetOperationTime()));
  UpdateAndCheckLampIntensity();
  CheckDone(true);
}

void TExchangeLamp::ResetCheck() {
  TOrbCheckBase::ResetCheck();
}

std::uint8_t TExchangeLamp::GetState() {
  return ReadLampState(ModuleResourceServer, Response());
}

std::string TExchangeLamp::GetStateAsString() {
  return LampStateText(GetState());
}

void TExchangeLamp::GetLampCounters() {
  std::unique_ptr<TOrbInstrumentAccess> Access;
  {
    const TInstrAccessFactory Factory(CommandChannel());
    Access = Factory.GetOrbInstrumentAccess();
  }
  std::string Text;
  Access->ReadDataBlock(CounterBlockNumber, 0, Text, DefaultTimeOut);
  Counters = std::make_unique<TCounters>(Text);
}

std::int32_t TExchangeLamp::GetOperationTime() {
  std::int32_t OperatingTime = 0;
  if (HasDOVAVSoftwareVersion()) {
    ModuleResourceServer.GetCounters(Response(), DefaultTimeOut);
    OperatingTime = ReplyOf<TCountersReply>(Response()).OperatingTime;
  } else if (Counters) {
    OperatingTime = Counters->LampOperatingTime;
  }
  return OperatingTime / OperatingTimeDivisor;
}

void TExchangeLamp::UpdateAndCheckLampIntensity() {
  std::int32_t I1 = 0;
  std::int32_t I2 = 0;
  if (HasDOVAVSoftwareVersion()) {
    ModuleResourceServer.GetCounters(Response(), DefaultTimeOut);
    const auto Reply = ReplyOf<TCountersReply>(Response());
    I1 = Reply.LampIntensity1;
    I2 = Reply.LampIntensity2;
  } else if (Counters) {
    I1 = Counters->LampIntensity1;
    I2 = Counters->LampIntensity2;
  }
  const std::string Second = std::to_string(I2);
  Notify(I2 > MinLampIntensity ? Property::OutputValue(3) : Property::FailedValue(3), Second);
  // Computed in 64 bits, so a figure near the 32-bit limit cannot wrap.
  const bool FirstOk = std::int64_t{I2} - IntensityMargin < std::int64_t{I1} && I1 != 0;
  Notify(FirstOk ? Property::OutputValue(2) : Property::FailedValue(2), std::to_string(I1));
}

}  // namespace solvane
