#pragma once

// The camera: exposure time and dark measurements that show the sensor's bias
// with a little noise.

#include <cstdint>

#include "platform/sim/SimInstrument.h"

namespace solvane {

class TSimCamera final : public TSimModel {
 public:
  // Read-out and reduction of one dark frame, on top of the exposure.
  static constexpr TClockMs DarkProcessingMs = 900;
  // The sensor's converter: counts from 0 to this.
  static constexpr std::int64_t HighestCount = 65535;

  explicit TSimCamera(TSimEnvironment& Env) : FEnv(Env) {}

  std::vector<std::string> ScenarioKeys() const override { return {"camera"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  std::int64_t Bias = 312;
  double BiasNoise = 0.4;  // of the frame mean
  std::int64_t ExposureTime = 100;

 private:
  TSimEnvironment& FEnv;
};

}  // namespace solvane
