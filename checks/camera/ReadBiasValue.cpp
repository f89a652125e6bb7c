#include "checks/camera/ReadBiasValue.h"

#include "platform/jobs/Properties.h"

namespace solvane {

TReadBiasValue::TReadBiasValue(int Number, TJobContext& Context) : TOrbCheckBase(Number, Context) {}

void TReadBiasValue::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules({.Loading = true,
               .Scanner = true,
               .BlockThermoCycler = true,
               .Detection = true,
               .Camera = true});
  NotifyId(1, false);
  CtrlDetectionControl.MoveEXEMToPosition(0, 0, Response(), DefaultTimeOut);
  NotifyId(2, false);
  const std::int32_t Bias = GetBiasValue();
  const bool Passed = Bias >= LowestBias && Bias <= HighestBias;
  Notify(Passed ? Property::OutputValue(1) : Property::FailedValue(1), std::to_string(Bias));
  CheckDone(Passed);
}

void TReadBiasValue::ResetCheck() {
  TOrbCheckBase::ResetCheck();
}

std::int32_t TReadBiasValue::GetBiasValue() {
  CtrlRawdataReduction.SetExposureTime(ExposureTime, Response(), DefaultTimeOut);
  CheckResponse(Response().Common, "SetExposureTime");
  const int Id = CtrlRawdataReduction.MeasureDarkValuesAsync();
  WaitForResponse(Response(), Id, DarkMeasurementTimeOut);
  CheckResponse(Response().Common, "MeasureDarkValues");
  const auto Bias = ReplyOf<TDarkValueReply>(Response()).DarkValue;
  AddTraceEntry(TraceLevel::Value, "Bias-Value=" + std::to_string(Bias));
  return Bias;
}

}  // namespace solvane
