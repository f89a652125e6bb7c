#include "checks/optics/CheckFilterWheelResponseTime.h"

#include "checks/optics/CheckFilterMotorConnection.h"
#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
constexpr int LastFilterPosition = 5;
}  // namespace

TCheckFilterWheelResponseTime::TCheckFilterWheelResponseTime(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {}

void TCheckFilterWheelResponseTime::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  InitModules(NoModules);
  InitFiltersWhenLoadingUndefined(*this);
  CtrlDetectionControl.MoveEXEMToPosition(LastFilterPosition, LastFilterPosition, Response(),
                                          DefaultTimeOut);
  const auto Frequency = PerformanceFrequency();
  if (!Frequency) {
    CheckDone(false);
    return;
  }
  const bool ExOk = PublishSweep(1, TimeSweep(true, *Frequency));
  const bool EmOk = PublishSweep(2, TimeSweep(false, *Frequency));
  CheckDone(ExOk && EmOk);
}

double TCheckFilterWheelResponseTime::TimeSweep(bool ExWheel, std::int64_t Frequency) {
  const std::int64_t Start = PerformanceCounter().value_or(0);
  for (int I = 0; I <= LastFilterPosition; ++I) {
    CtrlDetectionControl.MoveEXEMToPosition(ExWheel ? I : LastFilterPosition,
                                            ExWheel ? LastFilterPosition : I, Response(),
                                            DefaultTimeOut);
  }
  const std::int64_t End = PerformanceCounter().value_or(0);
  return static_cast<double>(End - Start) / static_cast<double>(Frequency);
}

bool TCheckFilterWheelResponseTime::PublishSweep(int Field, double Seconds) {
  const bool Passed = Seconds <= SweepLimitSeconds;
  Notify(Passed ? Property::OutputValue(Field) : Property::FailedValue(Field),
         FormatFloat("0.0", Seconds) + " s");
  // The field shows a tenth of a second; the record keeps the time as measured.
  Notify(Property::FieldDetail(Property::TFieldDetail::Measured, Field), Seconds);
  return Passed;
}

}  // namespace solvane
