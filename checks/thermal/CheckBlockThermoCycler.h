#pragma once

// Tests the thermal block: six sensors must read inside their limits five times
// in a row; then the block runs a fixed programme (to the start temperature, up
// to the top temperature, back down, off) with a measuring phase after each
// step, while a timer keeps the temperatures and a reading counter on the
// screen. The check fails on an out-of-range sensor before the programme and
// when a heating step reports an error; the engineer judges the ramps from the
// values shown and the trace. Once reset or ended, the programme goes no further.

#include <atomic>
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
  // Does nothing once the programme was stopped by a reset or an end.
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
  struct TProgrammeStep {
    std::string Message;
    int Temperature;
    int Rate;
  };
  // The ramps with a measuring phase after each, then the block off.
  void RunProgramme(int HeatingRate, int CoolingRate);
  // Shows readings from the timer while the block works on its own.
  void Measure();
  // True once ResetCheck ran or the engineer ended the check during this run.
  bool ProgrammeStopped() const;

  std::atomic<bool> Reset{false};
  // A ramp of this run raised or reported an error.
  std::atomic<bool> HeatingFailed{false};

  // Serialises ReadTemperatures between the job's worker and the timer.
  TClockMutex Lock{Context().Clock};
};

}  // namespace solvane
