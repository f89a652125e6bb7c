#pragma once

// The block thermocycler controller: the supply voltages it monitors, the
// thermal block with its sensors, the heat sinks, the heated cover, the fans and
// the controller's counters.
//
// The block ramps toward its commanded target at the commanded rate (within
// what the block can do) and holds it; switched off it drifts back to ambient.
// ThermoBlockOn answers once the block has reached its target. The heat sinks
// warm while the block works and follow with a lag; the fans cool them. The
// cover heats at its own rate to its set point and cools slowly when off. All
// of it is computed from the clock, so ramps and lags follow a scaled or virtual
// clock as they follow real time.
//
// Temperatures are in 1/100 °C, rates in 1/1000 °C/s (4400 = 4.4 °C/s).

#include <array>
#include <cstdint>
#include <optional>

#include "sim/SimInstrument.h"

namespace solvane {

class TSimSystem;

class TSimThermal final : public TSimModel {
 public:
  // The controller gives a ramp up (error in its answer) this long after the
  // ramp should have ended at the commanded rate.
  static constexpr TClockMs RampGiveUpMs = 15000;
  // Time constants: the block left to itself, the heat sinks, the electronics
  // rack's heat sink, the cover left to itself.
  static constexpr TClockMs BlockDriftTau = 150000;
  static constexpr TClockMs HeatsinkTau = 45000;
  static constexpr TClockMs HeatsinkPCBTau = 120000;
  static constexpr TClockMs CoverCoolingTau = 400000;
  // Highest target the controller accepts.
  static constexpr std::int64_t HighestBlockTarget = 10500;

  TSimThermal(TSimEnvironment& Env, TSimSystem& System);

  std::vector<std::string> ScenarioKeys() const override {
    return {"power", "thermal", "cover", "fans"};
  }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  // --- Power: supplies in mV: 5 V, 24 V 1, 24 V 2, 24 V 3, 24 V 4.
  std::array<std::int64_t, 5> SupplyMilliVolts = {5012, 24049, 24021, 23987, 24003};
  double SupplyNoiseMilliVolts = 4;

  // --- Block and its sensors.
  double Ambient = 2510;
  double SensorNoise = 3;
  std::int64_t Monitor1Offset = -5;  // monitor sensors read the block plus these
  std::int64_t Monitor2Offset = -12;
  std::optional<std::int64_t> BlockStuckAt;  // a block that does not move
  std::int64_t MaxHeatingRate = 6000;        // what the block can do at most
  std::int64_t MaxCoolingRate = 4000;
  // The block type code (counter 6 and a byte of the instrument states) is the
  // system's BlockType.

  // --- Heat sinks 1 and 2 and the electronics rack's, at rest with the fans as set.
  std::array<double, 3> HeatsinkRest = {2620, 2610, 3050};

  // --- Heated cover.
  double CoverSetpoint = 10500;
  std::int64_t CoverHeatingRate = 700;
  bool CoverHeaterDefective = false;  // switching it on does nothing
  std::int64_t CoverSensorOffset = 0;

  // --- Fans 0 (electronics rack) and 1 (heat sinks): 0 off, 1 slow, 2 fast.
  std::array<int, 2> FanSpeed = {0, 1};

  // The true state now (no sensor noise), for tests and the engineer's hand actions.
  double BlockTemperature();
  double HeatsinkTemperature(std::size_t Index);
  double CoverTemperature();
  bool CoverHeaterOn() const { return FCoverOn; }
  bool BlockOn() const { return FBlock.Controlled; }

 private:
  // The block's course since its last command: a ramp toward Target that then
  // holds it, or (not controlled) a drift toward ambient.
  struct TBlockCourse {
    bool Controlled = false;
    double Start = 0;
    TClockMs Since = 0;
    double Target = 0;
    double RatePerMs = 0;  // 1/100 °C per ms
    TClockMs RampEnds = 0;
  };

  std::int32_t Noisy(double Value, double StdDev);
  double BlockAt(TClockMs T) const;
  TSimAnswer InternalState();
  TSimAnswer BlockOn(const TLinkArgs& Args);
  // The heat sinks and the cover brought forward to T.
  void Advance(TClockMs T);
  double HeatsinkTarget(std::size_t Index, TClockMs T) const;
  void SetBlockStart(double Temperature);

  TSimEnvironment& FEnv;
  TSimSystem& FSystem;
  TBlockCourse FBlock;
  std::array<double, 3> FHeatsink{};
  double FCover = 0;
  bool FCoverOn = false;
  TClockMs FAdvancedTo = 0;
};

}  // namespace solvane
