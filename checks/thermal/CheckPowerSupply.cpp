#include "checks/thermal/CheckPowerSupply.h"

#include <array>

#include "platform/jobs/Properties.h"

namespace solvane {

namespace {
struct TSupply {
  int Field;  // the display field
  const char* TracePrefix;
};

// In the order the internal state carries the readings.
constexpr std::array<TSupply, 5> Supplies = {{
    {1, "Power5V: "},
    {2, "Power24V1: "},
    {3, "Power24V2: "},
    {4, "Power24V3: "},
    {5, "Power24V4: "},
}};
}  // namespace

TCheckPowerSupply::TCheckPowerSupply(int Number, TJobContext& Context)
    : TOrbCheckBase(Number, Context) {}

void TCheckPowerSupply::ExecuteCheck() {
  TOrbCheckBase::ExecuteCheck();
  NotifyId(1, false);
  CtrlBlockThermoCycler.GetInternalState(Response(), DefaultTimeOut);
  const auto State = ReplyOf<TInternalStateReply>(Response());
  for (std::size_t I = 0; I < Supplies.size(); ++I) {
    PublishVoltage(State.SupplyVoltages[I], Property::OutputValue(Supplies[I].Field));
    AddTraceEntry(TraceLevel::Value,
                  Supplies[I].TracePrefix + std::to_string(State.SupplyVoltages[I]));
  }
  NotifyUser("Measuring completed");
  CheckDone(true);
}

void TCheckPowerSupply::PublishVoltage(std::int32_t MilliVolts, const std::string& Name) {
  const double Volts = MilliVolts / 1000.0;
  Notify(Name, FormatFloat("###,###.0", Volts));
}

}  // namespace solvane
