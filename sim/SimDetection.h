#pragma once

// The detection unit: excitation and emission filter wheels that take time to
// move, and the filter set the instrument keeps. A wheel may be slow (more time
// per position) or stuck (it does not turn; the controller gives up after
// StuckGiveUpMs and answers with the error flag).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/jobs/FlatField.h"

#include "sim/SimInstrument.h"
#include "sim/SimSystem.h"

namespace solvane {

struct TSimFilter {
  std::int64_t WaveLength = 0;
  std::int64_t BandWidth = 0;
  std::int64_t Type = 0;
  std::int64_t Date = 0;
  // The six flat-field parameters; one never written since the factory holds
  // its calibrated value (TSimDetection::FlatFieldOf).
  std::array<std::optional<std::int64_t>, 6> FlatField{};
  std::int64_t RefChannelFactor = 0;  // excitation filters only
};

class TSimDetection final : public TSimModel {
 public:
  static constexpr int Positions = 6;
  static constexpr TClockMs MsPerPosition = 180;
  static constexpr TClockMs SettleMs = 120;
  static constexpr TClockMs StuckGiveUpMs = 2000;
  static constexpr int ErrorPositionOutOfRange = 3;
  static constexpr int ErrorWheelStuck = 31;

  TSimDetection(TSimEnvironment& Env, const TSimSystem& System);

  std::vector<std::string> ScenarioKeys() const override { return {"filters"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  std::string FilterSet = "VT730 II";
  std::vector<TSimFilter> ExFilters;  // by wheel position
  std::vector<TSimFilter> EmFilters;
  int ExPosition = 0;
  int EmPosition = 0;
  bool Initialised = false;
  // Entered by InitFilterService, left by InitFilter.
  bool ServiceMode = false;
  TClockMs ExMsPerPosition = MsPerPosition;
  TClockMs EmMsPerPosition = MsPerPosition;
  bool ExStuck = false;
  bool EmStuck = false;
  std::int64_t CoverMarkerExPosition = 2;
  std::int64_t CoverMarkerEmPosition = 2;
  std::int64_t LampIntFilterPosition = 5;
  std::int64_t FluorScalingFactor = 1000;
  std::int64_t LampMinIntensity = 4500;
  // The emission position of the marker detection filter is CoverMarkerEmPosition.

  // Turns both wheels to Ex and Em: the answer comes when both are there; a
  // position out of range or a stuck wheel that has to turn answers with the error flag.
  TSimAnswer Move(int Ex, int Em);
  // A reference run of both wheels (InitFilter, InitFilterService): each wheel
  // turns once round at its own pace and stops at 0, and the wheels enter or
  // leave service mode. A stuck wheel stays where it is: the controller gives it
  // up after StuckGiveUpMs and answers with the error flag.
  TSimAnswer ReferenceRun(bool EnterServiceMode);

  // The flat-field table the factory calibrated the filters with: the extended
  // one for the "VT730 II" set on software 1.5 and later, else the basic one.
  TEFlatFieldType FactoryFlatFieldType() const;
  // The six flat-field parameters of a filter as the instrument holds them: as
  // written, else as calibrated (the factory's table; the basic parameters of
  // excitation filter 0 calibrated away from their defaults).
  std::vector<std::int64_t> FlatFieldOf(bool Excitation, std::size_t Position) const;

 private:
  // Time for both wheels to reach their targets; each wheel turns one way round.
  TClockMs TravelTime(int Ex, int Em) const;
  // One wrong flat-field parameter: {"wheel": "ex"|"em", "filter": 1-6, "parameter": 1-6, "value"}.
  void LoadFlatFieldFault(const TScenarioSection& S);
  TSimEnvironment& FEnv;
  const TSimSystem& FSystem;
};

}  // namespace solvane
