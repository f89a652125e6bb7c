#pragma once

// Tests the thermal block: six sensors must read inside their limits five times
// in a row; then the block runs a fixed programme (to the start temperature, up
// to the top temperature, back down, off) with a measuring phase after each
// step, while a timer keeps the temperatures and a reading counter on the
// screen. The check fails only on an out-of-range sensor before the programme;
// the engineer judges the ramps from the values shown and the trace.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "checks/thermal/BlockThermoCyclerDefinitions.h"
#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

class TCheckBlockThermoCycler : public TOrbCheckBase {
 public:
  static constexpr TClockMs ReadInterval = 2100;
  static constexpr int MeasuringPhaseMs = 16800;
  static constexpr int InitialReadings = 5;
  static constexpr TECounter BlockTypeCounter = 6;
  static constexpr int ThermoBlockOnTimeOut = 60;

  TCheckBlockThermoCycler(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckBlockThermoCycler"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  // Reads all sensors, stores and shows them and traces the raw values; one
  // reading at a time, whether from the job or from the timer.
  void ReadTemperatures();
  // Judges the last reading; shows and traces every sensor out of its limits.
  bool AreTemperaturesInRange();
  void TurnBlockOn(int Temperature, int Rate);
  void TurnBlockOff();
  // The read timer's handler: a reading and the reading counter.
  void GetBlockTemperatures();

  std::unique_ptr<TCyclerCoverTTParameters> Parameters;
  // The latest reading of the seven sensors.
  std::unique_ptr<TCyclerCoverTTTemperatures> Temperatures;
  std::unique_ptr<TTimer> ReadTimer;
  // Timer readings since the programme started.
  std::int32_t TickCount = 0;
  // Block type code for ThermoBlockOn; kept between runs of the same object.
  TEBlockType BlockType = 0;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckBlockThermoCycler() override;

 private:
  // Shows readings from the timer while the block works on its own.
  void Measure();

  // Serialises ReadTemperatures between the job's worker and the timer.
  std::mutex Lock;
};

}  // namespace solvane
