#include "platform/sim/SimThermal.h"

#include <cmath>
#include <vector>

namespace solvane {

void TSimThermal::LoadScenario(const std::string& Key, const TScenarioSection& S) {
  if (Key == "power") {
    S.OnlyKeys({"supply_mv", "noise_mv"});
    const auto Supply = S.Ints("supply_mv", {SupplyMilliVolts.begin(), SupplyMilliVolts.end()}, 5);
    for (std::size_t I = 0; I < SupplyMilliVolts.size(); ++I) {
      SupplyMilliVolts[I] = Supply[I];
    }
    SupplyNoiseMilliVolts = S.Real("noise_mv", SupplyNoiseMilliVolts);
    return;
  }
  S.OnlyKeys({"block", "monitor1", "monitor2", "cover", "heatsink1", "heatsink2", "heatsink_pcb",
              "sensor_noise", "block_type"});
  BlockTemp = S.Int("block", BlockTemp);
  MonitorTemp1 = S.Int("monitor1", MonitorTemp1);
  MonitorTemp2 = S.Int("monitor2", MonitorTemp2);
  CoverTemp = S.Int("cover", CoverTemp);
  HeatsinkTemp1 = S.Int("heatsink1", HeatsinkTemp1);
  HeatsinkTemp2 = S.Int("heatsink2", HeatsinkTemp2);
  HeatsinkPCBTemp = S.Int("heatsink_pcb", HeatsinkPCBTemp);
  SensorNoise = S.Real("sensor_noise", SensorNoise);
  BlockTypeCode = S.Int("block_type", BlockTypeCode);
}

std::int64_t TSimThermal::Noisy(std::int64_t Value, double StdDev) {
  return Value + static_cast<std::int64_t>(std::lround(FEnv.Noise(StdDev)));
}

void TSimThermal::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  Add("TCtrlBlockThermoCycler.GetInternalState", [this](const TLinkArgs&) {
    std::vector<std::int64_t> Supply;
    for (const auto V : SupplyMilliVolts) {
      Supply.push_back(Noisy(V, SupplyNoiseMilliVolts));
    }
    TSimAnswer A;
    A.Reply.Set("SupplyVoltages", Supply);
    A.Reply.Set("BlockTemp", Noisy(BlockTemp, SensorNoise));
    A.Reply.Set("MonitorTemp1", Noisy(MonitorTemp1, SensorNoise));
    A.Reply.Set("MonitorTemp2", Noisy(MonitorTemp2, SensorNoise));
    A.Reply.Set("CoverTemp", Noisy(CoverTemp, SensorNoise));
    A.Reply.Set("HeatsinkTemp1", Noisy(HeatsinkTemp1, SensorNoise));
    A.Reply.Set("HeatsinkTemp2", Noisy(HeatsinkTemp2, SensorNoise));
    A.Reply.Set("HeatsinkPCBTemp", Noisy(HeatsinkPCBTemp, SensorNoise));
    A.Duration = 60;
    return A;
  });
  Add("TCtrlBlockThermoCycler.GetCounter", [this](const TLinkArgs& Args) {
    const auto Counter = IntArg(Args, 0, "GetCounter");
    TSimAnswer A;
    A.Duration = 20;
    A.Reply.Set("Count", Counter == 6 ? BlockTypeCode : std::int64_t{0});
    return A;
  });
}

}  // namespace solvane
