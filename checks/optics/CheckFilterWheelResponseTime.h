#pragma once

// The filter wheel response time check: times a full sweep of each wheel (six
// blocking moves) with the high-resolution performance counter and fails when
// either sweep takes longer than 3 seconds, or when there is no such counter.

#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TCheckFilterWheelResponseTime : public TOrbCheckBase {
 public:
  // Inclusive, for each sweep on its own.
  static constexpr double SweepLimitSeconds = 3.0;

  TCheckFilterWheelResponseTime(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckFilterWheelResponseTime"; }

  void ExecuteCheck() override;

 private:
  // Seconds for the six moves of one wheel, the other wheel standing at 5.
  double TimeSweep(bool ExWheel, std::int64_t Frequency);
  // Shows a sweep time in display field Field; true when within the limit.
  bool PublishSweep(int Field, double Seconds);

 protected:
  ~TCheckFilterWheelResponseTime() override = default;
};

}  // namespace solvane
