#pragma once

// The lamp stability check: with the lamp-intensity filter in place it samples
// the reference channel once a second for sixty seconds from a timer, shows the
// running average, relative standard deviation and relative drift after every
// sample, and passes the lamp when the standard deviation stays below 1 % and the
// drift over the series lies strictly between -1 % and +1 %.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

class TCheckLampStability : public TOrbCheckBase {
 public:
  static constexpr int SamplesPerRun = 60;
  static constexpr TClockMs SampleInterval = 1000;
  static constexpr int IntegrationTime = 10;
  static constexpr double StdDevLimitPercent = 1.0;
  static constexpr double DriftLimitPercent = 1.0;
  // Excitation position of the lamp-intensity filter until the instrument tells it.
  static constexpr std::int32_t DefaultLampFilterPosition = 2;

  TCheckLampStability(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckLampStability"; }

  void ExecuteCheck() override;
  void ResetCheck() override;

  // The timer's handler: takes one sample and shows the running figures.
  void DoGetDataTimer();

  // Judges the series and publishes average, standard deviation and drift.
  bool doCalcMain(std::span<const double> Values, bool Trace);
  bool doCalcAverage(std::span<const double> Values, bool Trace);
  bool doCalcStdDev(std::span<const double> Values, bool Trace);
  bool doCalcRegressionLine(std::span<const double> Values, bool Trace);

  std::int32_t LampFilterPosition = DefaultLampFilterPosition;
  std::unique_ptr<TTimer> DataTimer;
  // Written by the timer alone; the worker reads them once the timer has stopped.
  std::int32_t SampleCount = 0;
  std::vector<double> Samples;

 private:
  // The timer reads with a response of its own, so its readings and the worker's
  // commands never share one.
  TResponseObject DataTimerResponse;

 protected:
  ~TCheckLampStability() override;
};

}  // namespace solvane
