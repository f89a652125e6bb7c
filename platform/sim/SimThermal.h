#pragma once

// The block thermocycler controller: the supply voltages it monitors, the
// temperature sensors of block, cover and heat sinks, and its counters.

#include <array>
#include <cstdint>

#include "platform/sim/SimInstrument.h"

namespace solvane {

class TSimThermal final : public TSimModel {
 public:
  explicit TSimThermal(TSimEnvironment& Env) : FEnv(Env) {}

  std::vector<std::string> ScenarioKeys() const override { return {"power", "thermal"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  // Supplies in mV: 5 V, 24 V 1, 24 V 2, 24 V 3, 24 V 4.
  std::array<std::int64_t, 5> SupplyMilliVolts = {5012, 24049, 24021, 23987, 24003};
  double SupplyNoiseMilliVolts = 4;
  // Sensors in 1/100 °C.
  std::int64_t BlockTemp = 2510;
  std::int64_t MonitorTemp1 = 2505;
  std::int64_t MonitorTemp2 = 2498;
  std::int64_t CoverTemp = 2530;
  std::int64_t HeatsinkTemp1 = 2620;
  std::int64_t HeatsinkTemp2 = 2610;
  std::int64_t HeatsinkPCBTemp = 3050;
  double SensorNoise = 3;
  std::int64_t BlockTypeCode = 0;

 private:
  std::int64_t Noisy(std::int64_t Value, double StdDev);
  TSimEnvironment& FEnv;
};

}  // namespace solvane
