#pragma once

// The filter motor connection check: on the engineer's request it runs the
// excitation wheel (button 5) or the emission wheel (6) through all its positions
// and back, so the engineer sees and hears that its motor is connected. It runs
// until ended and gives no verdict.

#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TCheckFilterMotorConnection : public TOrbCheckBase {
 public:
  static constexpr int ButtonSweepEx = 5;
  static constexpr int ButtonSweepEm = 6;

  TCheckFilterMotorConnection(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckFilterMotorConnection"; }

  void InitCheck() override;
  void ExecuteCheck() override;

 private:
  void Sweep(int Selection);

 protected:
  ~TCheckFilterMotorConnection() override = default;
};

// Shared by the filter wheel checks: the wheels are referenced first when the
// drawer's loading state is "Undefined" (0) or "Failure" (1), shown as instruction 1.
void InitFiltersWhenLoadingUndefined(TOrbCheckBase& Check);

}  // namespace solvane
