#pragma once

// The detection unit: excitation and emission filter wheels that take time to
// move, and the filter set the instrument keeps.

#include <cstdint>
#include <vector>

#include "platform/sim/SimInstrument.h"

namespace solvane {

struct TSimFilter {
  std::int64_t WaveLength = 0;
  std::int64_t BandWidth = 0;
  std::int64_t Type = 0;
  std::int64_t Date = 0;
  std::vector<std::int64_t> FlatField = std::vector<std::int64_t>(6, 0);
  std::int64_t RefChannelFactor = 0;  // excitation filters only
};

class TSimDetection final : public TSimModel {
 public:
  static constexpr int Positions = 6;
  static constexpr TClockMs MsPerPosition = 180;
  static constexpr TClockMs SettleMs = 120;

  explicit TSimDetection(TSimEnvironment& Env);

  std::vector<std::string> ScenarioKeys() const override { return {"filters"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  std::string FilterSet = "VT730 II";
  std::vector<TSimFilter> ExFilters;  // by wheel position
  std::vector<TSimFilter> EmFilters;
  int ExPosition = 0;
  int EmPosition = 0;
  bool Initialised = false;
  std::int64_t CoverMarkerExPosition = 2;
  std::int64_t CoverMarkerEmPosition = 2;
  std::int64_t LampIntFilterPosition = 5;
  std::int64_t FluorScalingFactor = 1000;
  std::int64_t LampMinIntensity = 4500;
  // The reference channel: what it reads through the dark filter, and through any
  // other excitation filter at integration time 100.
  std::int64_t DarkRefValue = 2;
  std::int64_t LightRefValue = 18000;
  std::int64_t IntTime = 100;

 private:
  // Time for both wheels to reach their targets; each wheel turns one way round.
  TClockMs TravelTime(int Ex, int Em) const;
  void LoadReferenceKeys(const TScenarioSection& S);
  // One wrong flat-field parameter: {"wheel": "ex"|"em", "filter": 1-6, "parameter": 1-6, "value"}.
  void LoadFlatFieldFault(const TScenarioSection& S);
  std::int64_t RefChannelReading() const;
  TSimEnvironment& FEnv;
};

}  // namespace solvane
