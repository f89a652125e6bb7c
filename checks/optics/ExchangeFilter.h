#pragma once

// The filter exchange panel: puts the filter wheels into service mode, shows the
// installed filters and lets the engineer turn the excitation wheel (buttons 5 to
// 10) or the emission wheel (11 to 16) to any of its six positions until ending
// the check. The reset takes the wheels out of service mode again.

#include <string>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TExchangeFilter : public TOrbCheckBase {
 public:
  static constexpr int FirstExButton = 5;
  static constexpr int FirstEmButton = 11;
  static constexpr int Positions = 6;
  static constexpr int InitFilterTimeOut = 90;

  TExchangeFilter(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TExchangeFilter"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;

  bool ServiceModeActive = false;

 private:
  void MoveWheel(int Button);

 protected:
  ~TExchangeFilter() override = default;
};

}  // namespace solvane
