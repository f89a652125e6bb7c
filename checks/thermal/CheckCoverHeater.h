#pragma once

// A service panel for the heated cover: the engineer switches the heater on and
// off while the cover temperature is shown once a second. No limits, no verdict;
// it runs until the engineer ends it.

#include <memory>
#include <string>

#include "platform/jobs/OrbCheckBase.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {

class TCheckCoverHeater : public TOrbCheckBase {
 public:
  static constexpr TClockMs CoverTempInterval = 1000;
  static constexpr int ButtonHeaterOn = 5;
  static constexpr int ButtonHeaterOff = 6;

  TCheckCoverHeater(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TCheckCoverHeater"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;
  void Execute() { TOrbCheckBase::Execute(); }

  // The display timer's handler: shows the cover temperature in whole °C.
  void DoUpdateCoverTemp();

  std::unique_ptr<TTimer> CoverTempTimer;

 protected:
  // Torn down by the framework only (TCheckDeleter).
  ~TCheckCoverHeater() override;

 private:
  void PublishSystemDataValue();

  // The display timer reads with a response of its own, so its readings and the
  // worker's commands never share one.
  TResponseObject CoverTempResponse;
};

}  // namespace solvane
